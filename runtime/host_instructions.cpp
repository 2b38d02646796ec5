#include "runtime/host_instructions.h"

#include <climits>
#include <vector>

#include "documents/dom_tree.h"
#include "forms/control_instructions.h"
#include "forms/frame.h"
#include "forms/hyperlink.h"
#include "platform/message_box.h"
#include "runtime/app_rights.h"
#include "runtime/runtime_layer_state.h"
#include "runtime/runtime_state.h"
#include "script/host_registry.h"
#include "script/script_call.h"
#include "table/table.h"

namespace tovrel {
namespace {

// A script function called by "Util" "IN" may hand a reply of its own to the
// processor; replies nested deeper than this are skipped so that a reply
// that keeps calling itself cannot exhaust the stack.
constexpr int kMaxInstructionNesting = 16;

using InstructionHandler = int (*)(DomNode* node, std::string_view code, const InstructionParams& params);

struct TagHandler {
  std::string_view tag;
  InstructionHandler handler;
};

// Element kinds that take instructions; lines addressed to any other kind
// (labels, panels, buttons, images ...) do nothing.
constexpr TagHandler kTagHandlers[] = {
    {"frame", HandleFrameInstruction},
    {"checkbox", HandleCheckBoxInstruction},
    {"combobox", HandleComboBoxInstruction},
    {"textfield", HandleTextFieldInstruction},
    {"textarea", HandleTextFieldInstruction},
    {"textpane", HandleTextFieldInstruction},
    {"passwordfield", HandleTextFieldInstruction},
    {"table", HandleTableInstruction},
    {"hyperlink", HandleLinkInstruction},
};

// What kTagHandlers and the Util instructions below carry out, for the
// generated reference; a code not listed for a kind does nothing.
constexpr InstructionCode kInstructionCodes[] = {
    {"frame", "SV", "0 boolean", "shows (true) or hides the frame"},
    {"checkbox", "DI", "0 boolean", "checks (true) or unchecks the box; with no parameter it is unchecked"},
    {"combobox", "AI", "0 text, 1 position", "inserts the item at the position, at the end without one"},
    {"combobox", "SI", "0 text", "selects the item with that text"},
    {"combobox", "SN", "0 index", "selects the item at the index"},
    {"combobox", "RI", "", "accepted, no effect"},
    {"combobox", "RA", "", "removes every item"},
    {"textfield, textarea, textpane, passwordfield", "DI", "0 text", "sets the text"},
    {"textfield, textarea, textpane, passwordfield", "AP", "", "accepted, no effect"},
    {"table", "DI", "0 row, 1 column, 2 text", "sets one cell"},
    {"table", "DR", "0 row, 1 text, 2 separator", "sets a row's cells from the text split at the separator"},
    {"table", "RA", "", "clears the table"},
    {"hyperlink", "DI", "0 text", "sets the link's text"},
    {"hyperlink", "SU", "0 text", "sets the link's user data"},
    {"Util", "IN", "0 application, 1 function", "calls the function of the running application's script"},
    {"any", "invoke", "0 messageBox, 2 PREFIX,TEXT", "information box with the text after the first comma"},
    {"any", "invoke", "0 warningMessageBox, 2 PREFIX,TEXT", "warning box with the text after the first comma"},
    {"any", "invoke", "0 setMessage, 2 text", "the shown frame's message, shown at once in the status strip"},
    {"any", "invoke", "0 setTitle, 2 text", "the shown frame's title"},
};

// "Util" "invoke" with parameter 0 "messageBox" or "warningMessageBox": the
// box shows parameter 2 after its first ",".
void ShowInstructionBox(const InstructionRecord& record, platform::MessageIcon icon) {
  std::optional<std::string_view> text = GetParam(record, 2);
  if (!text) return;
  size_t comma = text->find(',');
  if (comma == std::string_view::npos) return;
  platform::ShowMessage(text->substr(comma + 1), "", icon, 0, platform::MessageOrigin::kApplication);
}

void ApplyInvoke(const InstructionRecord& record) {
  std::optional<std::string_view> what = GetParam(record, 0);
  if (what == "messageBox") {
    ShowInstructionBox(record, platform::MessageIcon::kInformation);
  } else if (what == "warningMessageBox") {
    ShowInstructionBox(record, platform::MessageIcon::kWarning);
  } else if (what == "setMessage" || what == "setTitle") {
    // Addressed to whichever frame is shown, not to the line's object.
    if (DomNode* frame = GetCurrentFrame(); frame != nullptr) {
      HandleFrameInstruction(frame, *record.code, record);
    }
  }
}

void ApplyUtil(const InstructionRecord& record) {
  if (record.code == "invoke") return ApplyInvoke(record);
  if (record.object == kUtilObject && record.code == "IN") {
    std::optional<std::string_view> appName = GetParam(record, 0);
    std::optional<std::string_view> function = GetParam(record, 1);
    if (!appName || !function) return;
    // The function runs at the request of whoever sent the reply on.
    ActingFor requester(CallingApplication());
    CallScriptFunction(*appName, *function, "a server's instruction");
  }
}

}  // namespace

std::optional<std::string_view> InstructionRecord::Param(int k) const {
  if (!parameterMap || k < 0 || k > 9) return std::nullopt;
  size_t position = parameterMap->find(static_cast<char>('0' + k));
  if (position == std::string::npos || position >= valueCount) return std::nullopt;
  return std::string_view(values[position]);
}

std::optional<std::string_view> GetParam(const InstructionRecord& record, int k) { return record.Param(k); }

int GetIntParam(const InstructionRecord& record, int k) { return ParamInt(record, k, 0); }

int GetIntParamOr(const InstructionRecord& record, int k, int fallback) { return ParamInt(record, k, fallback); }

bool GetBoolParam(const InstructionRecord& record, int k) { return ParamBool(record, k, false); }

bool GetBoolParamOr(const InstructionRecord& record, int k, bool fallback) {
  return ParamBool(record, k, fallback);
}

std::span<const InstructionCode> InstructionCodes() { return kInstructionCodes; }

std::optional<std::string> NextInstructionLine(std::string_view text, size_t* position) {
  size_t start = *position;
  while (start < text.size() && text[start] == '\n') ++start;
  if (start >= text.size() || text[start] == '\0') {
    *position = start;
    return std::nullopt;
  }
  size_t end = start;
  while (end < text.size() && text[end] != '\n' && text[end] != '\0') ++end;
  *position = end < text.size() && text[end] == '\n' ? end + 1 : end;
  std::string_view raw = text.substr(start, end - start);
  raw = raw.substr(0, raw.find('\r'));
  std::string line(raw);
  for (char& c : line) {
    if (static_cast<unsigned char>(c) == 0x80) c = '\n';
  }
  return line;
}

InstructionRecord ParseInstruction(std::string_view line) {
  // Pass 1: the fields. The last one keeps the rest of the line, "|" and all;
  // a "|" that ends the line opens no field.
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (fields.size() < kMaxInstructionFields) {
    size_t bar = line.find('|', start);
    if (fields.size() + 1 == kMaxInstructionFields || bar == std::string_view::npos) {
      fields.push_back(line.substr(start));
      break;
    }
    fields.push_back(line.substr(start, bar - start));
    start = bar + 1;
    if (start == line.size()) break;
  }

  // Pass 2: what the fields mean. The map is there only with a count.
  InstructionRecord record;
  if (fields.size() < kMinInstructionFields) return record;
  record.count = ParseLeadingInt(fields[0]);
  size_t next = 1;
  if (record.count != 0) record.parameterMap = std::string(fields[next++]);
  if (next < fields.size()) record.object = std::string(fields[next++]);
  if (next < fields.size()) record.code = std::string(fields[next++]);
  for (; next < fields.size() && record.valueCount < kMaxInstructionValues; ++next) {
    record.values[record.valueCount++] = std::string(fields[next]);
  }
  return record;
}

void ApplyInstruction(const InstructionRecord& record) {
  if (!record.object || !record.code) return;
  if (record.object == kUtilObject || record.code == "invoke") return ApplyUtil(record);

  // The element is looked up as the application's script object would find
  // its member of that name: the first element below `app` that bears it.
  DomNode* appElement = GetAppObjectRecord(GetCurrentAppName());
  if (appElement == nullptr) return;
  DomNode* element = FindElementByName(appElement, *record.object);
  if (element == nullptr || element->nameLength > kInstructionTagCapacity) return;
  for (const TagHandler& entry : kTagHandlers) {
    if (entry.tag == element->nameView()) {
      entry.handler(element, *record.code, record);
      return;
    }
  }
}

void ProcessInstructions(std::string_view text) {
  if (RuntimePart().instructionNesting >= kMaxInstructionNesting) return;
  // A copy: a script function called from the reply may send a request of
  // its own, which replaces the reply buffer that text may point into.
  const std::string reply(text.substr(0, text.find('\0')));
  ++RuntimePart().instructionNesting;
  ShowProgress(kProcessingHostReply);
  size_t position = 0;
  while (std::optional<std::string> line = NextInstructionLine(reply, &position)) {
    if (line->empty()) break;
    ApplyInstruction(ParseInstruction(*line));
  }
  RefreshFrameMessage();
  --RuntimePart().instructionNesting;
}

}  // namespace tovrel
