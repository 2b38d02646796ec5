// The script against the document: does it compile, does every task name a
// function, are host methods called with arguments the method table accepts,
// and does every element object it uses exist.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "documents/dom_tree.h"
#include "script/engine.h"
#include "script/host_registry.h"
#include "tools/lint/lint_context.h"

namespace tovrel::lint {
namespace {

// Read through buffers of 64 and 128 bytes by the event dispatch and the invocation.
constexpr size_t kTaskNamesCapacity = 64;
// CheckTask refuses a text as long as the buffer, so the longest name that passes has 127
// characters here and 63 in taskNames.
constexpr size_t kInitTasklistCapacity = 128;

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The kind has to match as well as the name, so a singleton is not found when a class is asked
// for. Returns null when no table fits.
const HostTable* FindTable(HostTables hosts, std::string_view name, HostObjectKind kind) {
  for (const HostTable* table : hosts) {
    if (table->kind == kind && name == table->name) return table;
  }
  return nullptr;
}

std::string MethodList(const HostTable& table) {
  std::string list;
  for (const HostMethod& method : table.methods) list += (list.empty() ? "" : ", ") + std::string(method.name);
  return list;
}

// Equal limits give one number, as in "1 argument" or "2 arguments"; limits of 0 and 2 give "0 to
// 2 arguments".
std::string Bounds(const HostMethod& method) {
  if (method.minArgs == method.maxArgs) {
    return std::to_string(method.minArgs) + (method.minArgs == 1 ? " argument" : " arguments");
  }
  return std::to_string(method.minArgs) + " to " + std::to_string(method.maxArgs) + " arguments";
}

// A name the engine's global scope already has (the language's objects and the reader's library).
bool IsEngineGlobal(std::string_view name) {
  std::string type;
  // typeof yields "undefined" for an undeclared name instead of throwing a ReferenceError, so the
  // question can be asked about names that do not exist. An evaluation that fails counts as not
  // known.
  return EvaluateText("", "typeof " + std::string(name), &type) && type != "undefined";
}

// Compares the scan of one script with the elements and host tables of its context. The sets hold
// views and scan_ is a reference, so the context and its scan must outlive the checker and stay
// unchanged while it runs.
class ScriptChecker {
 public:
  // The context's scan must be filled in beforehand, because the optional is dereferenced here
  // without a test.
  explicit ScriptChecker(LintContext* context) : context_(context), scan_(*context->scan) {
    for (const ScriptName& function : scan_.functions) functions_.insert(function.name);
    for (const ScriptName& name : scan_.declared) declared_.insert(name.name);
  }

  // CheckTasks has to come before CheckUnusedFunctions: it collects the task names in tasks_, and
  // without them functions started only by events would be reported as never called.
  void Run() {
    CheckTasks();
    CheckCalls();
    CheckUnusedFunctions();
    CheckNames();
  }

 private:
  // initTasklist and every taskNames must name one function of the script.
  void CheckTasks() {
    const DomNode* init = FindAttribute(context_->app, "initTasklist");
    if (init == nullptr) {
      context_->At(context_->app, Severity::kError,
                   "the app has no initTasklist: the reader runs the script's top-level code but calls no start "
                   "function, shows no frame and reports \"Can't open app.\"; add initTasklist=\"init\"");
    } else {
      CheckTask(init, kInitTasklistCapacity, "initTasklist");
    }
    CheckEvents(context_->app);
  }

  // Walks the elements below node recursively. A taskNames attribute is checked on whatever
  // element carries it, while a missing one is reported only for the three event elements.
  void CheckEvents(const DomNode* node) {
    for (const DomNode* child = GetFirstChild(node); child; child = GetNextSibling(child)) {
      if (child->kind != NodeKind::kElement) continue;
      std::string_view tag = child->nameView();
      bool isEvent = tag == "ActionEvent" || tag == "ListSelectionEvent" || tag == "ColumnSelectionEvent";
      const DomNode* task = FindAttribute(child, "taskNames");
      if (task != nullptr) {
        CheckTask(task, kTaskNamesCapacity, "taskNames");
        // The text is stored whole, even if CheckTask has just complained about it. A value of
        // "load,show" therefore counts as one name and marks neither load nor show as used.
        tasks_.insert(task->textView());
      } else if (isEvent) {
        context_->At(child, Severity::kWarning,
                     "the " + std::string(tag) + " of " + LintContext::Describe(node) +
                         " has no taskNames: the event does nothing; add taskNames=\"FUNCTION\"");
      }
      CheckEvents(child);
    }
  }

