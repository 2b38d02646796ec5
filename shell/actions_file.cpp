#include "shell/actions_file.h"

#include <cstdint>

#include "documents/text_escapes.h"
#include "platform/code_page.h"

namespace tovrel {
namespace {

// What follows the action word on its line.
enum class Arguments {
  kNone,       // nothing
  kName,       // one word
  kNameText,   // one word, one blank, then the rest of the line (may be empty)
  kNameKey,    // as kNameText; the rest must name a key
  kNameIndex,  // one word and a decimal number
  kNameDate,   // one word and MM/DD/YYYY or "cancel"
  kNameCell,   // one word, optionally followed by a row (-1 or more) and a column
  kNameScroll, // one word and a scroll request
  kText,       // the rest of the line, not empty
};

struct ActionSpec {
  ActionKind kind;
  std::string_view word;
  Arguments arguments;
  std::string_view usage;
};

constexpr ActionSpec kActionSpecs[] = {
    {ActionKind::kClick, "click", Arguments::kNameCell, "click NAME [ROW COLUMN]"},
    {ActionKind::kType, "type", Arguments::kNameText, "type NAME TEXT"},
    {ActionKind::kKey, "key", Arguments::kNameKey, "key NAME KEY"},
    {ActionKind::kChoose, "choose", Arguments::kNameIndex, "choose NAME INDEX"},
    {ActionKind::kDate, "date", Arguments::kNameDate, "date NAME MM/DD/YYYY (or cancel)"},
    {ActionKind::kScroll, "scroll", Arguments::kNameScroll,
     "scroll NAME up|down|pageup|pagedown|top|bottom|left|right"},
    {ActionKind::kMenu, "menu", Arguments::kText, "menu TEXT"},
    {ActionKind::kWait, "wait", Arguments::kNone, "wait"},
    {ActionKind::kDump, "dump", Arguments::kNone, "dump"},
    {ActionKind::kExpect, "expect", Arguments::kNameText, "expect WHAT VALUE"},
    {ActionKind::kScreenshot, "screenshot", Arguments::kText, "screenshot FILE.png"},
    {ActionKind::kQuit, "quit", Arguments::kNone, "quit"},
    {ActionKind::kSerial, "serial", Arguments::kNameText, "serial COM1 TEXT"},
    {ActionKind::kScan, "scan", Arguments::kText, "scan TEXT"},
    {ActionKind::kScanPicture, "scan-picture", Arguments::kText, "scan-picture FILE"},
};

struct KeySpec {
  std::string_view word;
  KeyName key;
};

constexpr KeySpec kKeySpecs[] = {
    {"Enter", KeyName::kEnter},
    {"Tab", KeyName::kTab},
    {"Shift+Tab", KeyName::kShiftTab},
    {"Escape", KeyName::kEscape},
};

struct ScrollSpec {
  std::string_view word;
  ScrollName scroll;
};

constexpr ScrollSpec kScrollSpecs[] = {
    {"up", ScrollName::kUp},     {"down", ScrollName::kDown},     {"pageup", ScrollName::kPageUp},
    {"pagedown", ScrollName::kPageDown}, {"top", ScrollName::kTop}, {"bottom", ScrollName::kBottom},
    {"left", ScrollName::kLeft}, {"right", ScrollName::kRight},
};

// INDEX values stay well inside an int.
constexpr size_t kMaxIndexDigits = 9;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A decimal number of at most kMaxIndexDigits digits, with a leading "-"
// when negative is allowed; false for anything else.
bool ReadNumber(std::string_view digits, bool negativeAllowed, int* value) {
  bool negative = negativeAllowed && !digits.empty() && digits.front() == '-';
  if (negative) digits.remove_prefix(1);
  if (digits.empty() || digits.size() > kMaxIndexDigits) return false;
  int number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  *value = negative ? -number : number;
  return true;
}

std::string_view TrimLeft(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

std::string_view TrimRight(std::string_view text) {
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Splits off the first word of text; text keeps what follows the word.
std::string_view TakeWord(std::string_view& text) {
  size_t end = 0;
  while (end < text.size() && !IsBlank(text[end])) ++end;
  std::string_view word = text.substr(0, end);
  text.remove_prefix(end);
  return word;
}

// Drops the one blank that separates a word from a TEXT argument, so that
// further blanks belong to the text.
std::string_view AfterSeparator(std::string_view text) {
  if (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

// True when text is exactly one printable 8-bit character.
bool IsOneCharacter(std::string_view text) {
  if (text.size() != 1) return false;
  unsigned char byte = static_cast<unsigned char>(text[0]);
  return byte >= 0x20 && byte != 0x7F;
}

// True for "cancel" and for a date written MM/DD/YYYY with a month of 1 to 12
// and a day of 1 to 31 (whether the month has that day is the runner's check).
bool IsDateAnswer(std::string_view text) {
  if (text == kDateCancelWord) return true;
  if (text.size() != 10 || text[2] != '/' || text[5] != '/') return false;
  for (size_t i : {0, 1, 3, 4, 6, 7, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  int month = (text[0] - '0') * 10 + (text[1] - '0');
  int day = (text[3] - '0') * 10 + (text[4] - '0');
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// Reads the arguments of one action; false and a reason on a bad line.
bool ReadArguments(const ActionSpec& spec, std::string_view rest, Action* action, std::string* error) {
  auto usage = [&] {
    *error = "expected \"" + std::string(spec.usage) + "\"";
    return false;
  };
  if (spec.arguments == Arguments::kNone) return TrimRight(rest).empty() || usage();
  if (spec.arguments == Arguments::kText) {
    if (!DecodeTextEscapes(AfterSeparator(rest), &action->text, error)) return false;
    return !action->text.empty() || usage();
  }

  rest = TrimLeft(rest);
  action->target = std::string(TakeWord(rest));
  if (action->target.empty()) return usage();

  switch (spec.arguments) {
    case Arguments::kName:
      return TrimRight(rest).empty() || usage();
    case Arguments::kNameIndex:
      return ReadNumber(TrimRight(TrimLeft(rest)), false, &action->index) || usage();
    case Arguments::kNameCell: {
      rest = TrimLeft(rest);
      if (TrimRight(rest).empty()) return true;
      std::string_view row = TakeWord(rest);
      rest = TrimLeft(rest);
      std::string_view column = TakeWord(rest);
      if (!TrimRight(rest).empty() || !ReadNumber(row, true, &action->row) || action->row < -1 ||
          !ReadNumber(column, false, &action->column)) {
        return usage();
      }
      action->hasCell = true;
      return true;
    }
    case Arguments::kNameScroll: {
      std::string_view word = TrimRight(TrimLeft(rest));
      for (const ScrollSpec& spec : kScrollSpecs) {
        if (spec.word == word) {
          action->scroll = spec.scroll;
          return true;
        }
      }
      return usage();
    }
    case Arguments::kNameText:
      return DecodeTextEscapes(AfterSeparator(rest), &action->text, error);
    case Arguments::kNameDate:
      action->text = std::string(TrimRight(TrimLeft(rest)));
      return IsDateAnswer(action->text) || usage();
    case Arguments::kNameKey: {
      if (!DecodeTextEscapes(AfterSeparator(rest), &action->text, error)) return false;
      for (const KeySpec& key : kKeySpecs) {
        if (action->text == key.word) {
          action->key = key.key;
          return true;
        }
      }
      if (IsOneCharacter(action->text)) return true;
      *error = "unknown key \"" + action->text + "\" (Enter, Tab, Shift+Tab, Escape or one character)";
      return false;
    }
    default:
      return usage();
  }
}

// What each action does, for the generated reference.
struct ActionHelp {
  ActionKind kind;
  std::string_view does;
};

constexpr ActionHelp kActionHelp[] = {
    {ActionKind::kClick, "clicks the control as a user does (a table: the cell at ROW COLUMN, row -1 its heading)"},
    {ActionKind::kType, "replaces the field's text with TEXT, as typed"},
    {ActionKind::kKey, "presses a key in the control: Enter, Tab, Shift+Tab, Escape or one character"},
    {ActionKind::kChoose, "picks the combo box's item INDEX (from 0) as a user does"},
    {ActionKind::kDate, "answers the date chooser that focusing the date field opens"},
    {ActionKind::kScroll, "moves the table's scroll bar"},
    {ActionKind::kMenu, "chooses the pop-up menu's item TEXT"},
    {ActionKind::kWait, "lets pending messages run"},
    {ActionKind::kDump, "prints the screen: title, status, frame, every control and new boxes"},
    {ActionKind::kExpect, "checks WHAT against VALUE; the run fails when they differ"},
    {ActionKind::kScreenshot, "writes the device's picture to FILE.png"},
    {ActionKind::kQuit, "ends the run as File > Exit does"},
    {ActionKind::kSerial, "the device on the port sends TEXT to the application"},
    {ActionKind::kScan, "the scanner reads TEXT"},
    {ActionKind::kScanPicture, "the scanner reads the code in the picture FILE"},
};

}  // namespace

std::vector<ActionUsage> ActionUsages() {
  std::vector<ActionUsage> usages;
  for (const ActionSpec& spec : kActionSpecs) {
    ActionUsage usage{spec.word, spec.usage, {}};
    for (const ActionHelp& help : kActionHelp) {
      if (help.kind == spec.kind) usage.does = help.does;
    }
    usages.push_back(usage);
  }
  return usages;
}

std::string_view ActionWord(ActionKind kind) {
  for (const ActionSpec& spec : kActionSpecs) {
    if (spec.kind == kind) return spec.word;
  }
  return {};
}

bool DecodeTextEscapes(std::string_view text, std::string* out, std::string* error) {
  // Escapes are ASCII, so converting first leaves them intact, and the bytes
  // they make (\xE9) are taken as they stand.
  return UnescapeBytes(ToEightBitText(text), out, error);
}

std::string ToEightBitText(std::string_view text) {
  // Not UTF-8: the bytes are meant as they stand.
  if (!platform::IsUtf8(text)) return std::string(text);
  return platform::Utf8ToEightBit(text);
}

std::string QuoteText(std::string_view text) { return "\"" + EscapeBytes(text) + "\""; }

ActionsParse ParseActions(std::string_view text) {
  ActionsParse parse;
  int lineNumber = 0;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    std::string_view rest = TrimLeft(line);
    if (rest.empty() || rest.front() == '#') continue;
    std::string_view word = TakeWord(rest);

    const ActionSpec* spec = nullptr;
    for (const ActionSpec& candidate : kActionSpecs) {
      if (candidate.word == word) spec = &candidate;
    }
    Action action;
    action.line = lineNumber;
    std::string error;
    if (spec == nullptr) {
      error = "unknown action \"" + std::string(word) + "\"";
    } else {
      action.kind = spec->kind;
      ReadArguments(*spec, rest, &action, &error);
    }
    if (!error.empty()) {
      parse.errorLine = lineNumber;
      parse.error = std::move(error);
      return parse;
    }
    parse.actions.push_back(std::move(action));
  }
  return parse;
}

}  // namespace tovrel
