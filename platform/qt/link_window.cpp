/*
 * Draws a line of text as a link and turns a left press and release on it into a command event.
 * The mouse handlers keep pressed_ and hover_; paintEvent picks the colour from pressed_ alone, so
 * the link stays red when the pointer is dragged off it.
 */
#include "platform/qt/link_window.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include "platform/qt/accessibility.h"
#include "platform/qt/qt_window_system.h"

namespace tovrel::platform {

LinkWindow::LinkWindow(QWidget* parent) : QWidget(parent) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
}

void LinkWindow::SetText(const QString& text) {
  const bool changed = text != text_;
  text_ = text;
  update();
  // Setting the same text again repaints but announces nothing to assistive tools.
  if (changed) AnnounceNameChange(this);
}

void LinkWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  if (text_.isEmpty()) return;
  if (const QFont* font = QtWindows() ? QtWindows()->GetFont(kLinkFontNumber) : nullptr) painter.setFont(*font);
  painter.setPen(QColor(pressed_ ? kPressedLinkColor : kLinkColor));
  // One line from the top-left corner, "&" as the mnemonic marker.
  painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextShowMnemonic, text_);
}

void LinkWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pressed_ = true;
  hover_ = true;
  update();
}

// Qt delivers the second press of a quick pair as a double click; without this, pressed_ would
// stay false and the second release would report no click.
void LinkWindow::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void LinkWindow::mouseMoveEvent(QMouseEvent* event) {
  // Moves arrive only while the button is held (no mouse tracking).
  hover_ = rect().contains(event->position().toPoint());
}

void LinkWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressed_) return QWidget::mouseReleaseEvent(event);
  pressed_ = false;
  hover_ = rect().contains(event->position().toPoint());
  update();
  // Releasing outside the link cancels the click.
  if (!hover_) return;
  QtWindowSystem* system = QtWindows();
  WindowHandle self = QtWindowSystem::HandleOf(this);
  if (!system || !self) return;
  // The task may destroy this window (another frame shown); touch nothing after it.
  system->RunCallback([self] {
    if (Events().onCommand) Events().onCommand(self, kCommandClicked);
  });
}

void LinkWindow::enterEvent(QEnterEvent*) { hover_ = true; }

void LinkWindow::leaveEvent(QEvent*) { hover_ = false; }

}  // namespace tovrel::platform