  // Gives at most one message for an attribute, testing length first, then commas, then the name
  // itself. An empty text passes the first two tests and is looked up like other names.
  void CheckTask(const DomNode* attribute, size_t capacity, const char* what) {
    std::string_view task = attribute->textView();
    if (task.size() >= capacity) {
      context_->At(attribute, Severity::kError,
                   std::string(what) + " has " + std::to_string(task.size()) + " characters: the reader reads it " +
                       "through a " + std::to_string(capacity) + "-byte buffer and calls nothing; shorten the " +
                       "function's name");
    } else if (task.find(',') != std::string_view::npos) {
      context_->At(attribute, Severity::kError,
                   std::string(what) + "=" + Quoted(task) +
                       ": the reader looks the whole text up as one function name and reports \"Function not "
                       "found.\"; name one function and call the others from it");
    } else if (!functions_.contains(task)) {
      // The lookup is exact, so a task "Init" does not match a function init.
      context_->At(attribute, Severity::kError,
                   std::string(what) + "=" + Quoted(task) +
                       " names no function of the script: the reader reports \"Function not found.\"; "
                       "declare function " + std::string(task) + "() or fix the name (letter case counts)");
    }
  }

  // Resolves the object of each call in a fixed order: host singleton, name declared by the
  // script, element, application name, engine global. Only an object that fails them all is
  // reported as unknown. A declared name ends the search without a message, because its methods
  // are the script's own matter.
  void CheckCalls() {
    // Remembers the answer for each name, so the engine evaluates a name once however often the
    // script uses it; the second loop below shares the answers.
    std::unordered_map<std::string_view, bool> engineGlobals;
    for (const MemberCall& call : scan_.calls) {
      if (const HostTable* singleton = FindTable(context_->hosts, call.object, HostObjectKind::kSingleton)) {
        if (!declared_.contains(call.object)) CheckMethod(call, *singleton, std::string(call.object));
        continue;
      }
      auto named = context_->elementsByName.find(call.object);
      if (declared_.contains(call.object)) continue;
      if (named != context_->elementsByName.end()) {
        // When several elements share the name, the first in document order decides which class
        // table applies, as the script reaches only that one.
        const DomNode* element = named->second.front();
        std::string tag(element->nameView());
        const HostTable* table = FindTable(context_->hosts, tag, HostObjectKind::kClass);
        if (table == nullptr) {
          context_->AtScript(call.offset, Severity::kError,
                             std::string(call.object) + " is a " + tag + " element, which has no script object: the reader " +
                                 "reports 5164 \"Invalid object type\" and the call stops the script; call " +
                                 "methods of controls, panels and frames only");
        } else {
          CheckMethod(call, *table, std::string(call.object) + " (a " + tag + ")");
        }
        continue;
      }
      if (IsAppName(call.object)) continue;
      auto known = engineGlobals.find(call.object);
      if (known == engineGlobals.end()) known = engineGlobals.emplace(call.object, IsEngineGlobal(call.object)).first;
      if (known->second) continue;
      const std::string object(call.object);
      context_->AtScript(call.offset, Severity::kError,
                         object + " is no element of the application, no host object and no name the " +
                             "script declares: the call stops the script with a ReferenceError; give an " +
                             "element name=\"" + object + "\" or fix the name (letter case counts)");
    }
    // Objects read or written without a call (undefinedThing.x = 1): the same lookup.
    std::unordered_set<size_t> callAt;
    // Offsets of the calls handled above. An object found at one of them is skipped below, so an
    // unknown name in a call is not reported twice for the same place.
    for (const MemberCall& call : scan_.calls) callAt.insert(call.offset);
    for (const ScriptName& object : scan_.objects) {
      if (callAt.contains(object.offset) || declared_.contains(object.name) || IsAppName(object.name)) continue;
      if (FindTable(context_->hosts, object.name, HostObjectKind::kSingleton) ||
          context_->elementsByName.contains(object.name)) {
        continue;
      }
      auto known = engineGlobals.find(object.name);
      if (known == engineGlobals.end()) known = engineGlobals.emplace(object.name, IsEngineGlobal(object.name)).first;
      if (known->second) continue;
      const std::string name(object.name);
      context_->AtScript(object.offset, Severity::kError,
                         name + " is no element of the application, no host object and no name the script " +
                             "declares: using " + name + "'s members stops the script with a ReferenceError; " +
                             "declare it (var " + name + " = {};), give an element name=\"" + name +
                             "\" or fix the name (letter case counts)");
    }
  }

