#include "tools/reference/reference.h"

#include <map>
#include <set>
#include <string_view>

#include "forms/element_attributes.h"
#include "forms/element_kind.h"
#include "runtime/config_reader.h"
#include "runtime/host_instructions.h"
#include "script/error_catalog.h"
#include "script/host_registry.h"
#include "shell/actions_file.h"
#include "shell/headless_runner.h"
#include "shell/host_catalog.h"

namespace tovrel {
namespace {

// A table cell: "|" would end it, a line break would end the row.
std::string Cell(std::string_view text) {
  std::string cell;
  for (char c : text) {
    if (c == '|') cell += "\\|";
    else if (c == '\n') cell += ' ';
    else cell += c;
  }
  return cell.empty() ? "" : cell;
}

std::string Code(std::string_view text) { return text.empty() ? std::string() : "`" + Cell(text) + "`"; }

std::vector<std::string_view> SplitNames(std::string_view names) {
  std::vector<std::string_view> list;
  while (!names.empty()) {
    size_t comma = names.find(", ");
    list.push_back(names.substr(0, comma));
    names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 2);
  }
  return list;
}

std::string Bounds(int low, int high) {
  return low == high ? std::to_string(low) : std::to_string(low) + "–" + std::to_string(high);
}

void Elements(std::string& out) {
  out += "## Elements and their attributes\n\n";
  out += "Element names the forms know (`menubar`, `property` and `gbc` configure the element that holds them; any "
         "other element inside a frame or panel is measured 50 by 20 and gets no window):";
  bool first = true;
#define TOVREL_KIND_NAME(id, text) \
  out += std::string(first ? " " : ", ") + "`" + (text) + "`"; \
  first = false;
  TOVREL_ELEMENT_KINDS(TOVREL_KIND_NAME)
#undef TOVREL_KIND_NAME
  out += ".\n\n";
  // One table per element, in the order elements first appear in the table.
  std::vector<std::string_view> order;
  std::map<std::string_view, std::vector<const ElementAttribute*>> byElement;
  for (const ElementAttribute& row : kElementAttributes) {
    for (std::string_view element : SplitNames(row.elements)) {
      if (!byElement.count(element)) order.push_back(element);
      byElement[element].push_back(&row);
    }
  }
  for (std::string_view element : order) {
    out += "### `" + std::string(element) + "`\n\n| attribute | when missing | meaning |\n|---|---|---|\n";
    for (const ElementAttribute* row : byElement[element]) {
      out += "| " + Code(row->attribute) + " | " + (row->fallback == "-" ? std::string("—") : Code(row->fallback)) +
             " | " + Cell(row->meaning) + " |\n";
    }
    out += "\n";
  }
}

void HostObjects(std::string& out) {
  out += "## Host objects\n\n";
  out += "Arguments are the fewest and most a method takes; a call outside them is a script error. A method given "
         "arguments it cannot use does nothing and returns nothing, \"\" or -1.\n\n";
  // Classes sharing one method table are listed together.
  std::vector<std::pair<std::string, const HostTable*>> groups;
  for (const HostTable* table : HostCatalog()) {
    if (!groups.empty() && groups.back().second->methods.data() == table->methods.data()) {
      groups.back().first += std::string(", `") + table->name + "`";
      continue;
    }
    groups.push_back({std::string("`") + table->name + "`", table});
  }
  for (const auto& [names, table] : groups) {
    out += "### " + names + (table->kind == HostObjectKind::kSingleton ? " (one object)" : " (one per element)") +
           "\n\n| method | arguments | result |\n|---|---|---|\n";
    for (const HostMethod& method : table->methods) {
      out += "| `" + std::string(method.name) + "` | " + Bounds(method.minArgs, method.maxArgs) + " | " +
             Cell(method.result ? method.result : "") + " |\n";
    }
    out += "\n";
  }
}

void ConfigurationKeys(std::string& out) {
  out += "## Configuration keys\n\n";
  out += "A configuration is `key=value` lines (a line beginning with `#` is a comment; spaces after `=` are "
         "skipped, spaces before it stay in the key). At most " +
         std::to_string(kMaxConfigPairs) + " pairs are read. Keys ignore letter case; every other key is kept and "
         "read with `preference.GetPreference`.\n\n| key | meaning |\n|---|---|\n";
  for (const ConfigurationKey& key : kConfigurationKeys) out += "| `" + std::string(key.key) + "` | " + Cell(key.meaning) + " |\n";
  out += "\n";
}

void Instructions(std::string& out) {
  out += "## Host instructions\n\n";
  out += "A host reply (the reply to `rpc.Execute`, or a text given to `sys.ProcessInstructions`) is lines ended by "
         "a line feed, each of `|`-separated fields:\n\n```text\nCOUNT|MAP|OBJECT|CODE|VALUE|VALUE...\n```\n\n";
  out += "`COUNT` is a decimal number; 0 means the line has no `MAP` and no parameters. `MAP` holds one digit per "
         "value: the digit at position i is the parameter number of value i. `OBJECT` is an element's `name` or "
         "`Util`. A line is split into at most " +
         std::to_string(kMaxInstructionFields) + " fields (the last keeps any further `|`), with at most " +
         std::to_string(kMaxInstructionValues) + " values; a line of fewer than " +
         std::to_string(kMinInstructionFields) +
         " fields is ignored. A carriage return ends a line's text, byte 0x80 stands for a line break inside a "
         "value, and processing stops at the first empty line. Nothing in a reply is ever reported.\n\n";
  out += "Example: `2|02|tfName|DI|Ann|x` gives parameter 0 the value `Ann` and parameter 2 the value `x`.\n\n";
  out += "| addressed to | code | parameters | does |\n|---|---|---|---|\n";
  for (const InstructionCode& code : InstructionCodes()) {
    out += "| " + Cell(code.object) + " | `" + std::string(code.code) + "` | " + Cell(code.parameters) + " | " +
           Cell(code.effect) + " |\n";
  }
  out += "\n";
}

void Errors(std::string& out) {
  out += "## Error numbers\n\n";
  out += "Each box's title is `Error #` and the number; each place that fails has its own number.\n\n";
  out += "| number | message | where |\n|---|---|---|\n";
  for (const ErrorEntry& entry : kErrorCatalog) {
    out += "| " + std::to_string(entry.number) + " | " +
           (entry.message.empty() ? std::string("(the number alone)") : "\"" + Cell(entry.message) + "\"") + " | " +
           Cell(entry.where) + " |\n";
  }
  out += "\n";
}

void Runner(std::string& out) {
  out += "## Actions files\n\n";
  out += "One action a line; blank lines and lines beginning with `#` are skipped. `NAME` is a control's `name`; "
         "`TEXT` takes the escapes `\\n \\r \\t \\\\ \\\" \\xHH`.\n\n| action | written | does |\n|---|---|---|\n";
  for (const ActionUsage& action : ActionUsages()) {
    out += "| `" + std::string(action.word) + "` | `" + Cell(action.usage) + "` | " + Cell(action.does) + " |\n";
  }
  out += "\n### `expect WHAT VALUE`\n\n| WHAT | is |\n|---|---|\n";
  for (const ExpectUsage& expect : ExpectUsages()) {
    out += "| `" + Cell(expect.what) + "` | " + Cell(expect.is) + " |\n";
  }
  out += "\n";
}

}  // namespace

