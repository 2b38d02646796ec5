// Multi-line fields hold long lines in short blocks, invisibly to the text.
#include "platform/qt/text_area_document.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <memory>
#include <string>

#include "platform/qt/custom_windows.h"
#include "platform/qt/qt_window_system.h"
#include "tests/platform/qt_app.h"

namespace tovrel::platform {
namespace {

// A line of n characters: letters, with a space every `word` characters
// when word is not 0.
std::string Line(size_t n, size_t word) {
  // The letter follows the index, not the count of letters, so a space uses up a letter too:
  // Line(8, 4) gives "abc efg ". A character lost or doubled at a join therefore shifts what
  // follows and shows up in a comparison.
  std::string line;
  for (size_t i = 0; i < n; ++i) line += (word != 0 && i % word == word - 1) ? ' ' : static_cast<char>('a' + i % 26);
  return line;
}

class TextAreaTest : public ::testing::Test {
 protected:
  // Runs before SetUp, because Qt needs its application object before the first QWidget is made.
  TextAreaTest() { tovrel::testing::TestApp(); }
  void SetUp() override {
    system_ = std::make_unique<QtWindowSystem>(DesktopAccess::kRecordOnly);
    top_ = std::make_unique<QWidget>();
    top_->resize(240, 280);
    CreateParams params;
    params.windowClass = WindowClass::kEdit;
    params.parent = system_->Adopt(top_.get());
    params.style = kStyleVisible | kStyleMultiline | kStyleWantReturn | kStyleBorder | kStyleTabStop;
    params.bounds = {0, 0, 200, 80};
    area_ = system_->CreateWindow(params);
    top_->show();
  }
  void TearDown() override {
    // The top window goes while the window system that adopted it still exists.
    top_.reset();
    system_.reset();
  }
  TextAreaWindow* Widget() { return dynamic_cast<TextAreaWindow*>(system_->WidgetOf(area_)); }
  QTextDocument* Document() { return Widget()->document(); }
  // Every block within the limit, and where a split could fall after a space
  // in the block's second half, it does.
  void ExpectShortBlocks() {
    for (QTextBlock block = Document()->begin(); block.isValid(); block = block.next()) {
      EXPECT_LE(block.text().size(), kAreaBlockChars) << block.blockNumber();
      QTextBlock next = block.next();
      // Only a block followed by a continuation was cut by the limit; the last block of a line
      // ends wherever the line does, so its final character proves nothing.
      if (IsContinuationBlock(next) && block.text().indexOf(QLatin1Char(' '), kAreaBlockChars / 2) >= 0) {
        EXPECT_TRUE(block.text().endsWith(QLatin1Char(' '))) << block.blockNumber();
      }
    }
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(Widget(), key, modifiers);
  }

