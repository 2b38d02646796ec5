/*
 * Tables of script lines go through ParseActions, and the resulting actions, or the error text and
 * its line number, are compared with what the table states. Accepted and refused lines run as
 * parameterised tests, one line per run, while scripts of several lines have tests of their own
 * for line counting and for stopping at an error. QuoteText and DecodeTextEscapes are checked as
 * inverses, because dumped text has to be usable in a script again. The last tests cover the
 * report for a failed expectation: LineDiff compares two texts, and MismatchDetail sets such a
 * comparison beside the nearby screen lines.
 */
#include <gtest/gtest.h>

#include "shell/actions_file.h"
#include "shell/expect_report.h"

namespace tovrel {
namespace {

// One script line and the fields it must parse into. A row fills in all the fields, so those the
// action does not use are checked to hold their defaults: empty strings, index 0 and kCharacter.
struct GoodLine {
  const char* line;
  ActionKind kind;
  const char* target;
  // The text after unescaping and conversion to the 8-bit code page, so a UTF-8 e-acute in the
  // line is the single byte E9 here. As a C string it cannot hold a zero byte; the round-trip test
  // further down covers that value.
  const char* text;
  int index;
  KeyName key;
};

// Adds nothing to the base class, but TEST_P and INSTANTIATE_TEST_SUITE_P must both name it for
// the rows to reach the test body.
class GoodLines : public ::testing::TestWithParam<GoodLine> {};

TEST_P(GoodLines, ReadAsOneAction) {
  const GoodLine& c = GetParam();
  ActionsParse parse = ParseActions(c.line);
  ASSERT_TRUE(parse.ok()) << parse.error;
  // ASSERT leaves the test here on a wrong count; with EXPECT the next line would index an empty
  // vector.
  ASSERT_EQ(parse.actions.size(), 1u);
  const Action& a = parse.actions[0];
  EXPECT_EQ(a.kind, c.kind);
  // Line numbers start at 1, not 0.
  EXPECT_EQ(a.line, 1);
  EXPECT_EQ(a.target, c.target);
  EXPECT_EQ(a.text, c.text);
  EXPECT_EQ(a.index, c.index);
  EXPECT_EQ(a.key, c.key);
}

// Also the expected key for actions that have none, such as click or wait, so the kind has to be
// looked at before the key means anything.
constexpr KeyName kChar = KeyName::kCharacter;

// Blanks count differently by action: click drops those around the name, but in "key tf" followed
// by two blanks the first separates and the second is the key itself. In the escape row, a doubled
// backslash before n yields a backslash and the letter n, not a line break. Literals such as
// "\x80" "5 ?" are split because a C++ hex escape would otherwise take the 5 as another digit.
INSTANTIATE_TEST_SUITE_P(
    ActionsFile, GoodLines,
    ::testing::Values(
        GoodLine{"click bLoad", ActionKind::kClick, "bLoad", "", 0, kChar},
        GoodLine{"  click\tbLoad  ", ActionKind::kClick, "bLoad", "", 0, kChar},
        // One blank separates NAME from TEXT; the others belong to the text.
        GoodLine{"type tfName  two  spaces ", ActionKind::kType, "tfName", " two  spaces ", 0, kChar},
        GoodLine{"type tfName", ActionKind::kType, "tfName", "", 0, kChar},
        GoodLine{"type ta a\\nb\\tc\\\\n", ActionKind::kType, "ta", "a\nb\tc\\n", 0, kChar},
        GoodLine{"key tf Enter", ActionKind::kKey, "tf", "Enter", 0, KeyName::kEnter},
        GoodLine{"key tf Shift+Tab", ActionKind::kKey, "tf", "Shift+Tab", 0, KeyName::kShiftTab},
        GoodLine{"key tf Escape", ActionKind::kKey, "tf", "Escape", 0, KeyName::kEscape},
        GoodLine{"key tf  ", ActionKind::kKey, "tf", " ", 0, kChar},
        // Texts become the reader's 8-bit characters in the device's code
        // page (Western unless set): UTF-8 as editors write it, or bytes that
        // are not UTF-8 as they stand; "?" for what the page lacks.
        GoodLine{"key tf \xC3\xA9", ActionKind::kKey, "tf", "\xE9", 0, kChar},
        GoodLine{"key tf \xE9", ActionKind::kKey, "tf", "\xE9", 0, kChar},
        GoodLine{"key tf \xE2\x82\xAC", ActionKind::kKey, "tf", "\x80", 0, kChar},
        GoodLine{"type tf caf\xC3\xA9 \xE2\x82\xAC" "5 \xE4\xB8\xAD", ActionKind::kType, "tf", "caf\xE9 \x80" "5 ?", 0,
                 kChar},
        GoodLine{"type tf caf\xE9", ActionKind::kType, "tf", "caf\xE9", 0, kChar},
        GoodLine{"expect tf.text caf\xC3\xA9", ActionKind::kExpect, "tf.text", "caf\xE9", 0, kChar},
        GoodLine{"choose cApps 12", ActionKind::kChoose, "cApps", "", 12, kChar},
        GoodLine{"date tfWhen 12/24/2003", ActionKind::kDate, "tfWhen", "12/24/2003", 0, kChar},
        GoodLine{"date tfWhen cancel ", ActionKind::kDate, "tfWhen", "cancel", 0, kChar},
        GoodLine{"menu &About", ActionKind::kMenu, "", "&About", 0, kChar},
        GoodLine{"menu New order", ActionKind::kMenu, "", "New order", 0, kChar},
        GoodLine{"expect status ", ActionKind::kExpect, "status", "", 0, kChar},
        GoodLine{"expect box Error #7034: Failed", ActionKind::kExpect, "box", "Error #7034: Failed", 0, kChar},
        GoodLine{"expect cb.checked true", ActionKind::kExpect, "cb.checked", "true", 0, kChar},
        GoodLine{"screenshot out dir/a.png", ActionKind::kScreenshot, "", "out dir/a.png", 0, kChar},
        GoodLine{"wait", ActionKind::kWait, "", "", 0, kChar},
        GoodLine{"dump  ", ActionKind::kDump, "", "", 0, kChar},
        GoodLine{"quit\r", ActionKind::kQuit, "", "", 0, kChar},
        // The escapes dump prints read back as their bytes, also past 0x7F.
        GoodLine{"type tf a\\r\\x7f\\xE9\\\"b", ActionKind::kType, "tf", "a\r\x7F\xE9\"b", 0, kChar},
        GoodLine{"serial COM1 W\\r\\n", ActionKind::kSerial, "COM1", "W\r\n", 0, kChar},
        GoodLine{"serial COM2 ", ActionKind::kSerial, "COM2", "", 0, kChar},
        GoodLine{"expect serial COM1 ST,GS,  1.5kg\\r\\n", ActionKind::kExpect, "serial", "COM1 ST,GS,  1.5kg\r\n", 0,
                 kChar},
        GoodLine{"scan 4006381333931", ActionKind::kScan, "", "4006381333931", 0, kChar},
        GoodLine{"scan  A-17 ", ActionKind::kScan, "", " A-17 ", 0, kChar},
        GoodLine{"scan-picture codes/item one.png", ActionKind::kScanPicture, "", "codes/item one.png", 0, kChar}));

struct BadLine {
  const char* line;
  // Matched as a substring, so the message may say more around it, but changing these words breaks
  // the row.
  const char* reason;  // a part of the reason given
};

class BadLines : public ::testing::TestWithParam<BadLine> {};

TEST_P(BadLines, AreRefusedWithTheirReason) {
  const BadLine& c = GetParam();
  ActionsParse parse = ParseActions(c.line);
  EXPECT_EQ(parse.errorLine, 1);
  EXPECT_NE(parse.error.find(c.reason), std::string::npos) << parse.error;
  // The refused line is the only one, so nothing can have been collected before it.
  EXPECT_TRUE(parse.actions.empty());
}

// A table cell to click, and the scroll requests.
TEST(TableActions, CellsAndScrollRequests) {
  // Row -1 is the lowest accepted; the refused lines below include row -2 and column -1. Without
  // numbers hasCell is false, and row and column are then not checked.
  ActionsParse parse = ParseActions("click t 12 3\nclick t -1 0\nclick t\nscroll t pagedown\nscroll t left\n");
  ASSERT_TRUE(parse.ok()) << parse.error;
  ASSERT_EQ(parse.actions.size(), 5u);
  EXPECT_TRUE(parse.actions[0].hasCell);
  EXPECT_EQ(parse.actions[0].row, 12);
  EXPECT_EQ(parse.actions[0].column, 3);
  EXPECT_EQ(parse.actions[1].row, -1);
  EXPECT_FALSE(parse.actions[2].hasCell);
  EXPECT_EQ(parse.actions[3].kind, ActionKind::kScroll);
  EXPECT_EQ(parse.actions[3].scroll, ScrollName::kPageDown);
  EXPECT_EQ(parse.actions[4].scroll, ScrollName::kLeft);
}

// Names are case-sensitive: Click, Down, enter and Cancel are all refused. Dates need two-digit
// months and days, and month 13 fails. The index 1234567890 is refused although it would fit a
// 32-bit int, so the limit is tighter than the type. A key must be a known name or one character
// after conversion, which is why two e-acutes fail where one passes.
INSTANTIATE_TEST_SUITE_P(
    ActionsFile, BadLines,
    ::testing::Values(BadLine{"press bLoad", "unknown action \"press\""},
                      BadLine{"Click bLoad", "unknown action \"Click\""},
                      BadLine{"click", "click NAME"},
                      BadLine{"click bLoad now", "click NAME"},
                      BadLine{"click t 1", "click NAME [ROW COLUMN]"},
                      BadLine{"click t -2 0", "click NAME [ROW COLUMN]"},
                      BadLine{"click t 0 -1", "click NAME [ROW COLUMN]"},
                      BadLine{"click t 1 2 3", "click NAME [ROW COLUMN]"},
                      BadLine{"click t x 2", "click NAME [ROW COLUMN]"},
                      BadLine{"scroll t", "scroll NAME up|down"},
                      BadLine{"scroll t sideways", "scroll NAME up|down"},
                      BadLine{"scroll t Down", "scroll NAME up|down"},
                      BadLine{"type", "type NAME TEXT"},
                      BadLine{"choose cApps", "choose NAME INDEX"},
                      BadLine{"date tfWhen", "date NAME MM/DD/YYYY"},
                      BadLine{"date tfWhen 2003-12-24", "date NAME MM/DD/YYYY"},
                      BadLine{"date tfWhen 13/01/2003", "date NAME MM/DD/YYYY"},
                      BadLine{"date tfWhen 1/2/2003", "date NAME MM/DD/YYYY"},
                      BadLine{"date tfWhen Cancel", "date NAME MM/DD/YYYY"},
                      BadLine{"choose cApps -1", "choose NAME INDEX"},
                      BadLine{"choose cApps 1x", "choose NAME INDEX"},
                      BadLine{"choose cApps 1234567890", "choose NAME INDEX"},
                      BadLine{"key tf", "unknown key \"\""},
                      BadLine{"key tf enter", "unknown key \"enter\""},
                      BadLine{"key tf ab", "unknown key \"ab\""},
                      BadLine{"key tf \xC3\xA9\xC3\xA9", "unknown key"},
                      BadLine{"key tf \\t", "unknown key"},
                      BadLine{"menu", "menu TEXT"},
                      BadLine{"menu ", "menu TEXT"},
                      BadLine{"screenshot", "screenshot FILE.png"},
                      BadLine{"wait 5", "expected \"wait\""},
                      BadLine{"type tf a\\qb", "unknown escape \\q"},
                      BadLine{"type tf ends\\", "backslash ends the line"},
                      BadLine{"type tf \\x4", "two hex digits"},
                      BadLine{"type tf \\xG0", "two hex digits"},
                      BadLine{"serial", "serial COM1 TEXT"},
                      BadLine{"scan", "scan TEXT"},
                      BadLine{"scan-picture ", "scan-picture FILE"}));

TEST(ActionsFile, EveryQuotedByteReadsBackAsItself) {
  std::string bytes;
  // Appending char by char keeps the zero byte, which building from a C string would cut off.
  for (int byte = 0; byte < 256; ++byte) bytes += static_cast<char>(byte);
  const std::string quoted = QuoteText(bytes);
  ASSERT_EQ(quoted.front(), '"');
  ASSERT_EQ(quoted.back(), '"');
  // Nothing outside printable ASCII is left in the quoted form.
  for (char c : quoted) EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << static_cast<int>(static_cast<unsigned char>(c));
  std::string decoded;
  std::string error;
  // The decoder takes the text without its surrounding quotes, hence the substr. Bytes from 0x80
  // up must come back unchanged, so no code page conversion may happen at this step.
  ASSERT_TRUE(DecodeTextEscapes(quoted.substr(1, quoted.size() - 2), &decoded, &error)) << error;
  EXPECT_EQ(decoded, bytes);
}

TEST(ActionsFile, SkipsBlankAndCommentLinesAndCountsEveryLine) {
  ActionsParse parse = ParseActions("# start\r\n\r\n   \n  # indented comment\nclick a\r\n\n dump\n");
  ASSERT_TRUE(parse.ok()) << parse.error;
  ASSERT_EQ(parse.actions.size(), 2u);
  EXPECT_EQ(parse.actions[0].line, 5);
  EXPECT_EQ(parse.actions[0].target, "a");
  EXPECT_EQ(parse.actions[1].line, 7);
  EXPECT_EQ(parse.actions[1].kind, ActionKind::kDump);
}

TEST(ActionsFile, StopsAtTheFirstBadLineAndKeepsWhatCameBefore) {
  ActionsParse parse = ParseActions("click a\nclick b\nchoose c x\nclick d\nbogus\n");
  EXPECT_EQ(parse.errorLine, 3);
  ASSERT_EQ(parse.actions.size(), 2u);
  EXPECT_EQ(parse.actions[1].target, "b");
}

// A script without actions is valid, including one whose last line has no line break.
TEST(ActionsFile, EmptyFileHasNoActions) {
  for (const char* text : {"", "\n\n", "# only a comment"}) {
    ActionsParse parse = ParseActions(text);
    EXPECT_TRUE(parse.ok()) << text;
    EXPECT_TRUE(parse.actions.empty()) << text;
  }
}

TEST(ActionsFile, QuotesTextWithCEscapes) {
  struct Case {
    std::string text;
    const char* quoted;
  };
  // The explicit length 3 keeps the zero byte inside the string. Quoting works on bytes, so the
  // two UTF-8 bytes of e-acute become two escapes, and hex digits are written in upper case.
  const Case cases[] = {
      {"", "\"\""},
      {"plain & simple", "\"plain & simple\""},
      {"a\r\nb\tc", "\"a\\r\\nb\\tc\""},
      {"say \"hi\" \\o/", "\"say \\\"hi\\\" \\\\o/\""},
      {std::string("\x01\x1f\x7f", 3), "\"\\x01\\x1F\\x7F\""},
      {"caf\xC3\xA9", "\"caf\\xC3\\xA9\""},
      {std::string("a\0b", 3), "\"a\\x00b\""},
  };
  for (const Case& c : cases) EXPECT_EQ(QuoteText(c.text), c.quoted);
}

}  // namespace
}  // namespace tovrel

