// Host replies: how lines are cut and split, what the parameter readers
// give, and what a reply does to a running application, sent from its
// script through sys.ProcessInstructions on both window systems.
#include "runtime/host_instructions.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/runtime/host_app_fixture.h"

namespace tovrel {
namespace {

using testing::Backend;
using testing::HostAppTest;
using Strings = std::vector<std::string>;

// "object code k=value ..." with "-" for an absent object or code.
std::string Describe(const InstructionRecord& record) {
  std::string text = record.object.value_or("-") + " " + record.code.value_or("-");
  for (int k = 0; k < 10; ++k) {
    if (std::optional<std::string_view> value = GetParam(record, k)) {
      text += " " + std::to_string(k) + "=" + std::string(*value);
    }
  }
  return text;
}

struct SplitCase {
  const char* what;
  const char* line;
  const char* record;
};

constexpr SplitCase kSplitCases[] = {
    {"the map's digits number the values", "2|02|tf|DI|first|second", "tf DI 0=first 2=second"},
    {"the map's order is the values' order", "2|20|tf|DI|a|b", "tf DI 0=b 2=a"},
    {"count 0: no map, every parameter absent", "0|tf|DI|x|y", "tf DI"},
    {"a count that is no number is 0", "x|tf|DI|v", "tf DI"},
    {"a negative count has a map", "-1|0|tf|DI|v", "tf DI 0=v"},
    {"an empty value is present", "2|01|tf|DI||b", "tf DI 0= 1=b"},
    {"a final bar adds no empty value", "1|0|tf|DI|", "tf DI"},
    {"a digit at a position without value", "3|012|tf|DI|a", "tf DI 0=a"},
    {"a repeated digit names its first value", "2|00|tf|DI|a|b", "tf DI 0=a"},
    {"fields end before the code", "1|0|tf", "tf -"},
    {"two fields are ignored", "0|tf", "- -"},
    {"two fields and a final bar are ignored", "0|tf|", "- -"},
    {"the fourteenth field keeps its bars", "9|0123456789|o|c|v0|v1|v2|v3|v4|v5|v6|v7|v8|v9|w|x",
     "o c 0=v0 1=v1 2=v2 3=v3 4=v4 5=v5 6=v6 7=v7 8=v8 9=v9|w|x"},
    {"count 0 keeps no more than ten values", "0|o|c|1|2|3|4|5|6|7|8|9|10|11|12", "o c"},
};

TEST(ParseInstruction, SplitsFieldsIntoARecord) {
  for (const SplitCase& c : kSplitCases) {
    EXPECT_EQ(Describe(ParseInstruction(c.line)), c.record) << c.what;
  }
}

// Each line NextInstructionLine gives, in brackets.
std::string Lines(std::string_view text) {
  std::string lines;
  size_t position = 0;
  while (std::optional<std::string> line = NextInstructionLine(text, &position)) lines += "[" + *line + "]";
  return lines;
}

TEST(NextInstructionLine, CutsLinesAtLineFeedsCarriageReturnsAndZeroBytes) {
  using namespace std::string_view_literals;
  struct Case {
    std::string_view what;
    std::string_view text;
    const char* lines;
  } cases[] = {
      {"line feeds before a line are skipped", "a\n\n\nb\n", "[a][b]"},
      {"a CR LF blank line is an empty line", "a\r\n\r\nb\r\n", "[a][][b]"},
      {"a CR ends the text of its line", "a\rjunk|x\nb", "[a][b]"},
      {"byte 0x80 becomes a line feed", "x\x80y\n", "[x\ny]"},
      {"a zero byte ends the text", "a\0b\nc\n"sv, "[a]"},
      {"line feeds only", "\n\n", ""},
      {"the last line needs no line feed", "last", "[last]"},
  };
  for (const Case& c : cases) EXPECT_EQ(Lines(c.text), c.lines) << c.what;
}

TEST(ParameterReaders, ReadNumbersAndYesNoValues) {
  struct Case {
    const char* line;  // parameter 0 is the value, when present
    int integer;
    int integerOr7;
    bool boolean;
    bool booleanOrTrue;
  } cases[] = {
      {"1|0|o|c|12ab", 12, 12, false, false},
      {"1|0|o|c| -3", -3, -3, false, false},
      {"1|0|o|c|yes", 0, 0, true, true},
      {"1|0|o|c|Y", 0, 0, true, true},
      {"1|0|o|c|True", 0, 0, true, true},
      {"1|0|o|c|yess", 0, 0, false, false},
      {"2|01|o|c||x", 0, 0, false, false},  // "" is present: no defaults
      {"0|o|c|5", 0, 7, false, true},       // absent
  };
  for (const Case& c : cases) {
    InstructionRecord record = ParseInstruction(c.line);
    EXPECT_EQ(GetIntParam(record, 0), c.integer) << c.line;
    EXPECT_EQ(GetIntParamOr(record, 0, 7), c.integerOr7) << c.line;
    EXPECT_EQ(GetBoolParam(record, 0), c.boolean) << c.line;
    EXPECT_EQ(GetBoolParamOr(record, 0, true), c.booleanOrTrue) << c.line;
  }
}

class HostReplyTest : public HostAppTest {};

INSTANTIATE_TEST_SUITE_P(Backends, HostReplyTest, ::testing::ValuesIn(testing::Backends()),
                         testing::BackendName);

TEST_P(HostReplyTest, ControlsTakeTheirValuesFromTheirInstructions) {
  RunShop();
  ASSERT_EQ(Eval("cbExpress.IsSelected()"), "true");
  Process(
      "1|0|tfName|DI|Anna\n"
      "0|cbExpress|DI\n"  // count 0: parameter 0 is absent, so unchecked
      "2|01|coProduct|AI|Gizmo|1\n"
      "1|0|coProduct|AI|Last\n"
      "1|0|coProduct|SN|2\n"
      "1|0|pfPin|DI|1234\n"
      "1|0|taNotes|DI|one\x80two\n"
      "1|0|lTotal|DI|99\n"
      "1|0|bSend|DI|Go\n");
  EXPECT_EQ(Eval("tfName.GetText()"), "Anna");
  EXPECT_EQ(Eval("cbExpress.IsSelected()"), "false");
  EXPECT_EQ(Items("coProduct"), "Widget;Gizmo;Gadget;Last;");
  EXPECT_EQ(Eval("coProduct.GetSelectedString()"), "Gadget");
  EXPECT_EQ(Eval("pfPin.GetText()"), "1234");
  std::string notes = Eval("taNotes.GetText()");
  std::erase(notes, '\r');
  EXPECT_EQ(notes, "one\ntwo");
  EXPECT_EQ(Attribute("lTotal", "text"), "Total");
  EXPECT_EQ(Eval("bSend.GetText()"), "Send");
  EXPECT_EQ(Boxes(), Strings{});
}

TEST_P(HostReplyTest, CrLfRepliesStopAtTheFirstBlankLineLfRepliesSkipThem) {
  RunShop();
  Process("1|0|tfName|DI|a\r\n\r\n1|0|pfPin|DI|b\r\n");
  EXPECT_EQ(Eval("tfName.GetText()"), "a");
  EXPECT_EQ(Eval("pfPin.GetText()"), "");
  Process("1|0|tfName|DI|c\n\n\n1|0|pfPin|DI|d\rjunk\n");
  EXPECT_EQ(Eval("tfName.GetText()"), "c");
  EXPECT_EQ(Eval("pfPin.GetText()"), "d");
}

TEST_P(HostReplyTest, LinesThatCannotBeCarriedOutAreSkippedSilently) {
  RunShop();
  Process(
      "junk\n"
      "|||\n"
      "0|nobody|DI|x\n"
      "1|0|tfName|ZZ|x\n"
      "1|0|tfName\n"
      "1|0||DI|x\n"
      "1|0|Util|ZZ|x\n"
      "1|0|Util|invoke|other\n"
      "1|0|lThanks|DI|x\n"
      "1|0|tfName|DI|after\n");
  EXPECT_EQ(Eval("tfName.GetText()"), "after");
  EXPECT_EQ(Attribute("lThanks", "text"), "Thanks");
  EXPECT_EQ(Boxes(), Strings{});
}

TEST_P(HostReplyTest, InvokeIsAUtilInstructionWhateverItAddresses) {
  RunShop();
  SetStatusMessage("stale");
  Process(
      "3|012|tfName|invoke|messageBox|x|Prefix,Shown, too\n"
      "3|012|Util|invoke|warningMessageBox|x|p,Careful\n"
      "3|012|Util|invoke|messageBox|x|no comma\n"
      "3|012|lTotal|invoke|setTitle|x|New title\n"
      "3|012|nobody|invoke|setMessage|x|Saved\n");
  ASSERT_EQ(Boxes(), (Strings{"Box: Shown, too", "Box: Careful"}));
  EXPECT_EQ(platform::RecordedMessages()[0].icon, platform::MessageIcon::kInformation);
  EXPECT_EQ(platform::RecordedMessages()[0].caption, "");
  EXPECT_EQ(platform::RecordedMessages()[1].icon, platform::MessageIcon::kWarning);
  EXPECT_EQ(Attribute("fMain", "title"), "New title");
  EXPECT_EQ(Attribute("fMain", "msg"), "Saved");
  EXPECT_STREQ(GetStoredStatusMessage(), "Saved");
  EXPECT_EQ(Eval("tfName.GetText()"), "old");
}

TEST_P(HostReplyTest, AfterAReplyTheStatusStripShowsTheFramesMessage) {
  RunShop();
  SetStatusMessage("stale");
  Process("1|0|tfName|DI|x\n");
  EXPECT_STREQ(GetStoredStatusMessage(), "Ready");
}

TEST_P(HostReplyTest, UtilInCallsAFunctionOfTheNamedApplication) {
  RunShop();
  Process(
      "2|01|Util|IN|Shop|Called\n"
      "1|0|Util|IN|Shop\n"  // no function named: nothing
      "2|10|Util|IN|Called|Shop\n"
      "2|01|Util|IN|Shop|Missing\n");
  EXPECT_EQ(Boxes(), (Strings{"Box: called 1", "Box: called 2",
                             "Error #5482: Function not found.\nMissing, named by a server's instruction"}));
}

TEST_P(HostReplyTest, AReplyThatKeepsCallingItselfEnds) {
  RunShop();
  Process("2|01|Util|IN|Shop|Again\n");
  EXPECT_GT(std::stoi(Eval("calls")), 1);
  EXPECT_EQ(Eval("tfName.GetText()"), "done");
  EXPECT_EQ(Boxes(), Strings{});
}

TEST_P(HostReplyTest, NullAndUndefinedAreNoReply) {
  RunShop();
  SetStatusMessage("stale");
  Eval("sys.ProcessInstructions(null); sys.ProcessInstructions(undefined)");
  EXPECT_STREQ(GetStoredStatusMessage(), "stale");
}

TEST_P(HostReplyTest, SvShowsAndHidesFrames) {
  if (!OnQt()) GTEST_SKIP() << "frames are shown in a content window";
  RunShop();
  Process("1|0|tfName|DI|kept\n1|0|fDone|SV|yes\n");
  EXPECT_EQ(Boxes(), Strings{});
  EXPECT_EQ(GetCurrentFrame(), Element("fDone"));
  EXPECT_NE(FindComponentWindow(Element("lThanks")), nullptr);
  EXPECT_EQ(FindComponentWindow(Element("tfName")), nullptr);
  EXPECT_EQ(Attribute("tfName", "text"), "kept");  // saved when fMain was hidden
  Process("1|0|fDone|SV|no\n");
  EXPECT_EQ(FindComponentWindow(Element("lThanks")), nullptr);
}

TEST_P(HostReplyTest, WithoutARunningApplicationOnlyUtilInstructionsWork) {
  ProcessInstructions("1|0|tfName|DI|x\n3|012|Util|invoke|messageBox|x|a,b\n");
  EXPECT_EQ(Boxes(), (Strings{"Box: b"}));
}

}  // namespace
}  // namespace tovrel
