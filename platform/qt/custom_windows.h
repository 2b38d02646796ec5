// The reader's own window classes and the standard controls as QWidgets.
//
// Each class paints or behaves as its native counterpart: panels and labels
// black on white, border windows with nested one-pixel rectangles, the status
// strip with its own text or a transient one, text areas that report Enter.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

#include <optional>

#include "platform/window_system.h"

namespace tovrel::platform {

// Flags of the native single-line text drawing: left, vertically centred,
// "&" marking a mnemonic and "&&" a literal "&".
constexpr int kSingleLineTextFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;

// TVRPanel: white container. It also owns the keyboard navigation of every
// control inside it, so Tab walks the outermost panel's tree in window order.
class PanelWindow : public QWidget {
 public:
  explicit PanelWindow(QWidget* parent);

 protected:
  void paintEvent(QPaintEvent*) override;
  bool focusNextPrevChild(bool next) override;
};

// The tab-stop controls below root in window order (creation order, depth first).
std::vector<QWidget*> TabStopChain(QWidget* root);

// TVRBorder: white, with lineWidth nested black rectangles from the edge inward.
class BorderWindow : public QWidget {
 public:
  explicit BorderWindow(QWidget* parent);

 protected:
  void paintEvent(QPaintEvent*) override;
};

// Paints lineWidth nested one-pixel rectangles inside a width x height area.
void PaintLineBorder(QPainter& painter, int width, int height, int lineWidth);

// TVRStatusBar: its window text, or a transient text drawn at once.
class StatusBarWindow : public QWidget {
 public:
  explicit StatusBarWindow(QWidget* parent);
  // Sets the stored text (already "&"-doubled by the caller) and schedules a repaint.
  void SetText(const QString& text);
  QString Text() const { return text_; }
  // Paints text (null: nothing) now; the next ordinary repaint shows Text().
  void DrawAtOnce(std::optional<QString> text);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString text_;
  std::optional<std::optional<QString>> transient_;
};

// STATIC: left-aligned, word-wrapped text, black on white, "&" as mnemonic marker.
class StaticWindow : public QWidget {
 public:
  explicit StaticWindow(QWidget* parent);
  void SetText(const QString& text);
  QString Text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString text_;
};

// Automatic check box: a click anywhere in its window toggles it.
class CheckBoxWindow : public QCheckBox {
 public:
  explicit CheckBoxWindow(QWidget* parent) : QCheckBox(parent) {}

 protected:
  bool hitButton(const QPoint& position) const override { return rect().contains(position); }
};

// Multi-line EDIT: Tab moves the focus; Enter either runs the field's event
// (when it asked for Enter) or is consumed like a dialog key. Its text is
// held in short blocks (text_area_document.h), also what the user pastes.
class TextAreaWindow : public QPlainTextEdit {
 public:
  TextAreaWindow(QWidget* parent, uint32_t style);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;

 private:
  // Backspace or Delete at the join of two blocks of one line; true when handled.
  bool DeleteAcrossBlockJoin(QKeyEvent* event);

  uint32_t style_;
};

}  // namespace tovrel::platform
