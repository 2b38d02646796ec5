// TVRLink: one line of underlined text, blue, red while the left button is
// held on it, with the hand cursor. Releasing the button over the link
// reports a click (WindowEvents::onCommand with kCommandClicked).
//
// The pointer is followed through enter and leave events; the mouse is held
// only during a press, by the toolkit's own implicit grab, never on hover.
#pragma once

#include <QString>
#include <QWidget>

namespace tovrel::platform {

inline constexpr QRgb kLinkColor = qRgb(0, 0, 207);
inline constexpr QRgb kPressedLinkColor = qRgb(255, 0, 0);
// The underlined normal-weight font of the font table.
inline constexpr int kLinkFontNumber = 3;

class LinkWindow : public QWidget {
 public:
  explicit LinkWindow(QWidget* parent);

  // Sets the text ("&" marks a mnemonic, "&&" shows one "&") and repaints.
  void SetText(const QString& text);
  QString Text() const { return text_; }
  // The left button went down on the link and has not come up yet.
  bool Pressed() const { return pressed_; }
  // The pointer is over the link.
  bool Hover() const { return hover_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QString text_;
  bool pressed_ = false;
  bool hover_ = false;
};

}  // namespace tovrel::platform
