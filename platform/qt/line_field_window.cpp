/*
 * Edits one line of text kept in three parts: before_, the line edit's own text and after_, which
 * joined in that order are the whole text. Public positions count from the start of the whole
 * text, so before_.size() is subtracted on the way to the line edit and added on the way back.
 * Place alone changes the split; Select, ReplaceSelection and Settle call it when the cursor or
 * the size requires it. Events go to the line edit and then to Settle, except keys, commits and
 * menu entries that must act on the whole text.
 */
#include "platform/qt/line_field_window.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>

#include <algorithm>
#include <limits>

#include "platform/qt/accessibility.h"

namespace tovrel::platform {
namespace {

// The other end of the line edit's own selection (the cursor when there is none).
qsizetype LineAnchor(const QLineEdit& line) {
  // With characters 3 to 8 selected and the cursor at 3 the anchor is 8; with the cursor at 8 it
  // is 3.
  if (!line.hasSelectedText()) return line.cursorPosition();
  return line.cursorPosition() == line.selectionStart() ? line.selectionEnd() : line.selectionStart();
}

bool AnyOf(const QKeyEvent* event, std::initializer_list<QKeySequence::StandardKey> keys) {
  return std::any_of(keys.begin(), keys.end(), [event](QKeySequence::StandardKey key) { return event->matches(key); });
}

}  // namespace

// The floor of 16 keeps the margin at 4 or more. For a stretch of 4096 the margin is 1024, half of
// what Place puts on each side of a cursor in mid-text, so a freshly placed stretch does not move
// again at once.
LineFieldWindow::LineFieldWindow(QWidget* parent, qsizetype stretchLength)
    : QLineEdit(parent), stretchLength_(std::max<qsizetype>(stretchLength, 16)), stretchMargin_(stretchLength_ / 4) {
  // A native edit control has no limit until one is set; the toolkit's
  // default of 32767 characters would cut what a field stores back.
  setMaxLength(std::numeric_limits<int>::max());
}

QString LineFieldWindow::Text() const {
  if (!Stretched()) return text();
  QString whole;
  whole.reserve(Length());
  whole += before_;
  whole += text();
  whole += after_;
  return whole;
}

void LineFieldWindow::SetText(const QString& text) { Place(text, text.size(), text.size()); }

qsizetype LineFieldWindow::Anchor() const {
  return FarAnchorHolds() ? *farAnchor_ : before_.size() + LineAnchor(*this);
}

// A click handled by the line edit can leave farAnchor_ set but stale; this check notices, and
// Anchor then falls back to the line edit's own anchor.
bool LineFieldWindow::FarAnchorHolds() const {
  if (!farAnchor_ || !hasSelectedText()) return false;
  // The line edit's part of the selection must still end at the stretch's edge on the anchor's side.
  return LineAnchor(*this) == (*farAnchor_ < before_.size() ? 0 : text().size());
}

void LineFieldWindow::Select(qsizetype anchor, qsizetype cursor) {
  const qsizetype length = Length();
  anchor = std::clamp<qsizetype>(anchor, 0, length);
  cursor = std::clamp<qsizetype>(cursor, 0, length);
  const qsizetype start = before_.size();
  const qsizetype end = start + text().size();
  const bool inside = anchor >= start && anchor <= end && cursor >= start && cursor <= end;
  // Only an edge with text beyond it counts. With a stretch of 7952 to 12048 in 100000 characters
  // and a margin of 1024, a cursor below 8976 or above 11024 moves the stretch.
  const bool nearEdge =
      (start > 0 && cursor - start < stretchMargin_) || (end < length && end - cursor < stretchMargin_);
  if (!inside || nearEdge) {
    Place(Text(), anchor, cursor);
    return;
  }
  farAnchor_.reset();
  if (anchor == cursor) {
    setCursorPosition(static_cast<int>(cursor - start));
  } else {
    // A negative length selects backwards and leaves the cursor at the lower end: anchor 8 and
    // cursor 3 give start 8, length -5.
    setSelection(static_cast<int>(anchor - start), static_cast<int>(cursor - anchor));
  }
}

void LineFieldWindow::ReplaceSelection(const QString& insert) {
  // The limit counts the shown text plus the insertion, without deducting the selection: 8192
  // characters for a stretch of 4096. Beyond it, or with a far anchor, the whole text is rebuilt
  // through Place, whose setText clears the undo history.
  if (!FarAnchorHolds() && text().size() + insert.size() <= 2 * stretchLength_) {
    // Within the stretch the line edit does it, and can undo it.
    QLineEdit::insert(insert);
    Settle();
    return;
  }
  const qsizetype anchor = Anchor();
  const qsizetype cursor = Cursor();
  const qsizetype from = std::min(anchor, cursor);
  QString whole = Text();
  whole.replace(from, std::max(anchor, cursor) - from, insert);
  Place(whole, from + insert.size(), from + insert.size());
}

void LineFieldWindow::CopySelection() {
  if (echoMode() != QLineEdit::Normal) return;
  const qsizetype anchor = Anchor();
  const qsizetype cursor = Cursor();
  if (anchor == cursor) return;
  const qsizetype from = std::min(anchor, cursor);
  QGuiApplication::clipboard()->setText(Text().mid(from, std::max(anchor, cursor) - from));
}

void LineFieldWindow::Place(const QString& whole, qsizetype anchor, qsizetype cursor) {
  const qsizetype length = whole.size();
  anchor = std::clamp<qsizetype>(anchor, 0, length);
  cursor = std::clamp<qsizetype>(cursor, 0, length);
  qsizetype start = 0;
  qsizetype end = length;
  if (length > stretchLength_) {
    // Centres the stretch on the cursor, shifted where the text ends: in 100000 characters, cursor
    // 10000 gives 7952 to 12048, and cursor 100000 gives 95904 to 100000.
    start = std::clamp<qsizetype>(cursor - stretchLength_ / 2, 0, length - stretchLength_);
    end = start + stretchLength_;
    // A character of two halves stays on one side.
    if (start > 0 && whole[start].isLowSurrogate()) --start;
    if (end < length && whole[end].isLowSurrogate()) ++end;
  }
  // Read before the parts below change, since Text() joins them.
  const QString old = AccessibilityListened() ? Text() : QString();
  placing_ = true;
  // Both outer parts are set before setText, so a slot that calls Text() on the change signal gets
  // the new whole text; placing_ tells it that only the stretch was exchanged.
  before_ = whole.first(start);
  after_ = whole.sliced(end);
  QLineEdit::setText(whole.sliced(start, end - start));
  farAnchor_.reset();
  // The line edit's selection then stops at the edge and farAnchor_ keeps the true end. Selecting
  // all of 100000 characters shows 0 to 4096 selected in the line edit, with farAnchor_ at 0.
  if (anchor < start || anchor > end) farAnchor_ = anchor;
  const qsizetype lineAnchor = std::clamp(anchor, start, end) - start;
  const qsizetype lineCursor = cursor - start;
  if (lineAnchor == lineCursor) {
    setCursorPosition(static_cast<int>(lineCursor));
  } else {
    setSelection(static_cast<int>(lineAnchor), static_cast<int>(lineCursor - lineAnchor));
  }
  placing_ = false;
  // A screen reader hears of the whole text, not of the stretch.
  if (AccessibilityListened()) AnnounceWholeTextChange(this, old, whole, cursor);
}

void LineFieldWindow::Settle() {
  // A stale anchor must go now, or a later selection that happens to end at the same edge would
  // bring it back.
  if (farAnchor_ && !FarAnchorHolds()) farAnchor_.reset();
  const qsizetype shown = text().size();
  // A short text may grow to twice the stretch length before it is split, so typing around the
  // limit does not split and rejoin it at each key.
  if (!Stretched() && shown <= 2 * stretchLength_) return;
  const qsizetype cursor = cursorPosition();
  const bool nearStart = !before_.isEmpty() && cursor < stretchMargin_;
  const bool nearEnd = !after_.isEmpty() && shown - cursor < stretchMargin_;
  const bool outgrown = shown > 2 * stretchLength_;
  // Once deletions make the whole text short enough, Place hands all of it back to the line edit
  // and leaves before_ and after_ empty.
  const bool fits = Length() <= stretchLength_;
  if (nearStart || nearEnd || outgrown || fits) Place(Text(), Anchor(), Cursor());
}

bool LineFieldWindow::HandleWholeTextKey(QKeyEvent* event) {
  const bool far = FarAnchorHolds();
  if (event->matches(QKeySequence::Paste) && !isReadOnly()) {
    // Even into a short text: the pasted text may be long.
    ReplaceSelection(QGuiApplication::clipboard()->text());
    return true;
  }
  if (!Stretched()) return false;
  if (event->matches(QKeySequence::SelectAll)) {
    SelectAll();
    return true;
  }
  if (AnyOf(event,
            {QKeySequence::MoveToStartOfLine, QKeySequence::MoveToStartOfBlock, QKeySequence::MoveToStartOfDocument})) {
    Select(0, 0);
    return true;
  }
  if (AnyOf(event,
            {QKeySequence::MoveToEndOfLine, QKeySequence::MoveToEndOfBlock, QKeySequence::MoveToEndOfDocument})) {
    Select(Length(), Length());
    return true;
  }
  // Anchor() is passed on unchanged, so a selection whose far end is outside the stretch is
  // extended from its true end.
  if (AnyOf(event,
            {QKeySequence::SelectStartOfLine, QKeySequence::SelectStartOfBlock, QKeySequence::SelectStartOfDocument})) {
    Select(Anchor(), 0);
    return true;
  }
  if (AnyOf(event,
            {QKeySequence::SelectEndOfLine, QKeySequence::SelectEndOfBlock, QKeySequence::SelectEndOfDocument})) {
    Select(Anchor(), Length());
    return true;
  }
  if (!far) return false;
  // The selection reaches beyond the stretch: what acts on it acts on all of it.
  const qsizetype from = std::min(Anchor(), Cursor());
  const qsizetype to = std::max(Anchor(), Cursor());
  if (event->matches(QKeySequence::Copy)) {
    CopySelection();
    return true;
  }
  // Without Shift, an arrow key collapses the selection to its lower or upper end, which may lie
  // outside the stretch.
  if (event->matches(QKeySequence::MoveToPreviousChar)) {
    Select(from, from);
    return true;
  }
  if (event->matches(QKeySequence::MoveToNextChar)) {
    Select(to, to);
    return true;
  }
  // The keys below change the text; in a read-only field they go to the line edit instead.
  if (isReadOnly()) return false;
  if (event->matches(QKeySequence::Cut)) {
    // A password field's cut deletes without copying, as the line edit's.
    CopySelection();
    ReplaceSelection(QString());
    return true;
  }
  if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
    ReplaceSelection(QString());
    return true;
  }
  const QString typed = event->text();
  // Control and Meta combinations are left to the line edit as commands, even when they carry
  // text.
  if (!typed.isEmpty() && typed.front().isPrint() && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
    ReplaceSelection(typed);
    return true;
  }
  return false;
}

