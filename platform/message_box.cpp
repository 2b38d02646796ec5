/*
 * Turns a message into a record, keeps it, lets the observer see it and then hands it to the
 * presenter, with all three slots held in the platform state. Both public show functions end in
 * Show, which fixes that order.
 */
#include "platform/message_box.h"

#include <utility>

#include "platform/blocking_wait.h"
#include "platform/platform_state.h"

namespace tovrel::platform {
namespace {

MessagePresenter& Presenter() { return PlatformPart().presenter; }

MessagePresenter& Observer() { return PlatformPart().observer; }

std::vector<MessageRecord>& Recorder() { return PlatformPart().records; }

}  // namespace

void SetMessagePresenter(MessagePresenter presenter) { Presenter() = std::move(presenter); }

void SetMessageObserver(MessagePresenter observer) { Observer() = std::move(observer); }

MessagePresenter GetMessagePresenter() { return Presenter(); }

MessagePresenter GetMessageObserver() { return Observer(); }

namespace {

void Show(const MessageRecord& record) {
  Recorder().push_back(record);
  if (Observer()) Observer()(record);
  if (Presenter()) {
    // Lives until the presenter returns, so the time the box stays open counts as blocked, not as
    // busy script work.
    BlockingWait userReads;
    Presenter()(record);
  }
}

}  // namespace

void ShowMessage(std::string_view text, std::string_view caption, MessageIcon icon, int errorNumber,
                 MessageOrigin origin) {
  Show(MessageRecord{std::string(text), std::string(caption), icon, errorNumber, origin});
}

void ShowShellMessage(std::string_view text, std::string_view caption, MessageIcon icon) {
  Show(MessageRecord{std::string(text), std::string(caption), icon, 0, MessageOrigin::kReader, MessageSource::kShell});
}

const std::vector<MessageRecord>& RecordedMessages() { return Recorder(); }

void ClearRecordedMessages() { Recorder().clear(); }

void TruncateRecordedMessages(size_t count) {
  // The guard makes this shrink only: resize with a larger count would add empty records.
  if (Recorder().size() > count) Recorder().resize(count);
}

std::string FormatMessageRecord(const MessageRecord& record) {
  if (record.errorNumber == 0) return "Box: " + record.text;
  // Number 12 with the text "Not found" gives "Error #12: Not found"; with the text "Error #12" it
  // stays "Error #12".
  std::string line = "Error #" + std::to_string(record.errorNumber);
  // A number-only box carries "Error #N" as its text already.
  if (record.text != line) line += ": " + record.text;
  return line;
}

}  // namespace tovrel::platform
