/*
 * Parses an application's text into a tree, finds the line its script starts on, and copies the
 * script text out of a tree. During the parse an observer notes the offset of each script text;
 * afterwards the wanted node is looked up among them by address.
 */
#include "documents/application_text.h"

#include <algorithm>
#include <utility>

#include "documents/xml_reader.h"

namespace tovrel {
namespace {

// Where the text of each script element began in the document.
class ScriptTextRecorder : public ParseObserver {
 public:
  void NodeMade(const DomNode* node, size_t offset) override {
    const DomNode* parent = node->kind == NodeKind::kText ? GetParent(node) : nullptr;
    if (parent != nullptr && parent->nameView() == "script") made.emplace_back(node, offset);
  }
  std::vector<std::pair<const DomNode*, size_t>> made;
};

}  // namespace

int ParseApplicationText(std::string_view name, std::string_view text, ApplicationText* parsed) {
  parsed->app = nullptr;
  parsed->scriptFirstLine = 0;
  // The reader works on a writable, NUL-terminated copy.
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  ParseResult result;
  ScriptTextRecorder scriptTexts;
  if (int status = ParseDocument(name, buffer.data(), &parsed->document, &result, &scriptTexts); status != 0) {
    return status;
  }
  parsed->app = FindChildElement(parsed->document, "app");
  if (parsed->app == nullptr) return kNotFound;
  const DomNode* script = GetLastChild(parsed->app);
  const DomNode* scriptText = script != nullptr ? FindText(script) : nullptr;
  // Script elements elsewhere in the tree are recorded too, so only the text found under the last
  // child of app counts; with none, the line stays 0.
  for (const auto& [node, offset] : scriptTexts.made) {
    if (node != scriptText) continue;
    // Counted in the text as it came: the reader writes into its copy.
    const std::string_view before = text.substr(0, std::min(offset, text.size()));
    parsed->scriptFirstLine = 1 + static_cast<int>(std::count(before.begin(), before.end(), '\n'));
  }
  return kOk;
}

int CopyScriptText(const DomNode* appElement, std::vector<char>* text) {
  // Attributes are linked among the children, so the walk goes back over trailing ones to the last
  // child of another kind.
  const DomNode* script = GetLastChild(appElement);
  while (script != nullptr && script->kind == NodeKind::kAttribute) script = script->previousSibling;
  DomNode* content = FindText(script);
  if (content == nullptr) return kNotFound;
  return CopyNodeValue(content, text);
}

}  // namespace tovrel