std::string GenerateDtd() {
  std::string out =
      "<!-- tovrelapp.dtd: the elements and attributes of a Tovrel Reader application document.\n"
      "     Generated by tovrel-reference --dtd from the reader's own tables; do not edit.\n"
      "     The reader takes elements in any order and reads only the attributes listed;\n"
      "     docs/reference.md says what each means. -->\n";
  std::vector<std::string_view> order;
  std::map<std::string_view, std::vector<std::string_view>> attributes;
  for (const ElementAttribute& row : kElementAttributes) {
    for (std::string_view element : SplitNames(row.elements)) {
      if (!attributes.count(element)) order.push_back(element);
      attributes[element].push_back(row.attribute);
    }
  }
  for (std::string_view element : kPlainElements) {
    if (!attributes.count(element)) order.push_back(element);
    attributes[element];
  }
  for (std::string_view element : order) {
    out += "\n<!ELEMENT " + std::string(element) + " ANY>\n";
    if (attributes[element].empty()) continue;
    out += "<!ATTLIST " + std::string(element);
    for (std::string_view attribute : attributes[element]) out += "\n  " + std::string(attribute) + " CDATA #IMPLIED";
    out += ">\n";
  }
  return out;
}

std::string GenerateReference() {
  std::string out;
  out += "# Tovrel Reader reference\n\n";
  out += "<!-- Generated by tovrel-reference from the reader's own tables; do not edit. Regenerate with\n"
         "     build/asan/tools/tovrel-reference > docs/reference.md -->\n\n";
  out += "What the reader takes from an application: its document's elements, the host objects its script calls, "
         "its configuration, the instructions its server sends, the errors it can see, and the actions files that "
         "test it. The guide is [authoring.md](authoring.md).\n\n";
  Elements(out);
  HostObjects(out);
  ConfigurationKeys(out);
  Instructions(out);
  Errors(out);
  Runner(out);
  return out;
}

}  // namespace tovrel
