// The status strip's stored message without a window system: what is kept
// for drawing, and that transient texts leave it alone.
#include <gtest/gtest.h>

#include <string>

#include "platform/window_system.h"
#include "widgets/status_strip.h"

namespace tovrel {
namespace {

TEST(StatusMessageTest, StoredTextIsPreparedForDrawing) {
  const std::string longText(200, 'x');
  const std::string almostFull = std::string(126, 'y') + "&";
  const std::string fitsTwice = std::string(125, 'z') + "&";
  struct Case {
    const char* name;
    const char* text;
    std::string stored;
  };
  const Case cases[] = {
      {"ampersand doubled", "Save & quit", "Save && quit"},
      {"every ampersand", "&a&&", "&&a&&&&"},
      {"cut to 127", longText.c_str(), std::string(127, 'x')},
      {"final ampersand without room stays single", almostFull.c_str(), almostFull},
      {"final ampersand with room is doubled", fitsTwice.c_str(), fitsTwice + "&"},
      {"empty", "", ""},
      {"none clears", nullptr, ""},
  };
  for (const Case& c : cases) {
    SetStatusMessage("previous");
    SetStatusMessage(c.text);
    EXPECT_EQ(GetStoredStatusMessage(), c.stored) << c.name;
  }
  // Transient texts never touch the stored message.
  SetStatusMessage("kept");
  DrawStatusText("Processing event...");
  EXPECT_STREQ(GetStoredStatusMessage(), "kept");
}

}  // namespace
}  // namespace tovrel
