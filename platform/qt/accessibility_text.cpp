// One-line fields and text areas as editable texts: named by their label,
// their whole text read and edited in terms of the text itself (a one-line
// field's line edit holds only a stretch of a long text; a text area holds
// a long line as several blocks), a password field's characters masked.
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

#include "platform/qt/accessibility.h"
#include "platform/qt/accessibility_internal.h"
#include "platform/qt/custom_windows.h"
#include "platform/qt/line_field_window.h"
#include "platform/qt/text_area_document.h"

namespace tovrel::platform {
namespace {

// The position in the area's text of a document position.
int AreaTextPosition(const QTextDocument* document, int position) {
  // characterCount() includes the separator that ends the last block, so the last position a
  // cursor can have is one less. Positions outside the document move to the nearest end.
  position = std::clamp(position, 0, std::max(0, document->characterCount() - 1));
  const QTextBlock target = document->findBlock(position);
  int count = 0;
  // Counts the text before the target block. If the line "abcdef" is held as "abcd" and "ef",
  // followed by the line "g", then "g" is at document position 8: 4 for the first block, 2 plus a
  // line end for the second, which gives 7, its place in "abcdef\ng".
  for (QTextBlock block = document->begin(); block.isValid() && block != target; block = block.next()) {
    // A block's length includes its separator, which is text only where a line really ends; the
    // next line adds it back in that case.
    count += block.length() - 1;
    if (!IsContinuationBlock(block.next())) ++count;  // the line end
  }
  return count + (position - target.position());
}

int DocumentPosition(const QTextDocument* document, int position) {
  return AreaPosition(document, std::max(0, position), 1);
}

// What both kinds share: the name from the label, the value, the states and
// the text reached by offsets into Shown().
// Text boundaries of our own: the toolkit's default division loops for ever
// on some texts (a word at offset 0 of a path without spaces).
bool IsWordCharacter(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

bool StartsItem(const QString& text, qsizetype p, QAccessible::TextBoundaryType boundary) {
  // Both ends of the text bound an item of any kind, which is what makes the walks in ItemAround()
  // stop. It also keeps the reads of p and p - 1 below within the text.
  if (p <= 0 || p >= text.size()) return true;
  switch (boundary) {
    case QAccessible::CharBoundary:
      // The two halves of a surrogate pair stay together, so a character outside the basic plane
      // is one item of two offsets.
      return !text[p].isLowSurrogate();
    case QAccessible::WordBoundary:
      // Only the start of a word counts, so the spaces or signs after a word belong to its item:
      // "one two" divides into "one " and "two".
      return IsWordCharacter(text[p]) && !IsWordCharacter(text[p - 1]);
    case QAccessible::SentenceBoundary: {
      if (text[p].isSpace() || !text[p - 1].isSpace()) return false;
      // Steps back over the spaces to the last character before them. In "Hi. Bob" the B at 4 has
      // a space at 3 and a full stop at 2, so a sentence starts at 4 and the one before it is "Hi.
      // ".
      qsizetype q = p - 1;
      while (q > 0 && text[q].isSpace()) --q;
      return text[q] == QLatin1Char('.') || text[q] == QLatin1Char('!') || text[q] == QLatin1Char('?') ||
             text[q] == QLatin1Char('\n');
    }
    case QAccessible::LineBoundary:
    case QAccessible::ParagraphBoundary:
      // A line keeps its own line break: "ab\ncd" divides into "ab\n" and "cd".
      return text[p - 1] == QLatin1Char('\n');
    case QAccessible::NoBoundary:
      // No position inside the text starts an item, so the item is the whole text.
      return false;
  }
  return true;
}

// The item of the boundary's kind that holds offset (0 <= offset < size).
void ItemAround(const QString& text, qsizetype offset, QAccessible::TextBoundaryType boundary, int* start, int* end) {
  // Walks back to the item's start. Offset 5 in "one two", by words, goes back to 4, and the walk
  // forward ends at 7, giving "two".
  qsizetype p = offset;
  while (p > 0 && !StartsItem(text, p, boundary)) --p;
  // Starting one past offset means the item holds at least the character at offset, even when
  // offset itself starts an item.
  qsizetype q = offset + 1;
  while (q < text.size() && !StartsItem(text, q, boundary)) ++q;
  *start = static_cast<int>(p);
  *end = static_cast<int>(q);
}

// The answer when there is no item: an empty range at the end of the text.
QString Nothing(const QString& text, int* start, int* end) {
  *start = static_cast<int>(text.size());
  *end = *start;
  return QString();
}

class FieldAccessible : public QAccessibleWidget,
                        public QAccessibleTextInterface,
                        public QAccessibleEditableTextInterface {
 public:
  explicit FieldAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::EditableText) {}

  void* interface_cast(QAccessible::InterfaceType t) override {
    // The caller gets a void pointer and turns it back into the interface it asked for. With
    // several base classes these lie at different addresses, so the cast to the exact base must
    // come first.
    if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    // A read-only field does not offer the editing interface at all, so a screen reader sees it as
    // text to read.
    if (t == QAccessible::EditableTextInterface && !ReadOnly()) {
      return static_cast<QAccessibleEditableTextInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(t);
  }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return LabelledName(widget());
    if (t == QAccessible::Value) return Shown();
    return QAccessibleWidget::text(t);
  }

  Relations relations(QAccessible::Relation match) const override {
    return WithNamingLabel(widget(), match, QAccessibleWidget::relations(match));
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.editable = !ReadOnly();
    s.readOnly = ReadOnly();
    s.selectableText = true;
    return s;
  }

  QString text(int start, int end) const override {
    const QString shown = Shown();
    start = std::clamp(start, 0, static_cast<int>(shown.size()));
    // A negative end means the end of the text, and an end before start gives an empty text: of
    // "hello", (1, -1) is "ello" and (3, 1) is empty.
    end = end < 0 ? static_cast<int>(shown.size()) : std::clamp(end, start, static_cast<int>(shown.size()));
    return shown.mid(start, end - start);
  }
  int characterCount() const override { return static_cast<int>(Shown().size()); }
  int selectionCount() const override {
    int start = 0;
    int end = 0;
    Selection(&start, &end);
    return start == end ? 0 : 1;
  }
  void selection(int index, int* start, int* end) const override {
    *start = 0;
    *end = 0;
    // There is one selection at most, so any other index gets the empty range set above.
    if (index == 0) Selection(start, end);
  }
  // With room for one selection, adding one replaces the one there.
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int index) override {
    // Putting the cursor where it already is drops the selection and moves nothing.
    if (index == 0) setCursorPosition(cursorPosition());
  }
  void scrollToSubstring(int, int end) override { setCursorPosition(end); }
  // The whole text is reported as one run without attributes, so a reader need not ask again for
  // later offsets.
  QString attributes(int, int* start, int* end) const override {
    *start = 0;
    *end = characterCount();
    return QString();
  }