  // The application may be named by the document or by the configuration, and either name is
  // accepted. Without a configuration, or with one that sets no appName, only the document's name
  // counts.
  bool IsAppName(std::string_view name) const {
    if (name == LintContext::NameOf(context_->app)) return true;
    return context_->config && context_->config->appName && *context_->config->appName == name;
  }

  // Checks one call against a table: first that the method exists, then that the argument count
  // lies within its limits, both ends included. With limits of 1 and 2, calls with 1 or 2
  // arguments pass and one with 3 is reported.
  void CheckMethod(const MemberCall& call, const HostTable& table, const std::string& what) {
    auto method = std::find_if(table.methods.begin(), table.methods.end(),
                               [&](const HostMethod& m) { return call.method == m.name; });
    if (method == table.methods.end()) {
      context_->AtScript(call.offset, Severity::kError,
                         what + " has no method " + std::string(call.method) + ": the call stops the script with a " +
                             "TypeError; its methods are " + MethodList(table));
      // Without a matching method there are no limits to compare, so the argument check is left
      // out.
      return;
    }
    if (call.argCount < method->minArgs || call.argCount > method->maxArgs) {
      context_->AtScript(call.offset, Severity::kError,
                         std::string(call.object) + "." + std::string(call.method) + " is called with " + std::to_string(call.argCount) +
                             (call.argCount == 1 ? " argument" : " arguments") + " but takes " + Bounds(*method) +
                             ": the engine refuses the call with a script error and the script stops; pass " +
                             Bounds(*method));
    }
  }

  // Functions no event, start, call, or text names.
  void CheckUnusedFunctions() {
    // Gathers names generously, since a wrong "never called" could lead someone to delete a
    // function that is needed. A name held in a string is enough to count as a use.
    std::unordered_set<std::string_view> used(tasks_.begin(), tasks_.end());
    if (const DomNode* init = FindAttribute(context_->app, "initTasklist")) used.insert(init->textView());
    for (const ScriptName& use : scan_.uses) used.insert(use.name);
    for (const ScriptName& text : scan_.strings) used.insert(text.name);
    // Only the method name is compared, so a call of F on some other object also keeps function F
    // from being reported.
    for (const MemberCall& call : scan_.calls) used.insert(call.method);  // app.F() and this.F()
    std::unordered_set<std::string_view> reported;
    for (const ScriptName& function : scan_.functions) {
      // The insert both tests and records the name, so a function declared twice gets one warning,
      // at the first declaration the scan lists.
      if (used.contains(function.name) || !reported.insert(function.name).second) continue;
      context_->AtScript(function.offset, Severity::kWarning,
                         "function " + std::string(function.name) + " is never called: no event, initTasklist, call or " +
                             "text of the script names it (a server reply could still invoke it); remove it " +
                             "or name it in an event's taskNames");
    }
  }

  // Element names the script cannot tell apart or cannot reach.
  void CheckNames() {
    std::unordered_set<std::string_view> usedNames;
    for (const ScriptName& use : scan_.uses) usedNames.insert(use.name);
    for (const ScriptName& text : scan_.strings) usedNames.insert(text.name);
    for (const MemberCall& call : scan_.calls) usedNames.insert(call.object);
    // The map has no fixed order, so the messages come out in none either; RunLint sorts them
    // before they are printed.
    for (const auto& [name, elements] : context_->elementsByName) {
      if (elements.size() > 1) CheckDuplicates(name, elements, usedNames.contains(name));
      if (declared_.contains(name)) {
        // clang 14 cannot capture a structured binding in a lambda.
        const std::string_view declaredName = name;
        // Finds the first declaration of the name, because declared_ keeps names without their
        // offsets.
        auto declaration = std::find_if(scan_.declared.begin(), scan_.declared.end(),
                                        [&](const ScriptName& d) { return d.name == declaredName; });
        if (declaration == scan_.declared.end()) continue;
        context_->AtScript(declaration->offset, Severity::kWarning,
                           "the script declares " + std::string(name) + ", which hides the element " +
                               LintContext::Describe(elements.front()) + ": " + std::string(name) +
                               " in the script is the script's own, not the element; rename one of them");
      }
    }
  }

