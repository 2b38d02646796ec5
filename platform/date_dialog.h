// The seam through which the date chooser's modal dialog is shown.
//
// The core decides what the dialog starts on and what its answer does to the
// field; the presenter shows it: the Qt dialog in a windowed run, the headless
// runner's answers in a headless one. With no presenter every dialog is
// answered with Cancel, so nothing ever waits for a user who is not there.
#pragma once

#include <functional>
#include <optional>

#include "platform/window_system.h"

namespace tovrel::platform {

// A day of the Gregorian calendar; month 1 to 12, day 1 to 31.
struct CalendarDate {
  int year = 0;
  int month = 0;
  int day = 0;
  bool operator==(const CalendarDate&) const = default;
};

struct DateDialogRequest {
  WindowHandle owner = nullptr;         // the date field that opened the dialog
  std::optional<CalendarDate> initial;  // none: the calendar keeps today's date
};

enum class DateDialogResult { kOk, kCancel };

struct DateDialogAnswer {
  DateDialogResult result = DateDialogResult::kCancel;
  // With kOk: the calendar's selection; none when the calendar reports none.
  std::optional<CalendarDate> selection;
};

using DateDialogPresenter = std::function<DateDialogAnswer(const DateDialogRequest&)>;

// Replaces the presenter; an empty one answers every dialog with Cancel.
void SetDateDialogPresenter(DateDialogPresenter presenter);

// The presenter installed now (empty when none is).
DateDialogPresenter GetDateDialogPresenter();

// Shows the modal dialog and returns once it has been closed.
DateDialogAnswer RunDateDialog(const DateDialogRequest& request);

}  // namespace tovrel::platform
