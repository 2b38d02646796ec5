/*
 * Calls the reporting functions and reads back the boxes they leave in the platform's record of
 * messages, where text, caption and icon can be checked one by one. FormatMessageRecord then turns
 * such a record into a single line. The expected counts hold only if a test starts with an empty
 * record.
 */
#include <gtest/gtest.h>

#include "platform/message_box.h"
#include "report/error_report.h"

namespace tovrel {
namespace {

using platform::MessageIcon;

class ErrorReportTest : public ::testing::Test {
 protected:
  const platform::MessageRecord& Only() {
    EXPECT_EQ(platform::RecordedMessages().size(), 1u);
    return platform::RecordedMessages().front();
  }
};

TEST_F(ErrorReportTest, ReportErrorNumbersTheCaption) {
  ReportError(5481, "App not loaded.");
  const auto& box = Only();
  EXPECT_EQ(box.text, "App not loaded.");
  EXPECT_EQ(box.caption, "Error #5481");
  EXPECT_EQ(box.icon, MessageIcon::kError);
  EXPECT_EQ(platform::FormatMessageRecord(box), "Error #5481: App not loaded.");
}

TEST_F(ErrorReportTest, NumberOnlyBoxShowsTheNumberAsText) {
  // The number moves into the text, and the formatted line must not repeat it as caption and text.
  ReportErrorNumber(5080);
  const auto& box = Only();
  EXPECT_EQ(box.text, "Error #5080");
  EXPECT_EQ(platform::FormatMessageRecord(box), "Error #5080");
}

TEST_F(ErrorReportTest, DetailJoinsWithALineFeed) {
  ReportErrorDetail(5792, "HTTP request failed.", "Host not found.");
  EXPECT_EQ(Only().text, "HTTP request failed.\nHost not found.");
}

TEST_F(ErrorReportTest, NullDetailOrMessageFallsBack) {
  ReportErrorDetail(5792, "HTTP request failed.", nullptr);
  // Without a message the detail is dropped too, and the number stands in as the text.
  ReportErrorDetail(5792, nullptr, "ignored");
  const auto& boxes = platform::RecordedMessages();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "HTTP request failed.");
  EXPECT_EQ(boxes[0].caption, "Error #5792");
  EXPECT_EQ(boxes[1].text, "Error #5792");
}

TEST_F(ErrorReportTest, PresenterSeesEveryBoxAndUnnumberedOnesFormatAsBox) {
  std::vector<std::string> seen;
  platform::SetMessagePresenter([&](const platform::MessageRecord& r) { seen.push_back(r.text); });
  platform::ShowMessage("Out of memory", "", MessageIcon::kInformation);
  // The presenter refers to the local seen, so it must be removed before the test returns.
  platform::SetMessagePresenter(nullptr);
  EXPECT_EQ(seen, std::vector<std::string>{"Out of memory"});
  EXPECT_EQ(platform::FormatMessageRecord(Only()), "Box: Out of memory");
}

}  // namespace
}  // namespace tovrel
