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

// Who wrote the text: the reader itself, or an application (its script's
// boxes, a server's instruction boxes, its script errors). Only the reader's
// own texts are safe to keep in the error log.
enum class MessageOrigin { kReader, kApplication, kScriptError };

// What the box is of: the event being handled (or handled last), or the
// shell's own commands, which are no application's event.
enum class MessageSource { kEvent, kShell };

struct MessageRecord {
  std::string text;
  std::string caption;
  MessageIcon icon = MessageIcon::kNone;
  int errorNumber = 0;  // the "Error #" number, 0 for unnumbered boxes
  MessageOrigin origin = MessageOrigin::kReader;
  MessageSource source = MessageSource::kEvent;
};

using MessagePresenter = std::function<void(const MessageRecord&)>;

// Replaces the presenter; an empty one leaves boxes only recorded.
void SetMessagePresenter(MessagePresenter presenter);

// Sees every box before it is shown (the error log); an empty one sees none.
void SetMessageObserver(MessagePresenter observer);

// The presenter and the observer installed now, to be put back after a
// stretch of boxes that nobody is to see (a check run inside the reader).
MessagePresenter GetMessagePresenter();
MessagePresenter GetMessageObserver();
// Forgets the boxes recorded after the first count.
void TruncateRecordedMessages(size_t count);

// Records the box and hands it to the presenter. Returns when the box is closed.
void ShowMessage(std::string_view text, std::string_view caption, MessageIcon icon, int errorNumber = 0,
                 MessageOrigin origin = MessageOrigin::kReader);

// ShowMessage for a box of the shell's own (a reader's text).
void ShowShellMessage(std::string_view text, std::string_view caption, MessageIcon icon);

// Boxes shown since the last ClearRecordedMessages, oldest first.
const std::vector<MessageRecord>& RecordedMessages();
void ClearRecordedMessages();

// "Error #N: message" for numbered boxes, "Box: text" for the others.
std::string FormatMessageRecord(const MessageRecord& record);

}  // namespace tovrel::platform
