#include "forms/date_chooser.h"

#include <cstdio>

#include "forms/date_text.h"
#include "forms/forms_state.h"
#include "forms/text_field.h"

namespace tovrel {
std::optional<platform::CalendarDate> DateChooserStart(std::string_view fieldText) {
  if (fieldText.empty()) return std::nullopt;
  return ReadDateText(fieldText, LocaleDateOrder(), Today());
}

std::string FormatChosenDate(const platform::CalendarDate& date) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", date.month, date.day, date.year);
  return text;
}

void OpenDateChooser(platform::WindowHandle fieldWindow) {
  // The dialog is modal: a focus change while it runs never opens a second one.
  if (fieldWindow == nullptr || FormsPart().dateDialogOpen) return;
  FormsPart().dateTarget = fieldWindow;
  platform::DateDialogRequest request;
  request.owner = fieldWindow;
  request.initial = DateChooserStart(platform::Windows().GetWindowText(fieldWindow));
  FormsPart().dateDialogOpen = true;
  platform::DateDialogAnswer answer = platform::RunDateDialog(request);
  FormsPart().dateDialogOpen = false;
  if (answer.result != platform::DateDialogResult::kOk) return;
  // The field, or the whole window system at shut-down, may have gone while the dialog ran.
  platform::WindowSystem& windows = platform::Windows();
  if (!windows.IsWindow(FormsPart().dateTarget)) return;
  windows.SetWindowText(FormsPart().dateTarget, answer.selection ? FormatChosenDate(*answer.selection) : std::string());
}

bool TakeDateFieldFocus(platform::WindowHandle window, platform::FocusArrival arrival) {
  if (!IsDateFieldWindow(window)) return false;
  if (arrival == platform::FocusArrival::kMoved) OpenDateChooser(window);
  return true;
}

platform::WindowHandle GetDateChooserTarget() { return FormsPart().dateTarget; }

}  // namespace tovrel