void LineFieldWindow::keyPressEvent(QKeyEvent* event) {
  if (HandleWholeTextKey(event)) {
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
  Settle();
}

void LineFieldWindow::inputMethodEvent(QInputMethodEvent* event) {
  // Only a commit without remaining preedit text replaces a far selection here; a composition
  // still in progress belongs to the line edit.
  if (FarAnchorHolds() && !isReadOnly() && !event->commitString().isEmpty() && event->preeditString().isEmpty()) {
    ReplaceSelection(event->commitString());
    event->accept();
    return;
  }
  QLineEdit::inputMethodEvent(event);
  Settle();
}

// The stretch is not moved while a drag is under way, only once the button is up and the line edit
// has its final selection.
void LineFieldWindow::mouseReleaseEvent(QMouseEvent* event) {
  QLineEdit::mouseReleaseEvent(event);
  Settle();
}

void LineFieldWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  QLineEdit::mouseDoubleClickEvent(event);
  Settle();
}

void LineFieldWindow::dropEvent(QDropEvent* event) {
  QLineEdit::dropEvent(event);
  Settle();
}

// popup returns at once and the menu deletes itself on closing, so the entries capture only this,
// never locals. Their enabled states are those of the moment the menu opens.
void LineFieldWindow::contextMenuEvent(QContextMenuEvent* event) {
  // The toolkit's standard entries, built here because its own act on the
  // line edit's stretch only. The object names let tests find them.
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  auto add = [&](const char* name, const QString& label, QKeySequence::StandardKey key, bool enabled, auto slot) {
    QString text = label;
    if (key != QKeySequence::UnknownKey)
      text += QLatin1Char('\t') + QKeySequence(key).toString(QKeySequence::NativeText);
    QAction* action = menu->addAction(text, this, slot);
    action->setObjectName(QString::fromLatin1(name));
    action->setEnabled(enabled);
  };
  const bool editable = !isReadOnly();
  const bool selected = Anchor() != Cursor();
  const bool shows = echoMode() == QLineEdit::Normal;
  if (editable) {
    // Undo and redo run in the line edit and may leave the cursor near an edge or change the
    // length, hence the Settle after each.
    add("edit-undo", QLineEdit::tr("&Undo"), QKeySequence::Undo, isUndoAvailable(), [this] {
      undo();
      Settle();
    });
    add("edit-redo", QLineEdit::tr("&Redo"), QKeySequence::Redo, isRedoAvailable(), [this] {
      redo();
      Settle();
    });
    menu->addSeparator();
    add("edit-cut", QLineEdit::tr("Cu&t"), QKeySequence::Cut, selected && shows, [this] {
      CopySelection();
      ReplaceSelection(QString());
    });
  }
  add("edit-copy", QLineEdit::tr("&Copy"), QKeySequence::Copy, selected && shows, [this] { CopySelection(); });
  if (editable) {
    const bool clip = !QGuiApplication::clipboard()->text().isEmpty();
    add("edit-paste", QLineEdit::tr("&Paste"), QKeySequence::Paste, clip,
        [this] { ReplaceSelection(QGuiApplication::clipboard()->text()); });
    add("edit-delete", QLineEdit::tr("Delete"), QKeySequence::UnknownKey, selected,
        [this] { ReplaceSelection(QString()); });
  }
  menu->addSeparator();
  // The ends are compared in either order, as a selection made backwards has its anchor at
  // Length() and its cursor at 0.
  const bool all = std::min(Anchor(), Cursor()) == 0 && std::max(Anchor(), Cursor()) == Length();
  add("select-all", QLineEdit::tr("Select All"), QKeySequence::SelectAll, Length() > 0 && !all,
      [this] { SelectAll(); });
  menu->popup(event->globalPos());
}

}  // namespace tovrel::platform
