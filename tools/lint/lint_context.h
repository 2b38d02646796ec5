// What every check of one run shares: the document as the reader read it,
// where each node came from, the script's scan and the configuration.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "documents/ascii_case.h"
#include "documents/forward.h"
#include "runtime/config_reader.h"
#include "tools/lint/diagnostics.h"
#include "tools/lint/lint.h"
#include "tools/lint/script_scan.h"

namespace tovrel::lint {

struct LintContext {
  LintContext(std::string file, std::string text, Diagnostics* diagnostics);

  std::string documentFile;
  std::string documentText;  // as given; the reader parses a copy
  LineIndex lines;
  Diagnostics* out;
  HostTables hosts;  // what the application's script sees

  // Where the reader made each node, in the order it made them.
  std::vector<std::pair<const DomNode*, size_t>> madeAt;
  // The offset of a node the reader made; none for nodes made since.
  std::optional<size_t> OffsetOf(const DomNode* node);
  DomNode* root = nullptr;
  DomNode* app = nullptr;
  DomNode* scriptText = nullptr;  // the text node holding the script, when the reader finds it
  bool madeAtSorted = false;
  // Elements by their `name`, in document order.
  std::unordered_map<std::string_view, std::vector<const DomNode*>> elementsByName;

  std::optional<ScriptScan> scan;  // when there is a script
  size_t scriptOffset = 0;         // of the script's first byte in the document

  std::optional<std::string> configFile;
  std::optional<ConfigText> config;

  // A message at the place the node was read from (line 1 when unknown).
  void At(const DomNode* node, Severity severity, std::string message);
  void AtOffset(size_t offset, Severity severity, std::string message);
  void AtScript(size_t scriptOffset, Severity severity, std::string message);

  // The element's `name`, "" when it has none.
  static std::string NameOf(const DomNode* element);
  // "textfield tfName" or "textfield" for messages.
  static std::string Describe(const DomNode* element);
};

// The document: the reader's own parse, positions, the app element and its script.
// False when the document does not parse (the reason has been reported).
bool ReadDocument(LintContext* context);
// Elements: kinds, names, attributes, constraints, the 50-entry component table.
void CheckElements(LintContext* context);
// The script against the document: syntax, tasks, host calls, element names.
void CheckScript(LintContext* context);
// The configuration: its reading shown back, its name, its root, the script's keys.
void CheckConfig(LintContext* context, const std::string& configText);

}  // namespace tovrel::lint
