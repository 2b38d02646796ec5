// The text of a multi-line field held in short blocks.
//
// The toolkit lays out and wraps a text block as a whole, at every edit: a
// block of a megabyte makes each key press take seconds, and wrapping at word
// boundaries a long unbroken run costs time in the square of its length. So a
// line longer than kAreaBlockChars is kept as several blocks; every block but
// the first of a line carries the continuation mark, and the text read back
// joins them again. Where a line is split, after a space when there is one in
// the last half of the block, its display breaks as a wrap would.
#pragma once

#include <QString>
#include <QTextBlock>
#include <QTextCursor>

class QTextDocument;

namespace tovrel::platform {

// Characters a block of a multi-line field holds at most when filled here.
constexpr int kAreaBlockChars = 1024;

// Replaces the whole text ("\n" between lines); undo starts afresh.
void SetAreaText(QTextDocument* document, const QString& text);
// The whole text, lines joined with "\n" (a line separator typed by the user
// counts as a line end), continuation blocks joined without one.
QString AreaText(const QTextDocument* document);
// Inserts text ("\n" between lines) at the cursor, replacing its selection,
// as one undo step; every block the text reaches ends within the limit.
void InsertAreaText(QTextCursor& cursor, const QString& text);
// The document position of a position in AreaText() where a line end counts
// as lineEndLength characters (2 for the native "\r\n"); past the end: the end.
int AreaPosition(const QTextDocument* document, int textPosition, int lineEndLength);
// True when the block continues the line of the block before it.
bool IsContinuationBlock(const QTextBlock& block);

}  // namespace tovrel::platform
