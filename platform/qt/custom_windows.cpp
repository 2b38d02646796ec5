#include "platform/qt/custom_windows.h"

#include <QCoreApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QMimeData>
#include <algorithm>
#include <QPainter>

#include "platform/qt/accessibility.h"
#include "platform/qt/qt_window_system.h"
#include "platform/qt/text_area_document.h"

namespace tovrel::platform {
namespace {

const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);

bool IsTabStop(const QWidget* widget) { return widget->property("tovrelTabStop").toBool(); }

void CollectTabStops(QWidget* parent, std::vector<QWidget*>* chain) {
  // children() keeps creation order, which is the window order of the native
  // controls; hidden or disabled controls are skipped as dialog navigation does.
  for (QObject* object : parent->children()) {
    auto* child = qobject_cast<QWidget*>(object);
    if (!child || child->isWindow() || !child->isVisibleTo(parent) || !child->isEnabled()) continue;
    if (!QtWindowSystem::HandleOf(child)) continue;
    if (IsTabStop(child) && child->focusPolicy() != Qt::NoFocus) chain->push_back(child);
    CollectTabStops(child, chain);
  }
}

}  // namespace

PanelWindow::PanelWindow(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::NoFocus); }

void PanelWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), kWhite);
}

std::vector<QWidget*> TabStopChain(QWidget* root) {
  std::vector<QWidget*> chain;
  if (root) CollectTabStops(root, &chain);
  return chain;
}

bool PanelWindow::focusNextPrevChild(bool next) {
  // The dialog is the outermost panel: nested panels are control parents whose
  // controls take part in the same chain.
  QWidget* root = this;
  for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
    if (dynamic_cast<PanelWindow*>(up)) root = up;
  }
  std::vector<QWidget*> chain = TabStopChain(root);
  if (chain.empty()) return false;
  QWidget* focused = window()->focusWidget();
  auto it = std::find(chain.begin(), chain.end(), focused);
  size_t index;
  if (it == chain.end()) {
    index = next ? 0 : chain.size() - 1;
  } else {
    size_t at = static_cast<size_t>(it - chain.begin());
    index = next ? (at + 1) % chain.size() : (at + chain.size() - 1) % chain.size();
  }
  chain[index]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

BorderWindow::BorderWindow(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::NoFocus); }

void PaintLineBorder(QPainter& painter, int width, int height, int lineWidth) {
  painter.setPen(QPen(kBlack, 0));
  painter.setBrush(Qt::NoBrush);
  int left = 0;
  int top = 0;
  int right = width - 1;
  int bottom = height - 1;
  for (int i = 0; i < lineWidth && left <= right && top <= bottom; ++i) {
    const QPoint outline[] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}};
    painter.drawPolyline(outline, 5);
    ++left;
    ++top;
    --right;
    --bottom;
  }
}

void BorderWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), kWhite);
  const auto& lookup = Events().borderLineWidth;
  if (!lookup) return;
  int lineWidth = lookup(QtWindowSystem::HandleOf(this));
  if (lineWidth > 0) PaintLineBorder(painter, width(), height(), lineWidth);
}

StatusBarWindow::StatusBarWindow(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::NoFocus); }

void StatusBarWindow::SetText(const QString& text) {
  const bool changed = text != text_;
  text_ = text;
  update();
  if (changed) AnnounceNameChange(this);
}

void StatusBarWindow::DrawAtOnce(std::optional<QString> text) {
  transient_ = std::move(text);
  // Drawing now paints every window waiting to be painted, the strip among
  // them. Windows shown since the last paint also have a repaint of their own
  // posted, which would paint them all a second time once events run: it is
  // taken in first, so that they are painted here once.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
  repaint();
  // A zoomed device is drawn by the view that shows it, not by its own
  // windows: that view paints now, while the transient text is there.
  if (QGraphicsProxyWidget* proxy = window()->graphicsProxyWidget(); proxy && proxy->scene()) {
    update();
    for (QGraphicsView* view : proxy->scene()->views()) view->viewport()->repaint();
  }
  // A hidden strip paints nothing; the transient text must not wait for it.
  transient_.reset();
}

void StatusBarWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), kWhite);
  std::optional<QString> shown = text_;
  if (transient_) shown = *transient_;
  transient_.reset();
  if (!shown) return;
  if (const QFont* font = QtWindows() ? QtWindows()->GetFont(0) : nullptr) painter.setFont(*font);
  painter.setPen(kBlack);
  painter.drawText(rect().adjusted(2, 0, 0, 0), kSingleLineTextFlags, *shown);
}

StaticWindow::StaticWindow(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::NoFocus); }

void StaticWindow::SetText(const QString& text) {
  const bool changed = text != text_;
  text_ = text;
  update();
  if (changed) AnnounceNameChange(this);
}

void StaticWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), kWhite);
  painter.setFont(font());
  painter.setPen(kBlack);
  painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextShowMnemonic, text_);
}

TextAreaWindow::TextAreaWindow(QWidget* parent, uint32_t style) : QPlainTextEdit(parent), style_(style) {
  setTabChangesFocus(true);
}

void TextAreaWindow::keyPressEvent(QKeyEvent* event) {
  bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (!enter || (event->modifiers() & ~Qt::KeypadModifier)) {
    if (!DeleteAcrossBlockJoin(event)) QPlainTextEdit::keyPressEvent(event);
    return;
  }
  // Without the want-return style the dialog navigation takes Enter itself.
  if (!(style_ & kStyleWantReturn) || isReadOnly()) {
    event->accept();
    return;
  }
  bool consumed = false;
  WindowHandle self = QtWindowSystem::HandleOf(this);
  if (QtWindowSystem* system = QtWindows()) {
    QPointer<TextAreaWindow> alive(this);
    system->RunCallback([&] {
      const WindowEvents& events = Events();
      if (events.onReturnHandled) {
        consumed = events.onReturnHandled(self);
      } else if (events.onReturn) {
        events.onReturn(self);
      }
    });
    if (!alive || !system->IsWindow(self)) return;
  }
  if (consumed) {
    event->accept();
    return;
  }
  // The new line begins a line, whatever block it splits.
  QTextCursor cursor = textCursor();
  InsertAreaText(cursor, QStringLiteral("\n"));
  setTextCursor(cursor);
  ensureCursorVisible();
  event->accept();
}

bool TextAreaWindow::DeleteAcrossBlockJoin(QKeyEvent* event) {
  bool back = event->key() == Qt::Key_Backspace;
  if ((!back && event->key() != Qt::Key_Delete) || event->modifiers() != Qt::NoModifier || isReadOnly()) {
    return false;
  }
  QTextCursor cursor = textCursor();
  if (cursor.hasSelection()) return false;
  // Where a long line was split into blocks, the key takes the character on
  // the other side of the join, not the join itself (which is no character).
  if (back ? !(cursor.atBlockStart() && IsContinuationBlock(cursor.block()))
           : !(cursor.atBlockEnd() && IsContinuationBlock(cursor.block().next()))) {
    return false;
  }
  int position = cursor.position();
  cursor.setPosition(back ? position - 1 : position + 1);
  if (back) {
    cursor.deletePreviousChar();
  } else {
    cursor.deleteChar();
    cursor.setPosition(position);
  }
  setTextCursor(cursor);
  event->accept();
  return true;
}

void TextAreaWindow::insertFromMimeData(const QMimeData* source) {
  if (!source->hasText() || isReadOnly()) {
    QPlainTextEdit::insertFromMimeData(source);
    return;
  }
  QString text = source->text();
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QTextCursor cursor = textCursor();
  InsertAreaText(cursor, text);
  setTextCursor(cursor);
  ensureCursorVisible();
}

}  // namespace tovrel::platform