  std::unique_ptr<QtWindowSystem> system_;
  std::unique_ptr<QWidget> top_;
  WindowHandle area_ = nullptr;
};

TEST_F(TextAreaTest, TextsComeBackAsTheyWereSetWhateverTheirLines) {
  const std::string unbroken = Line(5000, 0);
  const std::string words = Line(5000, 7);
  // The Latin-1 literal is written in two pieces after \xA0 because a hex escape takes in every
  // hex digit that follows, and "b" is one.
  const struct {
    const char* label;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"short lines", "ab\r\n\r\ncd\r\n"},
      {"one unbroken line", unbroken},
      {"one line of words", words},
      {"long lines between short ones", "top\r\n" + unbroken + "\r\n" + words + "\r\nend"},
      {"exactly one block", Line(kAreaBlockChars, 0)},
      {"one past a block", Line(kAreaBlockChars + 1, 0)},
      {"spaces only", std::string(3000, ' ')},
      {"no-break space and other Latin-1", "a\xA0" "b \xFF\xE9" + Line(2000, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    system_->SetWindowText(area_, c.text);
    EXPECT_EQ(system_->GetWindowText(area_), c.text);
    ExpectShortBlocks();
    EXPECT_EQ(Widget()->textCursor().position(), 0);
  }
  // A megabyte in one line is some thousand blocks of one line.
  system_->SetWindowText(area_, Line(1 << 20, 0));
  // With at most kAreaBlockChars characters in a block, the division gives the fewest blocks that
  // can hold the line.
  EXPECT_GE(Document()->blockCount(), (1 << 20) / kAreaBlockChars);
  EXPECT_EQ(system_->GetWindowText(area_).size(), size_t{1} << 20);
}

// Compares two ways of counting. In the text a line end takes two places and a join none; in the
// document each takes one. With "ab\r\n" in front, text offset 4 is document position 3, and every
// join passed after that adds one to the document position.
TEST_F(TextAreaTest, PositionsCountLineEndsAsTwoAndBlockJoinsAsNothing) {
  const std::string text = "ab\r\n" + Line(2500, 5) + "\r\n\r\n" + Line(1500, 0) + "\r\nz";
  system_->SetWindowText(area_, text);
  // The text has five lines, so more than six blocks means at least two joins to count across.
  ASSERT_GT(Document()->blockCount(), 6);
  for (size_t p = 0; p < text.size(); ++p) {
    if (text[p] == '\n') continue;  // the second half of a line end
    int position = AreaPosition(Document(), static_cast<int>(p), 2);
    QChar shown = Document()->characterAt(position);
    if (text[p] == '\r') {
      ASSERT_EQ(shown, QChar::ParagraphSeparator) << p;
      // The block after a real line end must start a line of its own; a continuation here would
      // mean the position had landed on a join.
      ASSERT_FALSE(IsContinuationBlock(Document()->findBlock(position + 1))) << p;
    } else {
      // At a join one text offset fits both the end of a block and the start of the next. Only the
      // start passes, since the end would show a paragraph separator instead of the letter.
      ASSERT_EQ(shown, QLatin1Char(text[p])) << p;
    }
  }
  // An offset past the end is held to the last caret position. characterCount() includes the final
  // separator, hence the minus one.
  EXPECT_EQ(AreaPosition(Document(), static_cast<int>(text.size()) + 10, 2), Document()->characterCount() - 1);

  // Through the window system: select across a join and replace.
  system_->SetWindowText(area_, Line(3000, 0));
  // These offsets test a join only as long as a block boundary falls between them; they have to
  // move if kAreaBlockChars does.
  system_->EditSetSelection(area_, 1020, 1030);
  EXPECT_EQ(Widget()->textCursor().selectedText().size(), 10 + 1);  // ten characters and the join
  system_->EditReplaceSelection(area_, "X\r\nY");
  std::string expected = Line(3000, 0);
  expected.replace(1020, 10, "X\r\nY");
  EXPECT_EQ(system_->GetWindowText(area_), expected);
}

TEST_F(TextAreaTest, EditingAtAJoinChangesTheTextAsItWouldInOneBlock) {
  // Without spaces the line is cut at the full limit, giving two full blocks and one of 100
  // characters.
  const std::string line = Line(2 * kAreaBlockChars + 100, 0);
  QTextBlock second = QTextBlock();
  auto reset = [&] {
    system_->SetWindowText(area_, line);
    second = Document()->begin().next();
    ASSERT_TRUE(IsContinuationBlock(second));
  };
  auto at = [&](int position) {
    // textCursor() returns a copy, so the caret moves only once the changed cursor is set back.
    QTextCursor cursor = Widget()->textCursor();
    cursor.setPosition(position);
    Widget()->setTextCursor(cursor);
  };
  // Document position join is the end of the first block and join + 1 the start of the second, yet
  // both stand for text offset join. Backspace must thus remove the character at join - 1 and
  // Delete the one at join, not merely the block break, and Enter on either side must give the
  // same single line end.
  const int join = kAreaBlockChars;  // characters before the second block
  struct Case {
    const char* label;
    int documentPosition;  // of the caret
    Qt::Key key;
    std::string expected;
  };
  std::string backspaced = line;
  backspaced.erase(join - 1, 1);
  std::string deleted = line;
  deleted.erase(join, 1);
  std::string broken = line;
  broken.insert(join, "\r\n");
  const Case cases[] = {
      {"Backspace at the start of a continuation", join + 1, Qt::Key_Backspace, backspaced},
      {"Delete at the end of the block before", join, Qt::Key_Delete, deleted},
      {"Enter at the join", join + 1, Qt::Key_Return, broken},
      {"Enter at the end of the block before", join, Qt::Key_Return, broken},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    reset();
    at(c.documentPosition);
    Key(c.key);
    EXPECT_EQ(system_->GetWindowText(area_), c.expected);
    // A single undo has to bring back the whole line, so splitting or joining blocks after an edit
    // may not leave an undo step of its own.
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(system_->GetWindowText(area_), line);
    Key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(system_->GetWindowText(area_), c.expected);
  }

  // Typing a line end and more inside a continuation block.
  reset();
  // One join lies before the caret, so document position join + 11 is text offset join + 10, where
  // the expected text is changed below.
  at(join + 11);
  QTest::keyClicks(Widget(), "x");
  Key(Qt::Key_Return);
  QTest::keyClicks(Widget(), "y");
  std::string typed = line;
  typed.insert(join + 10, "x\r\ny");
  EXPECT_EQ(system_->GetWindowText(area_), typed);
}

TEST_F(TextAreaTest, PastedLongLinesArriveInShortBlocks) {
  const std::string pasted = Line(5000, 0) + "\r\n" + Line(3000, 9);
  system_->SetWindowText(area_, "ab");
  // An empty selection puts the caret between the two letters, so the first pasted line grows by
  // "a" and the last by "b".
  system_->EditSetSelection(area_, 1, 1);
  QGuiApplication::clipboard()->setText(FromCoreText(pasted));
  Widget()->paste();
  EXPECT_EQ(system_->GetWindowText(area_), "a" + pasted + "b");
  ExpectShortBlocks();
  // One undo must take back the paste together with the splitting of its lines.
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(system_->GetWindowText(area_), "ab");
}

}  // namespace
}  // namespace tovrel::platform
