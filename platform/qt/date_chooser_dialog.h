// The "Date Chooser" dialog on Qt: a month calendar with OK and Cancel, laid
// out in dialog units of its 8-point face as in its template, modal over the
// device. Only its two buttons end it: Escape and the title bar's close do
// nothing.
#pragma once

#include <QCalendarWidget>
#include <QDialog>
#include <QPushButton>

#include <optional>

#include "platform/date_dialog.h"

namespace tovrel::platform {

constexpr const char* kDateChooserCaption = "Date Chooser";
constexpr int kDateChooserFontPoints = 8;

// An item of the dialog's template, in dialog units.
struct DialogItem {
  int x, y, width, height;
};
constexpr DialogItem kDateChooserBox{0, 0, 150, 126};
constexpr DialogItem kDateChooserCalendar{8, 8, 133, 90};  // control 1001
constexpr DialogItem kDateChooserOk{7, 105, 50, 14};       // control 1002, the default button
constexpr DialogItem kDateChooserCancel{63, 105, 50, 14};  // control 1003

class DateChooserDialog : public QDialog {
 public:
  // A dialog owned by owner's window, its calendar on initial (else today).
  DateChooserDialog(QWidget* owner, std::optional<CalendarDate> initial);

  QCalendarWidget* Calendar() const { return calendar_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }
  // The calendar's selected day.
  CalendarDate Selection() const;

  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QCalendarWidget* calendar_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

// Installs the presenter that runs DateChooserDialog modally over the field.
void InstallDateChooserDialog();

}  // namespace tovrel::platform