  // Lines end at line breaks (a one-line field is one line); past the end
  // there is nothing.
  QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* start, int* end) const override {
    // The text is taken once, so the range found and the characters returned come from the same
    // text.
    const QString shown = Shown();
    if (offset >= shown.size()) return Nothing(shown, start, end);
    ItemAround(shown, std::max(0, offset), boundary, start, end);
    return shown.mid(*start, *end - *start);
  }
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                           int* end) const override {
    const QString shown = Shown();
    if (shown.isEmpty()) return Nothing(shown, start, end);
    // ItemAround() needs an offset inside the text, so one at or past the end is first taken as
    // the last character.
    ItemAround(shown, std::clamp(offset, 0, static_cast<int>(shown.size()) - 1), boundary, start, end);
    // At or past the end, the item before is the last item itself. For "one two" by words at
    // offset 7, start becomes 7 and the search from 6 finds "two"; at offset 5, start is 4 and the
    // search from 3 finds "one ".
    if (offset >= shown.size()) *start = static_cast<int>(shown.size());
    // The item at offset is the first, so nothing is before it: an empty range at 0, not at the
    // end as Nothing() gives.
    if (*start == 0) {
      *end = 0;
      return QString();
    }
    ItemAround(shown, *start - 1, boundary, start, end);
    return shown.mid(*start, *end - *start);
  }
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* start, int* end) const override {
    const QString shown = Shown();
    if (offset >= shown.size()) return Nothing(shown, start, end);
    ItemAround(shown, std::max(0, offset), boundary, start, end);
    // The item at offset is the last one. Otherwise its end is the next item's first character: in
    // "one two" by words, offset 1 gives the item 0 to 4, and the search from 4 finds "two".
    if (*end >= shown.size()) return Nothing(shown, start, end);
    ItemAround(shown, *end, boundary, start, end);
    return shown.mid(*start, *end - *start);
  }

  // Deleting and inserting both go through replaceText(), an insertion as the replacement of an
  // empty range, so each kind of field has one place that edits.
  void deleteText(int start, int end) override { replaceText(start, end, QString()); }
  void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }

 protected:
  // The whole text as the field shows it (a password's mask).
  virtual QString Shown() const = 0;
  virtual bool ReadOnly() const = 0;
  // The selection's ends, start first; both the cursor without one.
  virtual void Selection(int* start, int* end) const = 0;
};

class LineFieldAccessible : public FieldAccessible {
 public:
  explicit LineFieldAccessible(LineFieldWindow* field) : FieldAccessible(field) {}

