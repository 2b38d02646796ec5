// Actions files: the scripts that drive an application in a headless run,
// one action a line, read completely before the first action runs so that a
// mistake anywhere in the file is reported before anything happens.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tovrel {

// X(enumerator, action word)
#define TOVREL_RUNNER_ACTIONS(X) \
  X(kClick, "click")             \
  X(kType, "type")               \
  X(kKey, "key")                 \
  X(kChoose, "choose")           \
  X(kDate, "date")               \
  X(kScroll, "scroll")           \
  X(kMenu, "menu")               \
  X(kWait, "wait")               \
  X(kDump, "dump")               \
  X(kExpect, "expect")           \
  X(kScreenshot, "screenshot")   \
  X(kQuit, "quit")               \
  X(kSerial, "serial")           \
  X(kScan, "scan")               \
  X(kScanPicture, "scan-picture")

enum class ActionKind {
#define TOVREL_ACTION_ENUM(id, word) id,
  TOVREL_RUNNER_ACTIONS(TOVREL_ACTION_ENUM)
#undef TOVREL_ACTION_ENUM
};

// The answer of `date` that cancels the dialog.
constexpr std::string_view kDateCancelWord = "cancel";

// The keys `key` can send besides a single character.
enum class KeyName { kCharacter, kEnter, kTab, kShiftTab, kEscape };

// The requests `scroll` can send to a table's scroll bars.
enum class ScrollName { kUp, kDown, kPageUp, kPageDown, kTop, kBottom, kLeft, kRight };

struct Action {
  ActionKind kind = ActionKind::kWait;
  int line = 0;        // 1-based line number in the file
  std::string target;  // NAME, or WHAT of `expect`
  std::string text;    // TEXT, VALUE, menu text, file name, the key's character (decoded) or
                       // the answer of `date`: "MM/DD/YYYY" or "cancel"
  int index = 0;       // INDEX of `choose`
  KeyName key = KeyName::kCharacter;
  bool hasCell = false;  // `click NAME ROW COLUMN` on a table cell (row -1: the heading)
  int row = 0;
  int column = 0;
  ScrollName scroll = ScrollName::kDown;  // what `scroll` asks for
};

struct ActionsParse {
  std::vector<Action> actions;  // up to the first bad line
  int errorLine = 0;            // 0 when the whole file was read
  std::string error;            // why errorLine was refused
  bool ok() const { return errorLine == 0; }
};

// Reads a whole actions file. Blank lines and lines whose first non-blank
// character is "#" are skipped; a final "\r" of a line is dropped.
[[nodiscard]] ActionsParse ParseActions(std::string_view text);

// Decodes a TEXT argument into *out: the text becomes the reader's 8-bit
// characters, then its escapes (those dump prints: \n \r \t \\ \" \xHH) are
// decoded; false and a reason in *error for any other backslash sequence.
[[nodiscard]] bool DecodeTextEscapes(std::string_view text, std::string* out, std::string* error);

// The reader's texts are 8-bit: a UTF-8 text (as editors write actions files)
// becomes one byte per character in the device's code page, "?" for
// characters the page lacks; a text that is not UTF-8 is taken byte for byte.
std::string ToEightBitText(std::string_view text);

// text in double quotes with the escapes of EscapeBytes (documents/text_escapes.h).
std::string QuoteText(std::string_view text);

// An action as the reference lists it: its word, how it is written, what it does.
struct ActionUsage {
  std::string_view word;
  std::string_view usage;
  std::string_view does;
};
// Every action in the order of the table; `does` is empty for one without help.
std::vector<ActionUsage> ActionUsages();

// The word an action is written with.
std::string_view ActionWord(ActionKind kind);

}  // namespace tovrel
