// The one seam through which the reader shows message boxes.
//
// Core code calls ShowMessage; the shell installs a presenter that shows a
// real box, the headless runner one that prints it. Every box is also kept
// in a recorder so tests and the runner can see what the user would have seen.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrel::platform {

enum class MessageIcon { kNone, kError, kWarning, kInformation };

struct MessageRecord {
  std::string text;
  std::string caption;
  MessageIcon icon = MessageIcon::kNone;
  int errorNumber = 0;  // the "Error #" number, 0 for unnumbered boxes
};

using MessagePresenter = std::function<void(const MessageRecord&)>;

// Replaces the presenter; an empty one leaves boxes only recorded.
void SetMessagePresenter(MessagePresenter presenter);

// Records the box and hands it to the presenter. Returns when the box is closed.
void ShowMessage(std::string_view text, std::string_view caption, MessageIcon icon, int errorNumber = 0);

// Boxes shown since the last ClearRecordedMessages, oldest first.
const std::vector<MessageRecord>& RecordedMessages();
void ClearRecordedMessages();

// "Error #N: message" for numbered boxes, "Box: text" for the others.
std::string FormatMessageRecord(const MessageRecord& record);

}  // namespace tovrel::platform
