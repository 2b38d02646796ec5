#include "platform/qt/text_area_document.h"

#include <QTextBlock>
#include <QTextDocument>

#include <vector>

namespace tovrel::platform {
namespace {

constexpr int kContinuationProperty = QTextFormat::UserProperty + 0x7e1;

// The length of the next piece of a line that must be split: up to and
// including the last space in the second half of room, else room (never
// between the halves of a surrogate pair).
qsizetype PieceLength(QStringView rest, qsizetype room) {
  for (qsizetype i = room - 1; i >= room / 2; --i) {
    if (rest[i] == QLatin1Char(' ')) return i + 1;
  }
  if (room > 1 && rest[room - 1].isHighSurrogate()) return room - 1;
  return room;
}

QTextBlockFormat LineFormat(QTextBlockFormat format) {
  format.clearProperty(kContinuationProperty);
  return format;
}

// Splits a block longer than the limit into continuation blocks, from its end
// backwards so that the offsets still to be split keep their places.
void SplitLongBlock(QTextCursor& splitter, const QTextBlock& block) {
  const QString text = block.text();
  if (text.size() <= kAreaBlockChars) return;
  std::vector<qsizetype> splits;
  for (qsizetype at = 0; text.size() - at > kAreaBlockChars;) {
    at += PieceLength(QStringView(text).sliced(at), kAreaBlockChars);
    splits.push_back(at);
  }
  QTextBlockFormat continuation = block.blockFormat();
  continuation.setProperty(kContinuationProperty, true);
  const int start = block.position();
  for (auto it = splits.rbegin(); it != splits.rend(); ++it) {
    splitter.setPosition(start + static_cast<int>(*it));
    splitter.insertBlock(continuation);
  }
}

}  // namespace

bool IsContinuationBlock(const QTextBlock& block) {
  return block.isValid() && block.blockFormat().boolProperty(kContinuationProperty);
}

void InsertAreaText(QTextCursor& cursor, const QString& text) {
  cursor.beginEditBlock();
  cursor.removeSelectedText();
  const QTextBlockFormat line = LineFormat(cursor.blockFormat());
  const int firstBlock = cursor.blockNumber();
  QStringView rest(text);
  for (bool more = true; more;) {
    qsizetype end = rest.indexOf(QLatin1Char('\n'));
    more = end >= 0;
    cursor.insertText((more ? rest.first(end) : rest).toString());
    if (more) {
      cursor.insertBlock(line);
      rest = rest.sliced(end + 1);
    }
  }
  // Every block the text reached, also one that was long before.
  QTextCursor splitter(cursor.document());
  for (int number = cursor.blockNumber(); number >= firstBlock; --number) {
    SplitLongBlock(splitter, cursor.document()->findBlockByNumber(number));
  }
  cursor.endEditBlock();
}

void SetAreaText(QTextDocument* document, const QString& text) {
  document->setUndoRedoEnabled(false);
  document->clear();
  QTextCursor cursor(document);
  cursor.setBlockFormat(LineFormat(cursor.blockFormat()));
  InsertAreaText(cursor, text);
  document->setUndoRedoEnabled(true);
}

QString AreaText(const QTextDocument* document) {
  QString text;
  text.reserve(document->characterCount());
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    if (block != document->begin() && !IsContinuationBlock(block)) text += QLatin1Char('\n');
    text += block.text();
  }
  text.replace(QChar::LineSeparator, QLatin1Char('\n'));
  return text;
}

int AreaPosition(const QTextDocument* document, int textPosition, int lineEndLength) {
  int left = textPosition;
  QTextBlock block = document->begin();
  for (; block.isValid(); block = block.next()) {
    if (block != document->begin() && !IsContinuationBlock(block)) {
      // Inside a line end: its start, the end of the block before.
      if (left < lineEndLength) return block.position() - 1;
      left -= lineEndLength;
    }
    const QString text = block.text();
    for (int i = 0; i < text.size(); ++i) {
      if (left <= 0) return block.position() + i;
      left -= text[i] == QChar::LineSeparator ? lineEndLength : 1;
    }
    // At a join the position is the next block's first character.
    if (left <= 0 && !IsContinuationBlock(block.next())) return block.position() + static_cast<int>(text.size());
  }
  return document->characterCount() - 1;
}

}  // namespace tovrel::platform