  // Warns about repeated names only where the repetition can matter: when the script uses the
  // name, or when one of the elements has an event, whose source is given by name.
  void CheckDuplicates(std::string_view name, const std::vector<const DomNode*>& elements, bool usedByScript) {
    bool hasEvent = std::any_of(elements.begin(), elements.end(), [](const DomNode* element) {
      return FindChild(element, "ActionEvent") || FindChild(element, "ListSelectionEvent") ||
             FindChild(element, "ColumnSelectionEvent");
    });
    if (!usedByScript && !hasEvent) return;  // unused repeats are harmless
    // An element without a known offset is taken to be at offset 0, so the message then points to
    // the document's first line.
    int firstLine = context_->lines.LineOf(context_->OffsetOf(elements.front()).value_or(0));
    // Starts at the second element: three elements with one name give two warnings, and both refer
    // to the line of the first.
    for (size_t i = 1; i < elements.size(); ++i) {
      context_->At(FindAttribute(elements[i], "name"), Severity::kWarning,
                   "a second element named " + std::string(name) + " (the first is on line " + std::to_string(firstLine) +
                       "): script objects, events' source names and instructions reach only the first; give " +
                       "each a name of its own");
    }
  }

  LintContext* context_;
  const ScriptScan& scan_;
  std::unordered_set<std::string_view> functions_;
  std::unordered_set<std::string_view> declared_;
  // Texts of the taskNames attributes, filled by CheckEvents and read by CheckUnusedFunctions.
  std::unordered_set<std::string_view> tasks_;
};

// What the checks after the last "}" call the place that holds it.
const char* PlaceName(ScriptPlace place) {
  switch (place) {
    case ScriptPlace::kLineComment:
    case ScriptPlace::kBlockComment:
      return "comment";
    case ScriptPlace::kString:
      return "string";
    case ScriptPlace::kRegExp:
      return "regular expression";
    case ScriptPlace::kCode:
      break;
  }
  return "code";
}

// The reader ends a script at its last "}" (stored applications rely on
// that), whatever holds that "}", so what is written after it is dropped
// without a word. Blanks, comments and the end of a CDATA section there
// change nothing; the first other text is reported where the document has
// it. A last "}" in a comment, a string or a regular expression is not the
// one the author sees as the end: the message says where it is.
void CheckTextAfterLastBrace(LintContext* context, bool compiles) {
  // Without the script's place in the document there is nothing to compare the kept text with, so
  // the check ends silently.
  const std::optional<size_t> start = context->OffsetOf(context->scriptText);
  if (!start) return;
  const std::string_view kept = context->scriptText->textView();
  const std::string_view document = context->documentText;
  // The document offset just after the kept script: a script that starts at 100 and keeps 50 bytes
  // gives 150, and its last "}" is at 149. This relies on the kept text having the same length as
  // its source in the document.
  const size_t from = *start + kept.size();
  // Has to precede the substr below, which throws std::out_of_range for a position beyond the end.
  if (from > document.size()) return;
  // Where the reader's script ends: at the first "</".
  std::string_view tail = document.substr(from, document.find("</", from) - from);
  auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!tail.empty() && isBlank(tail.back())) tail.remove_suffix(1);
  // Works only because the blanks after the marker were removed first. A tail of a line break,
  // "]]>" and another line break is thus reduced to the first line break, which the loop below
  // skips.
  if (tail.ends_with("]]>")) tail.remove_suffix(3);
  // An empty script, or one that does not end in "}", is treated as ending in code. The test for
  // empty comes first because size() - 1 would wrap around.
  const PlaceInScript brace =
      !kept.empty() && kept.back() == '}' ? PlaceOf(kept, kept.size() - 1) : PlaceInScript{ScriptPlace::kCode, 0};
  // The document's line where the comment, string or expression holding
  // the last "}" begins, as the author sees it.
  const size_t holder = *start + brace.start;
  // Offset 0 is handled apart because holder - 1 would wrap around. On the first line rfind
  // returns npos, and adding 1 turns that into 0. With a line break at 2 and holder at 4, the line
  // starts at 3.
  const size_t lineStart = holder == 0 ? 0 : document.rfind('\n', holder - 1) + 1;
  const std::string_view holderLine = document.substr(lineStart, document.find('\n', holder) - lineStart);
  constexpr size_t kShownCharacters = 40;
  // Trims blanks at both ends and quotes at most 40 characters; a text of 41 is cut to 40 and gets
  // "..." so that the cut shows.
  auto shorten = [&](std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    std::string shown(text.substr(0, kShownCharacters));
    if (text.size() > kShownCharacters) shown += "...";
    return Quoted(shown);
  };
  // A line comment is left to the code below: it ends with its line, so cutting the script inside
  // it leaves nothing open.
  if (brace.place != ScriptPlace::kCode && brace.place != ScriptPlace::kLineComment) {
    // The script the reader keeps stops inside that comment, string or
    // expression, which is never closed.
    const std::string what = PlaceName(brace.place);
    const std::string dropped =
        tail.empty() ? "the rest of it" : shorten(tail.substr(0, tail.find('\n'))) + " and all after it";
    // Points at the "}" itself, one byte before the dropped text. The kept script cannot be empty
    // here, because an empty one was classed as code.
    context->AtOffset(from - 1, Severity::kWarning,
                      "the script's last \"}\" is inside a " + what + " (" + shorten(holderLine) +
                          "): the reader ends a script at its last \"}\", whatever holds it, and drops " + dropped +
                          (compiles ? "" : ", so the " + what + " is never closed and the script does not compile") +
                          "; take this \"}\" out of the " + what);
    // The dropped text begins inside the comment, string or expression, so reading it as code in
    // the loop below would give false results.
    return;
  }
  size_t i = 0;
  // The rest of a comment's line is still that comment: dropping it changes nothing.
  if (brace.place == ScriptPlace::kLineComment) i = std::min(tail.find('\n'), tail.size());
  // Moves i to the first character that is neither blank nor in a comment. For a tail of " //
  // end", a line break and " x();" it goes from 0 to 1, 7, 8 and stops at 9, on the x.
  while (i < tail.size()) {
    if (isBlank(tail[i])) {
      ++i;
    } else if (tail.substr(i, 2) == "//") {
      // The min turns npos into the length of the tail when the comment is on the last line.
      i = std::min(tail.find('\n', i), tail.size());
    } else if (tail.substr(i, 2) == "/*") {
      const size_t close = tail.find("*/", i + 2);
      i = close == std::string_view::npos ? tail.size() : close + 2;
    } else {
      break;
    }
  }
  // Only blanks and comments were dropped, so there is nothing to warn about.
  if (i == tail.size()) return;
  const std::string shown = shorten(tail.substr(i, tail.find('\n', i) - i));
  if (brace.place == ScriptPlace::kLineComment) {
    // The tail starts at from, so adding i gives the document offset of the dropped code. The
    // comment that ends the script is named by its line, since the author may not think of that
    // "}" as the end.
    context->AtOffset(from + i, Severity::kWarning,
                      shown + " comes after the script's last \"}\", the one in the comment on line " +
                          std::to_string(context->lines.LineOf(from - 1)) + " (" + shorten(holderLine) +
                          "): the reader ends a script at its last \"}\", comments not understood, and drops what "
                          "follows without a word, so this line and all after it never run; move them above the last "
                          "function or into one");
    return;
  }
  context->AtOffset(from + i, Severity::kWarning,
                    shown + " comes after the script's last \"}\": the reader ends a script at its last "
                    "\"}\" and drops what follows without a word, so it never runs; move it above the last "
                    "function or into one");
}

}  // namespace