  QAccessible::State state() const override {
    QAccessible::State s = FieldAccessible::state();
    // Any echo mode but the normal one counts as a password field, in step with Shown(), which
    // gives the real text in normal mode alone.
    s.passwordEdit = Field()->echoMode() != QLineEdit::Normal;
    return s;
  }

  int cursorPosition() const override { return static_cast<int>(Field()->Cursor()); }
  void setCursorPosition(int position) override { Field()->Select(position, position); }
  void setSelection(int index, int start, int end) override {
    if (index == 0) Field()->Select(start, end);
  }

  QRect characterRect(int offset) const override {
    LineFieldWindow* field = Field();
    // From an offset in the whole text to one in the stretch the line edit holds: with a stretch
    // from 1000, offset 1012 is local 12. Offsets outside the stretch have no rectangle; the one
    // just after its last character has a rectangle of no width.
    const qsizetype local = offset - field->StretchStart();
    // The text as drawn, so that a password is measured by its masks and not by its characters.
    const QString shown = field->displayText();
    if (local < 0 || local > shown.size()) return QRect();
    // Measured from the cursor, the one place whose rectangle the line edit tells.
    const QRect caret = field->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const qsizetype cursor = field->cursorPosition();
    const QFontMetrics metrics(field->font());
    int x = caret.x();
    // With the cursor at 5, local 8 lies to its right by the width of characters 5 to 7, and local
    // 2 to its left by the width of characters 2 to 4.
    if (local >= cursor) {
      x += metrics.horizontalAdvance(shown.mid(cursor, local - cursor));
    } else {
      x -= metrics.horizontalAdvance(shown.mid(local, cursor - local));
    }
    const QRect box(x, caret.y(), metrics.horizontalAdvance(shown.mid(local, 1)), caret.height());
    return QRect(field->mapToGlobal(box.topLeft()), box.size());
  }
  int offsetAtPoint(const QPoint& point) const override {
    LineFieldWindow* field = Field();
    const QPoint local = field->mapFromGlobal(point);
    if (!field->rect().contains(local)) return -1;
    // The line edit answers within its stretch; adding the start makes it an offset in the whole
    // text, the reverse of characterRect().
    return static_cast<int>(field->StretchStart() + field->cursorPositionAt(local));
  }

  void replaceText(int start, int end, const QString& text) override {
    // Checked again here because the field may have turned read-only after the editing interface
    // was handed out.
    if (ReadOnly()) return;
    // The range must be selected first, since the replacement acts on the selection.
    Field()->Select(start, end);
    Field()->ReplaceSelection(text);
  }

 protected:
  QString Shown() const override {
    LineFieldWindow* field = Field();
    if (field->echoMode() == QLineEdit::Normal) return field->Text();
    // This mode shows nothing while typing, so not even the length is told.
    if (field->echoMode() == QLineEdit::NoEcho) return QString();
    const QChar mask(field->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, field));
    // One mask for each character of the whole text, so offsets, the cursor and the selection mean
    // the same as in the text itself.
    return QString(field->Length(), mask);
  }
  bool ReadOnly() const override { return Field()->isReadOnly(); }
  void Selection(int* start, int* end) const override {
    // The anchor is after the cursor when the selection was made backwards, so the two are put in
    // order.
    const qsizetype anchor = Field()->Anchor();
    const qsizetype cursor = Field()->Cursor();
    *start = static_cast<int>(std::min(anchor, cursor));
    *end = static_cast<int>(std::max(anchor, cursor));
  }

 private:
  LineFieldWindow* Field() const { return static_cast<LineFieldWindow*>(widget()); }
};

class TextAreaAccessible : public FieldAccessible {
 public:
  explicit TextAreaAccessible(TextAreaWindow* area) : FieldAccessible(area) {}

  QAccessible::State state() const override {
    QAccessible::State s = FieldAccessible::state();
    s.multiLine = true;
    return s;
  }

  int cursorPosition() const override { return AreaTextPosition(Area()->document(), Area()->textCursor().position()); }
  void setCursorPosition(int position) override { setSelection(0, position, position); }
  void setSelection(int index, int start, int end) override {
    if (index != 0) return;
    // textCursor() returns a copy; the area changes only when setTextCursor() takes it back. Start
    // becomes the anchor and end the cursor, so a start after end makes a backward selection.
    QTextCursor cursor = Area()->textCursor();
    cursor.setPosition(DocumentPosition(Area()->document(), start));
    cursor.setPosition(DocumentPosition(Area()->document(), end), QTextCursor::KeepAnchor);
    Area()->setTextCursor(cursor);
  }