namespace tovrel {
namespace {

// Two blanks mark a common line, a minus one only in the wanted text and a plus one only in the
// got text, with the minus first when a line changed. With b missing from a, b, c, the c still
// pairs up, so lines are not simply compared by position.
TEST(ExpectReportTest, LineDiffOfWantedAndGot) {
  struct Case {
    const char* name;
    const char* wanted;
    const char* got;
    std::vector<std::string> diff;
  };
  const std::vector<Case> cases = {
      {"equal", "a\nb", "a\nb", {"  \"a\"", "  \"b\""}},
      {"one line changed", "a\nb\nc", "a\nx\nc", {"  \"a\"", "- \"b\"", "+ \"x\"", "  \"c\""}},
      {"a line missing", "a\nb\nc", "a\nc", {"  \"a\"", "- \"b\"", "  \"c\""}},
      {"a line more", "a", "a\nb", {"  \"a\"", "+ \"b\""}},
      {"quotes and tabs escaped", "x\ty", "x\"y", {"- \"x\\ty\"", "+ \"x\\\"y\""}},
  };
  for (const Case& c : cases) EXPECT_EQ(LineDiff(c.wanted, c.got), c.diff) << c.name;
}

TEST(ExpectReportTest, TheScreenAroundWhatWasExpected) {
  const std::vector<std::string> screen = {"title \"T\"", "status \"S\"", "frame f",  "label l1 0 0 1 1 visible=true",
                                           "textfield tfName 0 0 1 1 visible=true text=\"Bo\"",
                                           "button b1 0 0 1 1 visible=true", "button b2 0 0 1 1 visible=true",
                                           "button b3 0 0 1 1 visible=true"};
  // The part before the dot picks the screen line, here the fifth. Two lines on either side are
  // shown with it, so the title, the status and b3 stay out.
  const std::string detail = MismatchDetail(screen, "tfName.text", "Bob", "Bo");
  EXPECT_EQ(detail,
            "  on the screen:\n"
            "    frame f\n"
            "    label l1 0 0 1 1 visible=true\n"
            "  > textfield tfName 0 0 1 1 visible=true text=\"Bo\"\n"
            "    button b1 0 0 1 1 visible=true\n"
            "    button b2 0 0 1 1 visible=true\n"
            "  - wanted \"Bob\"\n"
            "  + got    \"Bo\"\n");
  // The title is the first line; a text of several lines gets its line diff.
  const std::string title = MismatchDetail(screen, "title", "A\nB", "A");
  // Nothing precedes the first line, so the lines shown must start at the match itself.
  EXPECT_NE(title.find("  > title \"T\"\n"), std::string::npos) << title;
  // The diff lines keep their own two-character marks behind four more blanks, which puts six
  // before "A".
  EXPECT_NE(title.find("  line by line:\n      \"A\"\n    - \"B\"\n"), std::string::npos) << title;
  // A name the screen does not show gives no screen lines.
  EXPECT_EQ(MismatchDetail(screen, "box", "x", "").find("on the screen"), std::string::npos);
}

}  // namespace
}  // namespace tovrel
