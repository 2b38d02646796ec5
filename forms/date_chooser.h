// The date chooser: a date field (fieldType 3) that receives the keyboard
// focus opens a modal dialog with a month calendar on the date the field
// holds; OK writes the chosen date into the field's window as
// "MM/DD/YYYY", Cancel leaves the field as it was. The date reaches the
// field's `text` attribute when the frame is left, as every typed text does.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/date_dialog.h"
#include "platform/window_system.h"

namespace tovrel {

// Runs the dialog for the field's window and returns once it has been closed;
// nothing for a null window.
void OpenDateChooser(platform::WindowHandle fieldWindow);

// What the text-field window does when it receives the focus: a date field
// keeps the focus message (true; it never shows a caret) and opens the
// chooser when the focus moved to it, not when it comes back as the dialog
// closes. Other fields pass the message on (false).
bool TakeDateFieldFocus(platform::WindowHandle window, platform::FocusArrival arrival);

// The window of the date field that opened the last dialog.
platform::WindowHandle GetDateChooserTarget();

// The date the dialog starts on for a field's text; none: today's date.
std::optional<platform::CalendarDate> DateChooserStart(std::string_view fieldText);

// "%02d/%02d/%04d" of month, day and year.
std::string FormatChosenDate(const platform::CalendarDate& date);

}  // namespace tovrel
