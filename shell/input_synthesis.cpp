/*
 * Turns a single action on a control into what a user's mouse, keyboard or focus change would set
 * off in its Qt widget. WidgetOf resolves the control's window to that widget, and events are sent
 * synchronously, so the application's handlers have run before a call returns. Those handlers may
 * replace the frame, which is why the window or target is looked up again between press and
 * release. Where an action can be refused, the reason goes into the failure argument, which stays
 * untouched on success. The date action and the date chooser's presenter share one pending answer
 * held in the shell state.
 */
#include "shell/input_synthesis.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>

#include "forms/date_text.h"
#include "forms/text_field.h"
#include "platform/date_dialog.h"
#include "platform/message_box.h"
#include "platform/qt/date_chooser_dialog.h"
#include "platform/qt/qt_window_system.h"
#include "shell/headless_runner.h"
#include "shell/shell_state.h"
#include "table/grid_data.h"
#include "table/grid_window.h"

namespace tovrel {
namespace {

// The answer a `date` action gives the dialog its focus opens.
std::optional<platform::DateDialogAnswer>& PendingDateAnswer() { return ShellPart().pendingDateAnswer; }

// Named keys return from the switch with fixed codes; only kCharacter falls through to the code
// that works from the action's text.
QKeyEvent MakeKeyEvent(QEvent::Type type, const Action& action) {
  switch (action.key) {
    case KeyName::kEnter: return QKeyEvent(type, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    case KeyName::kTab: return QKeyEvent(type, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    case KeyName::kShiftTab: return QKeyEvent(type, Qt::Key_Backtab, Qt::ShiftModifier);
    case KeyName::kEscape: return QKeyEvent(type, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
    case KeyName::kCharacter: break;
  }
  QString text = platform::FromCoreText(action.text);
  // Qt names letter keys by their capital; other keys by their code point.
  int key = text.isEmpty() ? 0 : static_cast<int>(text.toUpper().toUcs4().value(0));
  // The key is the capital while the text keeps its case: "a" gives key 65 with text "a", and "A"
  // gives the same key with text "A", without a Shift modifier. Empty text gives key 0.
  return QKeyEvent(type, key, Qt::NoModifier, text);
}

}  // namespace

void InstallHeadlessDateChooser() {
  platform::SetDateDialogPresenter([](const platform::DateDialogRequest&) {
    std::optional<platform::DateDialogAnswer>& pending = PendingDateAnswer();
    if (pending) {
      platform::DateDialogAnswer answer = *pending;
      // The answer is used up here, so a second chooser opened later gets Cancel and a recorded
      // box instead of the same date again.
      pending.reset();
      return answer;
    }
    platform::ShowMessage(platform::kDateChooserCaption, platform::kDateChooserCaption, platform::MessageIcon::kNone);
    // A default answer is also what Date leaves pending for the cancel word.
    return platform::DateDialogAnswer{};
  });
}

namespace headless {

void Click(const Control& control) {
  QWidget* widget = WidgetOf(control.window);
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    // The press gives the button the focus, as a mouse press does.
    if (button->focusPolicy() & Qt::ClickFocus) button->setFocus(Qt::MouseFocusReason);
    // click() runs the button's own press, release and clicked signals, and does nothing on a
    // disabled button.
    button->click();
    return;
  }
  // Other windows (hyperlinks, text fields) see the mouse itself, pressed and
  // released at their centre; the press gives the focus as a user's does.
  QPointer<QWidget> pressed(widget);
  if (widget->focusPolicy() & Qt::ClickFocus) widget->setFocus(Qt::MouseFocusReason);
  if (!pressed || !WidgetOf(control.window)) return;  // what the focus opened replaced the frame
  // Widget coordinates: a widget 81 wide and 20 high is hit at (40.5, 10).
  QPointF centre(widget->width() / 2.0, widget->height() / 2.0);
  QPointF global = widget->mapToGlobal(centre);
  QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  if (!WidgetOf(control.window)) return;  // the press replaced the frame
  // The last button argument is what is still held after the event, hence the left button for the
  // press and none for the release.
  QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &release);
}

// Clicks a cell the table currently shows; a negative row means the column's heading. Nothing is
// scrolled into view, so a cell outside the visible part is a failure.
void ClickCell(const Control& control, const Action& action,
                                        std::optional<Failure>* failure) {
  const GridData* record = control.kind == ElementKind::kTable ? TableRecord(control) : nullptr;
  if (record == nullptr) {
    *failure = Failure{control.name + " is a " + control.tag + ", it has no cells"};
    return;
  }
  std::optional<platform::Rect> cell =
      GridCellRect(*record, action.row, static_cast<uint32_t>(action.column));
  if (!cell) {
    *failure = Failure{control.name + " does not show " +
                       (action.row < 0 ? "the heading of column " + std::to_string(action.column)
                                       : "row " + std::to_string(action.row) + " column " + std::to_string(action.column))};
    return;
  }
  // Pressed and released at the cell's centre, as a user clicks it.
  QWidget* widget = WidgetOf(control.window);
  QPointF centre(cell->x + cell->width / 2, cell->y + cell->height / 2);
  QPointF global = widget->mapToGlobal(centre);
  QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  // The press may have run a handler that replaced the frame; the release then has no window to go
  // to.
  if (!WidgetOf(control.window)) return;
  QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &release);
}

void Scroll(const Control& control, ScrollName scroll, std::optional<Failure>* failure) {
  struct Request {
    ScrollName scroll;
    Qt::Orientation orientation;
    QAbstractSlider::SliderAction action;
  };
  // One row for each scroll name. A name without a row would match nothing below and end without a
  // failure, so a new name needs its row here.
  static constexpr Request kRequests[] = {
      {ScrollName::kUp, Qt::Vertical, QAbstractSlider::SliderSingleStepSub},
      {ScrollName::kDown, Qt::Vertical, QAbstractSlider::SliderSingleStepAdd},
      {ScrollName::kPageUp, Qt::Vertical, QAbstractSlider::SliderPageStepSub},
      {ScrollName::kPageDown, Qt::Vertical, QAbstractSlider::SliderPageStepAdd},
      {ScrollName::kTop, Qt::Vertical, QAbstractSlider::SliderToMinimum},
      {ScrollName::kBottom, Qt::Vertical, QAbstractSlider::SliderToMaximum},
      {ScrollName::kLeft, Qt::Horizontal, QAbstractSlider::SliderSingleStepSub},
      {ScrollName::kRight, Qt::Horizontal, QAbstractSlider::SliderSingleStepAdd},
  };
  for (const Request& request : kRequests) {
    if (request.scroll != scroll) continue;
    // The window's own bar: the request goes through its scroll handling.
    for (QScrollBar* bar : WidgetOf(control.window)->findChildren<QScrollBar*>(Qt::FindDirectChildrenOnly)) {
      if (bar->orientation() == request.orientation) {
        // A bar already at its limit stays where it is, and the action still succeeds.
        bar->triggerAction(request.action);
        return;
      }
    }
    *failure = Failure{control.name + " has no " +
                       (request.orientation == Qt::Vertical ? "vertical" : "horizontal") + " scroll bar"};
  }
}

// Replaces the whole content instead of adding to it. A read-only field matches neither branch and
// ends in the failure at the bottom.
void Type(const Control& control, const std::string& text, std::optional<Failure>* failure) {
  QWidget* widget = WidgetOf(control.window);
  if (auto* line = qobject_cast<QLineEdit*>(widget); line && !line->isReadOnly()) {
    if (text.find('\n') != std::string::npos) {
      *failure = Failure{control.name + " holds one line; the text has a line break"};
      return;
    }
    line->setFocus(Qt::MouseFocusReason);
    // Through the window system: the line edit itself may hold only part of a long text.
    platform::WindowSystem& windows = platform::Windows();
    // The range 0 to -1 selects the whole text, so the replacement leaves nothing of the old
    // content.
    windows.EditSetSelection(control.window, 0, -1);
    windows.EditReplaceSelection(control.window, text);
    return;
  }
  if (auto* area = qobject_cast<QPlainTextEdit*>(widget); area && !area->isReadOnly()) {
    area->setFocus(Qt::MouseFocusReason);
    // Inserting over the full selection is an edit, as typing is; setPlainText would also discard
    // the undo history.
    area->selectAll();
    area->insertPlainText(platform::FromCoreText(text));
    return;
  }
  *failure = Failure{control.name + " is a " + control.tag + ", a user cannot type into it"};
}

void Key(const Control& control, const Action& action) {
  QWidget* widget = WidgetOf(control.window);
  widget->setFocus(Qt::OtherFocusReason);
  // The key goes where the focus landed (a compound control may pass it on).
  QWidget* focused = QApplication::focusWidget();
  // With no active window the application has no focus widget; the window still remembers which
  // child would have it.
  if (!focused) focused = widget->window()->focusWidget();
  if (!focused) focused = widget;
  // The press may delete the widget, for instance when Enter closes its frame; the guarded pointer
  // then turns null and no release is sent.
  QPointer<QWidget> target(focused);
  QKeyEvent press = MakeKeyEvent(QEvent::KeyPress, action);
  QApplication::sendEvent(target, &press);
  if (!target) return;
  QKeyEvent release = MakeKeyEvent(QEvent::KeyRelease, action);
  QApplication::sendEvent(target, &release);
}

void Choose(const Control& control, int index, std::optional<Failure>* failure) {
  auto* combo = qobject_cast<QComboBox*>(WidgetOf(control.window));
  if (!combo) {
    *failure = Failure{control.name + " is a " + control.tag + ", not a combo box"};
    return;
  }
  // Items count from 0: with 3 items, index 2 is the last and 3 fails.
  if (index >= combo->count()) {
    *failure = Failure{control.name + " has " + std::to_string(combo->count()) + " items, no item " +
                       std::to_string(index)};
    return;
  }
  // What the drop-down list does when the user picks an item.
  combo->setCurrentIndex(index);
  // setCurrentIndex does not emit activated, which Qt keeps for a user's choice, so it is emitted
  // here, even if the item was already current.
  emit combo->activated(index);
}

void Date(const Control& control, const std::string& answer,
                                   std::optional<Failure>* failure) {
  if (!IsDateFieldWindow(control.window)) {
    *failure = Failure{control.name + " is a " + control.tag + " without fieldType 3, not a date field"};
    return;
  }
  platform::DateDialogAnswer reply;
  if (answer != kDateCancelWord) {
    // The parts are cut at fixed positions: "03/15/2024" gives 2024, 3 and 15. The text must
    // already have this shape, as stoi throws on a part that does not start with a number.
    platform::CalendarDate date{std::stoi(answer.substr(6, 4)), std::stoi(answer.substr(0, 2)),
                                std::stoi(answer.substr(3, 2))};
    if (!IsValidDate(date)) {
      *failure = Failure{answer + " is not a day of the calendar"};
      return;
    }
    reply.result = platform::DateDialogResult::kOk;
    reply.selection = date;
  }
  // The focus moves to the field from elsewhere, as a user tabbing into it;
  // a field that has it already gives it up first.
  QWidget* widget = WidgetOf(control.window);
  // setFocus on a widget that already has the focus sends no focus event, so the chooser would not
  // open.
  if (widget->hasFocus()) widget->clearFocus();
  if (!widget->window()->isActiveWindow()) widget->window()->activateWindow();
  // Must be set before the focus moves, because the presenter reads it while setFocus is still
  // running.
  PendingDateAnswer() = reply;
  widget->setFocus(Qt::TabFocusReason);
  // An answer still pending means the presenter was not called. It is dropped so that it cannot
  // answer a chooser opened by a later action.
  if (PendingDateAnswer()) {
    PendingDateAnswer().reset();
    *failure = Failure{"the date chooser of " + control.name + " did not open"};
  }
}

}  // namespace headless
}  // namespace tovrel
