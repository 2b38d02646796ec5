// The document as the reader reads it, and the checks on its elements.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "documents/dom_tree.h"
#include "documents/xml_reader.h"
#include "forms/component_table.h"
#include "forms/container_layout.h"
#include "forms/element_kind.h"
#include "forms/grid_layout.h"
#include "forms/instruction_params.h"
#include "forms/layout_records.h"
#include "forms/panel.h"
#include "script/host_registry.h"
#include "tools/lint/lint_context.h"

namespace tovrel::lint {
namespace {

// Notes where in the text the parser made each node. ReadDocument hands it to ParseDocument, and
// LintContext::OffsetOf later searches the list to place messages. The vector belongs to the
// caller and must outlive the parse; entries are appended in call order, not sorted.
class PositionRecorder : public ParseObserver {
 public:
  explicit PositionRecorder(std::vector<std::pair<const DomNode*, size_t>>* madeAt) : madeAt_(madeAt) {}
  void NodeMade(const DomNode* node, size_t offset) override { madeAt_->emplace_back(node, offset); }

 private:
  std::vector<std::pair<const DomNode*, size_t>>* madeAt_;
};

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// What the reader's box says and what it means, by result code.
std::string ParseFailureText(const ParseResult& result) {
  // The common middle part of each explanation below; every case puts its cause before it and the
  // remedy after it.
  std::string box = " (the reader shows \"Parsing error# " + std::to_string(result.code) + ", Line# " +
                    std::to_string(result.line) + "\" and does not open the application)";
  switch (result.code) {
    case kParseUnterminated:
      return "the document ends inside this tag or inside an element's text" + box +
             "; close the tag and end the document after </app>";
    case kParseBadInTag:
      return "a character the reader does not take between attributes" + box +
             "; separate attributes by single spaces (no tabs or line breaks) and end the tag with > or />";
    case kParseBadAttributeName:
      return "an attribute name that is not letters and digits right before \"=\"" + box +
             "; write NAME=\"VALUE\" with no space around \"=\"";
    case kParseBadAttributeValue:
      return "no double quote right after \"=\"" + box + "; write the value in double quotes: NAME=\"VALUE\"";
    case kParseStructure:
      return "an element nested deeper than the reader's 8 levels below the document, or after the closed "
             "root" + box + "; flatten the panels (each control and its gbc take two levels)";
    // Any code without a case of its own is explained as a full heap, so a new parse code needs
    // its own case above.
    default:
      return "the reader could not make a node for this element (the document heap is full)" + box +
             "; make the document smaller";
  }
}

// A quote the author meant to close but did not: the reader then takes the
// next quote as the value's end and trips over what follows. Looks at the
// tag the reader stopped in; a value holding "=", "<", ">" or a line break
// marks the quote that was left open.
struct OpenQuote {
  // Byte offset of the opening quote in the text that FindOpenQuote was given.
  size_t opened = 0;
  std::optional<size_t> closedAt;  // the quote the reader took as its end; none: the document ends first
};

// ASCII only: a byte of 0x80 or above ends a name. FindOpenQuote uses it to spot NAME= inside a
// value, CheckEndTags to read tag names.
bool IsNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Works in two steps: it scans up to errorOffset, collecting the quoted values of the tag it is
// in, then looks for the first value that seems to have swallowed the next attribute. In <a x="1
// y="2"> with errorOffset 11 the value runs from the quote at 5 to the quote at 10 and reads 1 y=,
// whose "=" follows a name byte, so the result is {5, 10}. Returns nullopt when nothing points to
// an open quote.
std::optional<OpenQuote> FindOpenQuote(std::string_view text, size_t errorOffset) {
  // Keeps the scan below inside the text.
  if (errorOffset > text.size()) errorOffset = text.size();
  // The tags up to the place the reader stopped, values and all: a "<" inside
  // a value begins no tag.
  bool inTag = false;
  std::optional<size_t> open;
  std::vector<std::pair<size_t, size_t>> values;  // the quotes around each value of the tag
  for (size_t i = 0; i < errorOffset; ++i) {
    const char c = text[i];
    if (!inTag) {
      if (c != '<') continue;
      for (auto [begin, finish] : {std::pair<std::string_view, std::string_view>{"<!--", "-->"},
                                   {"<![CDATA[", "]]>"}, {"<?", "?>"}}) {
        if (text.compare(i, begin.size(), begin) == 0) {
          size_t at = text.find(finish, i);
          // When the closing mark is found, i is left on its last byte, a ">", so the test for "<"
          // below fails and the scan goes on after it.
          i = at == std::string_view::npos ? text.size() : at + finish.size() - 1;
          break;
        }
      }
      if (text[i] != '<') continue;
      inTag = true;
      // Only the values of the tag being read matter; those of earlier tags are dropped here.
      values.clear();
      continue;
    }
    // Quotes alternate between opening and closing a value, just as the text is written, so a
    // forgotten quote shifts the pairing of those after it.
    if (c == '"') {
      if (open) {
        values.emplace_back(*open, i);
        open.reset();
      } else {
        open = i;
      }
    } else if (c == '>' && !open) {
      // A ">" inside a value does not end the tag.
      inTag = false;
    }
  }
  // The reader stopped between tags, so the collected values belong to a tag that was already
  // closed.
  if (!inTag) return std::nullopt;
  for (auto [opened, closed] : values) {
    std::string_view value = text.substr(opened + 1, closed - opened - 1);
    bool runsOn = value.find_first_of("<>\n") != std::string_view::npos;
    // Starts at 1 because the "=" needs a name byte before it: "a = b" and "=x" do not count, "1
    // y=" does.
    for (size_t k = 1; k < value.size() && !runsOn; ++k) runsOn = value[k] == '=' && IsNameByte(value[k - 1]);
    if (runsOn) return OpenQuote{opened, closed};
  }
  // A value still open counts only when the reader reached the end of the text; if it stopped
  // earlier, the open quote alone proves nothing and no guess is made.
  if (open && errorOffset >= text.size()) return OpenQuote{*open, std::nullopt};
  return std::nullopt;
}

// The element names of the reader's component kinds, from its kind table.
std::string ComponentKindNames() {
  // Built once, on the first call. The macro expands to one test for each row of
  // TOVREL_ELEMENT_KINDS, so a kind added to that table appears in the message without a change
  // here, unless it is a configuration kind or the menubar.
  static const std::string names = [] {
    std::string list;
#define TOVREL_KIND_NAME(id, text)                                                   \
  if (!IsConfigurationKind(ElementKind::id) && ElementKind::id != ElementKind::kMenubar) \
    list += (list.empty() ? "" : ", ") + std::string(text);
    TOVREL_ELEMENT_KINDS(TOVREL_KIND_NAME)
#undef TOVREL_KIND_NAME
    return list;
  }();
  return names;
}

// Event elements may stand among the controls but are not components, so CheckComponent leaves
// them before it asks for a gbc. The names are compared exactly.
bool IsEventName(std::string_view name) {
  return name == "ActionEvent" || name == "ListSelectionEvent" || name == "ColumnSelectionEvent";
}

// --- Attribute values ----------------------------------------------------------

enum class ValueKind { kInteger, kBoolean, kExactBoolean };

// One row of kAttributeRules. The element is compared exactly, the attribute without regard to
// case, and the first row that fits decides.
struct AttributeRule {
  std::string_view element;  // "*" for every component
  std::string_view attribute;
  ValueKind kind;
};

// Attributes the reader reads as numbers or booleans: a value it cannot read
// as written is misread silently.
constexpr AttributeRule kAttributeRules[] = {
    {"*", "isVisible", ValueKind::kBoolean},
    {"*", "isEnabled", ValueKind::kBoolean},
    {"textfield", "columns", ValueKind::kInteger},
    {"passwordfield", "columns", ValueKind::kInteger},
    {"textarea", "columns", ValueKind::kInteger},
    {"textarea", "rows", ValueKind::kInteger},
    {"textpane", "columns", ValueKind::kInteger},
    {"textpane", "rows", ValueKind::kInteger},
    {"textfield", "fieldType", ValueKind::kInteger},
    {"combobox", "columns", ValueKind::kInteger},
    {"combobox", "selectedItem", ValueKind::kInteger},
    {"hyperlink", "columns", ValueKind::kInteger},
    {"image", "width", ValueKind::kInteger},
    {"image", "height", ValueKind::kInteger},
    {"checkbox", "selected", ValueKind::kExactBoolean},
    {"checkbox", "defaultValue", ValueKind::kExactBoolean},
    {"border", "borderType", ValueKind::kInteger},
    {"border", "lineWidth", ValueKind::kInteger},
};

// The attributes a `gbc` holds; the layout reads no other.
constexpr std::string_view kConstraintNames[] = {
    "gridX", "gridY", "gridW", "gridH", "fill", "anchor", "iPadX", "iPadY", "topInset", "leftInset",
    "bottomInset", "rightInset", "weightX", "weightY",
};

// True when text is an optional sign and digits, nothing else.
bool IsPlainInteger(std::string_view text) {
  // An empty text or a lone sign fails, as do "12px" and "0.5"; "+7" and "-3" pass. The size of
  // the number is not checked here.
  size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  if (i == text.size()) return false;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// Warns when the value as written differs from what the reader makes of it. The value is only
// reported, not changed.
void CheckValue(LintContext* context, const DomNode* element, const DomNode* attribute, ValueKind kind) {
  std::string_view value = attribute->textView();
  std::string where = std::string(attribute->nameView()) + "=" + Quoted(value) + " on " +
                      LintContext::Describe(element);
  if (kind == ValueKind::kInteger) {
    // The length comes first: even a value of digits alone is taken as missing when it is this
    // long, so showing a misread number would be wrong.
    if (value.size() >= kNumberValueCapacity) {
      context->At(attribute, Severity::kWarning,
                  where + ": the reader reads numbers through a 20-byte buffer and takes this one as missing; "
                          "write a plain number");
    } else if (!IsPlainInteger(value)) {
      context->At(attribute, Severity::kWarning,
                  where + ": the reader reads it as " + std::to_string(ParseLeadingInt(value)) +
                      " (the leading digits only); write a plain whole number");
    }
    return;
  }
  bool exact = kind == ValueKind::kExactBoolean;
  if (value == "true" || value == "false") return;
  bool readAsTrue = exact ? false : EqualsIgnoringCase(value, "true");
  // Other spellings pass for kBoolean only. "TRUE" is fine for isVisible, but for the checkbox
  // attribute selected it goes on to the warning, which says it is taken as false.
  if (!exact && (EqualsIgnoringCase(value, "true") || EqualsIgnoringCase(value, "false"))) return;
  context->At(attribute, Severity::kWarning,
              where + ": the reader takes it as " + (readAsTrue ? "true" : "false") +
                  (exact ? " (only \"true\" exactly is true here)" : " (only \"true\" in any case is true)") +
                  "; write \"true\" or \"false\"");
}

void CheckAttributeValues(LintContext* context, const DomNode* element) {
  std::string_view tag = element->nameView();
  // Rows with "*" apply only to layout children of a known kind, so an isVisible on some other
  // element is not judged.
  bool component = IsLayoutChild(element) && GetElementKind(element) != ElementKind::kOther;
  for (const DomNode* child = GetFirstChild(element); child; child = GetNextSibling(child)) {
    // Attributes are child nodes like elements and texts; those with binary values have no text to
    // check.
    if (child->kind != NodeKind::kAttribute || child->valueType != ValueType::kText) continue;
    for (const AttributeRule& rule : kAttributeRules) {
      bool applies = rule.element == "*" ? component : rule.element == tag;
      if (applies && EqualsIgnoringCase(rule.attribute, child->nameView())) {
        CheckValue(context, element, child, rule.kind);
        // One rule for each attribute, so it gets at most one message.
        break;
      }
    }
  }
}

// --- Layout constraints ------------------------------------------------------------

struct ConstraintField {
  // Ties an attribute name to the GridConstraints member it fills, so that one loop can compare,
  // report and locate every field. A name must match its member, or the message points at the
  // wrong attribute.
  std::string_view name;
  int32_t GridConstraints::*field;
};

constexpr ConstraintField kIntegerConstraints[] = {
    {"gridX", &GridConstraints::gridX},         {"gridY", &GridConstraints::gridY},
    {"gridW", &GridConstraints::gridW},         {"gridH", &GridConstraints::gridH},
    {"iPadX", &GridConstraints::iPadX},         {"iPadY", &GridConstraints::iPadY},
    {"topInset", &GridConstraints::topInset},   {"leftInset", &GridConstraints::leftInset},
    {"bottomInset", &GridConstraints::bottomInset}, {"rightInset", &GridConstraints::rightInset},
};

// Checks a gbc in two steps: first each attribute as written, for its name and form, then the
// numbers the layout reads from all of them, for their range. A value can be reported in both
// steps.
void CheckConstraints(LintContext* context, const DomNode* component, const DomNode* gbc) {
  for (const DomNode* child = GetFirstChild(gbc); child; child = GetNextSibling(child)) {
    if (child->kind != NodeKind::kAttribute) continue;
    auto known = std::find_if(std::begin(kConstraintNames), std::end(kConstraintNames),
                              [&](std::string_view name) { return EqualsIgnoringCase(name, child->nameView()); });
    if (known == std::end(kConstraintNames)) {
      context->At(child, Severity::kWarning,
                  "the layout ignores " + std::string(child->nameView()) + " on the gbc of " +
                      LintContext::Describe(component) +
                      "; a gbc takes gridX, gridY, gridW, gridH, fill, anchor, iPadX, iPadY, the four "
                      "insets, weightX and weightY");
      continue;
    }
    std::string_view value = child->textView();
    // Weights are held to the same form: weightX="0.5" is reported because of its point.
    if (!IsPlainInteger(value)) {
      context->At(child, Severity::kWarning,
                  std::string(child->nameView()) + "=" + Quoted(value) + " on the gbc of " +
                      LintContext::Describe(component) + ": the layout reads it as " +
                      std::to_string(ParseLeadingInt(value)) +
                      " (leading digits only; weights are whole numbers too); write a whole number");
    }
  }
  GridConstraints written;
  // Without readable constraints there are no numbers to compare, so the range checks are left
  // out.
  if (ReadWrittenConstraints(component, &written) != kOk) return;
  // The layout's own clamping shows what is out of range: a field that it changes was outside the
  // limits. The limits themselves are therefore not repeated in this check, only in the message
  // text.
  GridConstraints clamped = ClampConstraints(written);
  for (const ConstraintField& field : kIntegerConstraints) {
    if (written.*field.field == clamped.*field.field) continue;
    // The clamped field need not have an attribute of its own; the message then points at the gbc.
    const DomNode* attribute = FindAttribute(gbc, field.name);
    context->At(attribute ? attribute : gbc, Severity::kWarning,
                std::string(field.name) + " " + std::to_string(written.*field.field) + " on the gbc of " +
                    LintContext::Describe(component) + " lies outside the grid of " +
                    std::to_string(kMaxGridColumns) + " columns by " + std::to_string(kMaxGridRows) +
                    " rows (or below 0): the layout uses " + std::to_string(clamped.*field.field) +
                    "; keep gridX + gridW within 12, gridY + gridH within 24 and paddings from 0 to " +
                    std::to_string(kMaxConstraintPixels));
  }
  // fill and anchor are not in kIntegerConstraints, so their ranges are tested here on the values
  // as written.
  if (written.fill < 0 || written.fill > 3) {
    context->At(FindAttribute(gbc, "fill"), Severity::kWarning,
                "fill " + std::to_string(written.fill) + " on the gbc of " + LintContext::Describe(component) +
                    " is not 0 (none), 1 (both), 2 (horizontal) or 3 (vertical): the layout fills nothing");
  }
  if (written.anchor < kAnchorCenter || written.anchor > kAnchorTopLeft) {
    context->At(FindAttribute(gbc, "anchor"), Severity::kWarning,
                "anchor " + std::to_string(written.anchor) + " on the gbc of " + LintContext::Describe(component) +
                    " is not one of 10 to 18: the layout places it bottom right (as 14)");
  }
}

// --- Elements ------------------------------------------------------------------

struct Walk {
  LintContext* context;
  // Used only to name the frame in the message about a full table.
  const DomNode* frame = nullptr;
  int entries = 0;        // component-table entries the shown frame takes so far
  // Set at the first component that does not fit, so a frame gives one such error however many
  // controls follow. CheckElements starts each frame with a new Walk.
  bool reportedFull = false;
};

bool HasBorder(DomNode* panel) {
  BorderInfo info;
  // A border that cannot be read counts as none. The order of the two tests matters, since info is
  // looked at only after a successful read.
  return ReadBorderInfo(panel, &info) == kOk && info.borderType != 0;
}

// Declared ahead because CheckComponent and CheckChildren call each other to go down through
// nested panels.
void CheckChildren(Walk* walk, DomNode* container);

// Checks one layout child and counts the component entries it takes. The early returns decide the
// count: menubars, events and elements without a gbc take no entry, and the contents of a panel
// without a gbc are not visited here.
void CheckComponent(Walk* walk, DomNode* element) {
  LintContext* context = walk->context;
  ElementKind kind = GetElementKind(element);
  if (kind == ElementKind::kMenubar) return;
  std::string_view tag = element->nameView();
  if (IsEventName(tag)) return;
  DomNode* gbc = FindChild(element, "gbc");
  // No return here: an unknown element with a gbc still takes an entry, so its constraints are
  // checked and it is counted below.
  if (kind == ElementKind::kOther) {
    context->At(element, Severity::kWarning,
                "the reader knows no element kind " + Quoted(tag) + " in a frame or panel: " +
                    (gbc ? "it takes a place of 50 by 20 and a component entry, but shows nothing"
                         : "it takes no part in the layout and shows nothing") +
                    "; use one of " + ComponentKindNames());
  }
  // The node kind is tested as well, so only an element named gbc counts as one.
  if (gbc == nullptr || gbc->kind != NodeKind::kElement) {
    // An unknown kind was reported above and gets no second message.
    if (kind != ElementKind::kOther) {
      context->At(element, Severity::kError,
                  LintContext::Describe(element) +
                      " has no gbc: the layout leaves it out, so it gets no place and no window and never "
                      "appears; add <gbc gridX=\"0\" gridY=\"0\"/> with its cell");
    }
    return;
  }
  CheckConstraints(context, element, gbc);

  // Entries of the frame's component table, in creation order (depth first).
  int needed = (kind == ElementKind::kPanel && HasBorder(element)) ? 2 : 1;
  // Counted before the panel's children are visited, which gives the depth-first order the message
  // relies on. Counting and the other checks go on after the table is full.
  walk->entries += needed;
  if (walk->entries > kMaxComponents && !walk->reportedFull) {
    walk->reportedFull = true;
    context->At(element, Severity::kError,
                LintContext::Describe(element) + " needs component entry " + std::to_string(walk->entries) +
                    " of frame " + LintContext::NameOf(walk->frame) + ", which holds " +
                    std::to_string(kMaxComponents) +
                    " (a bordered panel takes two): the reader creates no window for it or for anything after "
                    "it; move some controls to another frame");
  }
  // Only panels are entered; the children of other kinds are not treated as components.
  if (kind == ElementKind::kPanel) CheckChildren(walk, element);
}

void CheckChildren(Walk* walk, DomNode* container) {
  for (DomNode* child = GetFirstChild(container); child; child = GetNextSibling(child)) {
    // Nodes that take no part in the layout are passed over without a message.
    if (!IsLayoutChild(child)) continue;
    CheckComponent(walk, child);
  }
}

// Names, hidden host objects and attribute values of every element.
void CheckElementNames(LintContext* context, const DomNode* node) {
  // Goes down through every element below node, the parts outside any frame included. The start
  // node itself is not checked, so a call with the app leaves out the app's own name and
  // attributes.
  for (const DomNode* child = GetFirstChild(node); child; child = GetNextSibling(child)) {
    if (child->kind != NodeKind::kElement) continue;
    CheckAttributeValues(context, child);
    std::string name = LintContext::NameOf(child);
    const DomNode* nameAttribute = FindAttribute(child, "name");
    // A name of exactly kNameCapacity characters is already too long, hence >= and the 34 in the
    // message.
    if (nameAttribute != nullptr && nameAttribute->textView().size() >= kNameCapacity) {
      context->At(nameAttribute, Severity::kError,
                  "the name " + Quoted(nameAttribute->textView()) + " has " +
                      std::to_string(nameAttribute->textView().size()) +
                      " characters: the reader reads names through 35-byte buffers and never finds one of 35 "
                      "or more (events, focus, frames, instructions); shorten it to 34 or fewer");
    }
    // A name that is not empty also means that nameAttribute is not null, which the message below
    // relies on.
    if (!name.empty() && child != context->app) {
      for (const HostTable* table : context->hosts) {
        // Only singletons can be hidden by an element's name, and the name must match exactly. The
        // message quotes methods[0], so a singleton's table needs at least one method.
        if (table->kind == HostObjectKind::kSingleton && name == table->name) {
          context->At(nameAttribute, Severity::kError,
                      LintContext::Describe(child) + " hides the host object " + name +
                          " inside the application: " + name + "." + table->methods[0].name +
                          " and every other method of it are undefined there; rename the element");
        }
      }
    }
    CheckElementNames(context, child);
  }
}

}  // namespace

// lines is built from the stored documentText, because text has been moved from by then. Members
// are initialised in the order of their declaration, so documentText must be declared before
// lines.
LintContext::LintContext(std::string file, std::string text, Diagnostics* diagnostics)
    : documentFile(std::move(file)), documentText(std::move(text)), lines(documentText), out(diagnostics) {}

// offset counts bytes from the start of documentText.
void LintContext::AtOffset(size_t offset, Severity severity, std::string message) {
  out->Add(documentFile, lines.LineOf(offset), lines.ColumnOf(offset), severity, std::move(message));
}

// Finds where a node was made, or nullopt for a null node or one the recorder did not see.
std::optional<size_t> LintContext::OffsetOf(const DomNode* node) {
  // Looked up only for messages: sorted once, on the first one.
  if (!madeAtSorted) {
    // Sorted by node address so that the search below can halve the list. Since this happens once,
    // all nodes must be recorded before the first lookup; ReadDocument keeps to this by finishing
    // the parse before it reports anything.
    std::sort(madeAt.begin(), madeAt.end());
    madeAtSorted = true;
  }
  // Offset 0 makes this the smallest possible pair for node, so the search lands on the node's
  // first entry if it has one.
  auto it = std::lower_bound(madeAt.begin(), madeAt.end(), std::make_pair(node, size_t{0}));
  if (node == nullptr || it == madeAt.end() || it->first != node) return std::nullopt;
  return it->second;
}

void LintContext::At(const DomNode* node, Severity severity, std::string message) {
  std::optional<size_t> offset = OffsetOf(node);
  if (!offset) {
    out->Add(documentFile, 1, 1, severity, std::move(message));
    return;
  }
  AtOffset(*offset, severity, std::move(message));
}

// offset counts from the start of the script text. It needs the scriptOffset that ReadDocument
// stores, so ReadDocument must have run first.
void LintContext::AtScript(size_t offset, Severity severity, std::string message) {
  AtOffset(scriptOffset + offset, severity, std::move(message));
}

// A missing name and an empty one both give an empty string; callers that must tell them apart use
// FindAttribute.
std::string LintContext::NameOf(const DomNode* element) {
  const DomNode* name = FindAttribute(element, "name");
  return name ? std::string(name->textView()) : std::string();
}

// Gives "button ok" for a button named ok and just "button" for one without a name.
std::string LintContext::Describe(const DomNode* element) {
  std::string name = NameOf(element);
  std::string tag(element->nameView());
  return name.empty() ? tag : tag + " " + name;
}

// End tags that do not name the element they end: the reader ends the open
// element whatever an end tag says, other XML tools refuse the document.
static void CheckEndTags(LintContext* context) {
  // Scans the text itself, because the tree does not keep what the end tags said. The views in the
  // stack below point into documentText, which must not change meanwhile.
  std::string_view text = context->documentText;
  struct Open {
    std::string_view name;
    size_t offset;
  };
  // The elements still open, innermost last.
  std::vector<Open> open;
  auto skipPast = [&](size_t from, std::string_view end) {
    size_t at = text.find(end, from);
    // The end of the text as the result ends the scan, since find then has nothing left to search.
    return at == std::string_view::npos ? text.size() : at + end.size();
  };
  for (size_t i = text.find('<'); i < text.size(); i = text.find('<', i)) {
    // Comments and CDATA sections must be tested before the plain "<!" below, which would match
    // them too and stop at the first ">" inside.
    if (text.compare(i, 4, "<!--") == 0) { i = skipPast(i, "-->"); continue; }
    if (text.compare(i, 9, "<![CDATA[") == 0) { i = skipPast(i, "]]>"); continue; }
    if (text.compare(i, 2, "<?") == 0 || text.compare(i, 2, "<!") == 0) { i = skipPast(i, ">"); continue; }
    const bool closing = i + 1 < text.size() && text[i + 1] == '/';
    size_t nameStart = i + (closing ? 2 : 1);
    size_t nameEnd = nameStart;
    while (nameEnd < text.size() && (IsNameByte(text[nameEnd]) || text[nameEnd] == ':')) ++nameEnd;
    // The tag's end, past quoted values.
    size_t end = nameEnd;
    bool quoted = false;
    while (end < text.size() && (quoted || text[end] != '>')) {
      // Inside quotes a ">" does not end the tag: in <a b="x>y"> the tag ends at the last byte.
      if (text[end] == '"') quoted = !quoted;
      ++end;
    }
    const std::string_view name = text.substr(nameStart, nameEnd - nameStart);
    if (closing) {
      // An end tag with nothing open has nothing to be compared with and is passed over.
      if (!open.empty()) {
        if (name != open.back().name) {
          context->AtOffset(i, Severity::kWarning,
                            "</" + std::string(name) + "> ends <" + std::string(open.back().name) + "> (opened on line " +
                                std::to_string(context->lines.LineOf(open.back().offset)) +
                                "): the reader ends the open element whatever the end tag names, but other XML "
                                "tools refuse the document; write </" + std::string(open.back().name) + ">");
        }
        // Removed even when the names differ, as the reader does. For <a><b></a></b> the first end
        // tag ends b and the second ends a, which gives two warnings.
        open.pop_back();
      }
    } else if (!name.empty() && !(end > 0 && end < text.size() && text[end - 1] == '/')) {
      // Tags that end in "/>" open nothing, and a "<" without a name after it is not counted.
      open.push_back({name, i});
    }
    // Going on from the tag's end keeps a "<" inside a quoted value from being taken for a tag.
    i = end;
  }
}

// Parses the document and finds its app and script for the later checks. Returns false when the
// parse fails or there is no app; errors about the script alone still return true, so the elements
// are checked as well.
bool ReadDocument(LintContext* context) {
  // The reader writes into the text it reads: it gets a copy.
  std::vector<char> text(context->documentText.begin(), context->documentText.end());
  // ParseDocument gets no length, so the text needs a NUL at its end.
  text.push_back(0);
  PositionRecorder recorder(&context->madeAt);
  ParseResult result;
  std::string name = "lint";
  DomNode* root = nullptr;
  ParseDocument(name, text.data(), &root, &result, &recorder);
  context->root = root;
  if (result.code != kParseOk) {
    // Tried first because the reader notices an open quote only further on; pointing at the quote
    // itself is more useful than the place where it stopped.
    if (std::optional<OpenQuote> quote = FindOpenQuote(context->documentText, result.offset)) {
      const std::string box = " (the reader shows \"Parsing error# " + std::to_string(result.code) + ", Line# " +
                              std::to_string(result.line) + "\" and does not open the application)";
      const std::string end = quote->closedAt ? "runs on to the quote at line " +
                                                    std::to_string(context->lines.LineOf(*quote->closedAt)) +
                                                    ", column " + std::to_string(context->lines.ColumnOf(*quote->closedAt))
                                              : std::string("runs on to the end of the document");
      context->AtOffset(quote->opened, Severity::kError,
                        "a quote is not closed: the value that opens here " + end + box +
                            "; close the value with \" before the next attribute");
      return false;
    }
    context->AtOffset(result.offset, Severity::kError, ParseFailureText(result));
    return false;
  }
  CheckEndTags(context);
  context->app = FindChild(root, "app");
  if (context->app == nullptr || context->app->kind != NodeKind::kElement) {
    context->out->Add(context->documentFile, 1, 1, Severity::kError,
                      "the document has no app element: the reader reports 7410 \"App element missing\"; put "
                      "the frames and the script inside <app name=\"NAME\" initTasklist=\"init\">");
    // FindChild may have given a node that is not an element. Null tells CheckElements and the
    // picture check that there is no app to walk.
    context->app = nullptr;
    return false;
  }
  DomNode* last = GetLastChild(context->app);
  DomNode* script = nullptr;
  for (DomNode* child = GetFirstChild(context->app); child; child = GetNextSibling(child)) {
    // No break: with several script elements the last one is kept, which is the one to compare
    // with the app's last child.
    if (child->kind == NodeKind::kElement && child->nameView() == "script") script = child;
  }
  if (script == nullptr) {
    context->At(context->app, Severity::kError,
                "the app has no script element: the reader does not open it (\"Unable to parse app data\"); "
                "end the app with <script><![CDATA[ ... ]]></script>");
  } else if (script != last) {
    context->At(last, Severity::kError,
                LintContext::Describe(last) +
                    " follows the script: the reader takes the app's last child as the script, finds no text "
                    "there and does not open the application; move the script to the end of the app");
  } else if ((context->scriptText = FindText(script)) == nullptr) {
    context->At(script, Severity::kError,
                "the script element holds no text: the reader does not open the application; put the code "
                "in <![CDATA[ ... ]]>");
  } else {
    // Reached only when the script is the last child and has text. AtScript adds this offset to
    // positions within the script.
    context->scriptOffset = context->OffsetOf(context->scriptText).value_or(0);
  }
  return true;
}

// Needs the app found by ReadDocument. It first fills elementsByName, then checks names and
// attribute values throughout the app, and last the layout of each frame.
void CheckElements(LintContext* context) {
  if (context->app == nullptr) return;
  // Names in document order: the lookup takes the first.
  std::vector<const DomNode*> stack{context->app};
  while (!stack.empty()) {
    const DomNode* node = stack.back();
    stack.pop_back();
    if (node != context->app) {
      const DomNode* name = FindAttribute(node, "name");
      // Elements that share a name are all kept, in document order, under that name. The app
      // itself is left out.
      if (name != nullptr && !name->textView().empty()) context->elementsByName[name->textView()].push_back(node);
    }
    std::vector<const DomNode*> children;
    for (const DomNode* child = GetFirstChild(node); child; child = GetNextSibling(child)) {
      if (child->kind == NodeKind::kElement) children.push_back(child);
    }
    // Pushed in reverse so that the first child is popped first. With children a and b the stack
    // gets b, then a; a and everything below it are visited before b.
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
  CheckElementNames(context, context->app);
  for (DomNode* child = GetFirstChild(context->app); child; child = GetNextSibling(child)) {
    if (child->kind != NodeKind::kElement) continue;
    if (child->nameView() == "frame") {
      // A fresh Walk for each frame, because the component table is counted by frame.
      Walk walk{context, child};
      CheckChildren(&walk, child);
    } else if (child->nameView() != "script") {
      context->At(child, Severity::kWarning,
                  LintContext::Describe(child) +
                      " stands directly in the app: the reader shows only frames, so it never appears; move it "
                      "into a frame");
    }
  }
}

}  // namespace tovrel::lint