// Runs the script checks in order: syntax, text after the last "}", then names and calls. A syntax
// error does not end the run, so the later checks still report on a script that does not compile.
// With no script, the context's scan stays empty.
void CheckScript(LintContext* context) {
  if (context->scriptText == nullptr) return;
  std::string_view text = context->scriptText->textView();
  ScriptSyntaxError error;
  const bool compiles = CheckScriptSyntax(text, &error);
  if (!compiles) {
    size_t offset = 0;
    for (int line = 1; line < error.line && offset < text.size(); ++line) {
      size_t end = text.find('\n', offset);
      offset = end == std::string_view::npos ? text.size() : end + 1;
    }
    const std::string fix = error.endOfInput
                                ? "the engine reached the end of the script reading this line: look on it and "
                                  "above it for a brace, bracket or comment left open, or one closed twice"
                                : "fix the code on this line";
    context->AtScript(offset, Severity::kError,
                      "the script does not compile (" + error.message +
                          (error.endOfInput ? " at the end of the script" : "") +
                          "): the reader shows that message and 5637 \"Script error\" and runs none of it; " + fix);
  }
  // Told whether the script compiles, so that its warning blames an unclosed comment, string or
  // expression for a failure only when there was one.
  CheckTextAfterLastBrace(context, compiles);
  // Must be set before the ScriptChecker is built, as its constructor reads the scan and keeps a
  // reference to it.
  context->scan = ScanScript(text);
  ScriptChecker(context).Run();
}

}  // namespace tovrel::lint