  QRect characterRect(int offset) const override {
    TextAreaWindow* area = Area();
    // A separate cursor, so that asking for a rectangle leaves the user's cursor and selection
    // alone.
    QTextCursor cursor(area->document());
    cursor.setPosition(DocumentPosition(area->document(), offset));
    const QRect caret = area->cursorRect(cursor);
    const QChar next = area->document()->characterAt(cursor.position());
    // A character that Qt calls unprintable gets no width, which leaves the caret's place and
    // height.
    const int width = QFontMetrics(area->font()).horizontalAdvance(next.isPrint() ? QString(next) : QString());
    return QRect(area->viewport()->mapToGlobal(caret.topLeft()), QSize(width, caret.height()));
  }
  int offsetAtPoint(const QPoint& point) const override {
    TextAreaWindow* area = Area();
    const QPoint local = area->viewport()->mapFromGlobal(point);
    // Tested against the viewport, so a point on the frame or a scroll bar is no text.
    if (!area->viewport()->rect().contains(local)) return -1;
    return AreaTextPosition(area->document(), area->cursorForPosition(local).position());
  }

  void replaceText(int start, int end, const QString& text) override {
    if (ReadOnly()) return;
    TextAreaWindow* area = Area();
    // Both ends are converted before anything is changed, since the edit moves the document
    // positions after it. The cursor that made the edit then becomes the area's own.
    QTextCursor cursor(area->document());
    cursor.setPosition(DocumentPosition(area->document(), start));
    cursor.setPosition(DocumentPosition(area->document(), end), QTextCursor::KeepAnchor);
    InsertAreaText(cursor, text);
    area->setTextCursor(cursor);
  }

 protected:
  QString Shown() const override { return AreaText(Area()->document()); }
  bool ReadOnly() const override { return Area()->isReadOnly(); }
  void Selection(int* start, int* end) const override {
    const QTextCursor cursor = Area()->textCursor();
    *start = AreaTextPosition(Area()->document(), cursor.selectionStart());
    *end = AreaTextPosition(Area()->document(), cursor.selectionEnd());
  }

 private:
  TextAreaWindow* Area() const { return static_cast<TextAreaWindow*>(widget()); }
};

// Qt's documents end a block with a paragraph separator and break a line inside one with a line
// separator; readers are given '\n' for both. Each is one character for one, so lengths stay the
// same.
QString AsLines(QString text) {
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  text.replace(QChar::LineSeparator, QLatin1Char('\n'));
  return text;
}

}  // namespace

QAccessibleInterface* MakeTextAccessible(QWidget* widget) {
  // A null widget matches neither cast and gives null as well.
  if (auto* field = dynamic_cast<LineFieldWindow*>(widget)) return new LineFieldAccessible(field);
  if (auto* area = dynamic_cast<TextAreaWindow*>(widget)) return new TextAreaAccessible(area);
  return nullptr;
}

// The new events live on the stack, so forward must be done with its event when it returns. The
// caller's event is not altered.
void ForwardAreaEvent(TextAreaWindow* area, QAccessibleEvent* event, void (*forward)(QAccessibleEvent*)) {
  QAccessibleInterface* iface = event->accessibleInterface();
  // Without an interface there is nothing to attach the new event to, and the report is dropped.
  if (!iface) return;
  const QTextDocument* document = area->document();
  auto at = [document](int position) { return AreaTextPosition(document, position); };
  switch (event->type()) {
    case QAccessible::TextInserted: {
      auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
      QAccessibleTextInsertEvent out(iface, at(e->changePosition()), AsLines(e->textInserted()));
      return forward(&out);
    }
    case QAccessible::TextRemoved: {
      auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
      QAccessibleTextRemoveEvent out(iface, at(e->changePosition()), AsLines(e->textRemoved()));
      return forward(&out);
    }
    case QAccessible::TextUpdated: {
      auto* e = static_cast<QAccessibleTextUpdateEvent*>(event);
      // Qt's constructor takes the old text before the new one.
      QAccessibleTextUpdateEvent out(iface, at(e->changePosition()), AsLines(e->textRemoved()),
                                     AsLines(e->textInserted()));
      return forward(&out);
    }
    case QAccessible::TextCaretMoved: {
      auto* e = static_cast<QAccessibleTextCursorEvent*>(event);
      QAccessibleTextCursorEvent out(iface, at(e->cursorPosition()));
      return forward(&out);
    }
    case QAccessible::TextSelectionChanged: {
      auto* e = static_cast<QAccessibleTextSelectionEvent*>(event);
      QAccessibleTextSelectionEvent out(iface, at(e->selectionStart()), at(e->selectionEnd()));
      // Set separately because the constructor assumes the cursor is at the selection's end, while
      // in a backward selection it is at the start.
      out.setCursorPosition(at(e->cursorPosition()));
      return forward(&out);
    }
    default:
      // Events of other kinds go on unchanged, with no offsets turned.
      return forward(event);
  }
}

}  // namespace tovrel::platform
