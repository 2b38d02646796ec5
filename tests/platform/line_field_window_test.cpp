// One-line fields with long texts: the line edit holds a stretch of the text,
// and what is read back is always the whole text, whatever the user did.
#include "platform/qt/line_field_window.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/platform/qt_app.h"

namespace tovrel::platform {
namespace {

// Letters in no short period, so a shift by any small count shows.
QString Letters(qsizetype length) {
  // Filled by a linear congruential generator with a fixed seed, so each run and each call of one
  // length gives the same text. The state wraps at 32 bits by unsigned arithmetic. Letters come
  // from bits 16 and up because the low bits of such a generator repeat after very few steps.
  QString text(length, Qt::Uninitialized);
  uint32_t state = 12345;
  for (qsizetype i = 0; i < length; ++i) {
    state = state * 1103515245u + 12345u;
    text[i] = QChar('a' + static_cast<int>((state >> 16) % 26));
  }
  return text;
}

// Make puts this on the clipboard, so a test can tell "nothing was copied" from "something was
// copied".
const QString kUntouched = QStringLiteral("<clipboard untouched>");

// Holds one field at a time inside its own top-level widget. The application object is made in the
// constructor, since Qt allows no widget before it.
class LineFieldTest : public ::testing::Test {
 protected:
  LineFieldTest() { tovrel::testing::TestApp(); }
  void TearDown() override { top_.reset(); }

  LineFieldWindow* Make(const QString& text, qsizetype stretch, QLineEdit::EchoMode echo = QLineEdit::Normal) {
    // Assigning the new parent deletes the previous one and the field in it, so a pointer from an
    // earlier Make is dead after this call.
    top_ = std::make_unique<QWidget>();
    top_->resize(240, 80);
    // Owned by top_ through Qt's parent link; field_ only points at it and must not be deleted
    // separately.
    field_ = new LineFieldWindow(top_.get(), stretch);
    field_->setGeometry(4, 4, 200, 20);
    field_->setEchoMode(echo);
    field_->SetText(text);
    top_->show();
    field_->setFocus();
    // Comes last, so whatever the clipboard held before, from an earlier edit for instance, is
    // gone when the test begins.
    QGuiApplication::clipboard()->setText(kUntouched);
    return field_;
  }

 public:
  // Public, like Type and Clipboard, because the lambdas in Edits() are not members of the fixture
  // and reach it through a reference.
  void Press(Qt::Key key, int times = 1, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    for (int i = 0; i < times; ++i) QTest::keyClick(field_, key, modifiers);
  }
  void Type(const QString& text) { QTest::keyClicks(field_, text); }
  static QString Clipboard() { return QGuiApplication::clipboard()->text(); }

 protected:
  std::unique_ptr<QWidget> top_;
  LineFieldWindow* field_ = nullptr;
};

// One row of the table: act works on a real field, while text and copied work out the expected
// result from the original string with plain slicing. The expectation therefore owes nothing to
// how the field keeps its stretch.
struct Edit {
  const char* name;
  // What the user does; mid is a position in the middle of the text, s the stretch's length.
  std::function<void(LineFieldTest&, LineFieldWindow&, qsizetype mid, int s)> act;
  // The whole text afterwards, from the text before.
  std::function<QString(const QString& t, qsizetype mid, int s)> text;
  // What the clipboard holds afterwards; null: untouched.
  std::function<QString(const QString& t, qsizetype mid)> copied = nullptr;
  // Whether the field put it there (a password field copies nothing).
  bool copiedByTheField = false;
};

using F = LineFieldTest;
using W = LineFieldWindow;

// Rows that step s + 8 times are meant to walk out of the stretch: with s = 64 and mid = 10'017,
// 72 Backspaces must leave the first 9'945 letters and everything from 10'017 on. The last row
// selects 10'007 to 10'145, more than a stretch can hold. The comma operators inside the lambdas
// run the steps from left to right.
const std::vector<Edit>& Edits() {
  static const std::vector<Edit> edits = {
      {"typing in the middle", [](F& f, W& w, qsizetype m, int) { w.Select(m, m), f.Type("xyz"); },
       [](const QString& t, qsizetype m, int) { return t.left(m) + "xyz" + t.mid(m); }},
      {"Home, then typing", [](F& f, W& w, qsizetype m, int) { w.Select(m, m), f.Press(Qt::Key_Home), f.Type("ab"); },
       [](const QString& t, qsizetype, int) { return "ab" + t; }},
      {"End, then typing", [](F& f, W& w, qsizetype m, int) { w.Select(m, m), f.Press(Qt::Key_End), f.Type("ab"); },
       [](const QString& t, qsizetype, int) { return t + "ab"; }},
      {"select-all, then typing",
       [](F& f, W&, qsizetype, int) { f.Press(Qt::Key_A, 1, Qt::ControlModifier), f.Type("q"); },
       [](const QString&, qsizetype, int) { return QStringLiteral("q"); }},
      {"select-all, then Delete",
       [](F& f, W&, qsizetype, int) { f.Press(Qt::Key_A, 1, Qt::ControlModifier), f.Press(Qt::Key_Delete); },
       [](const QString&, qsizetype, int) { return QString(); }},
      {"select-all from the start, then Backspace",
       [](F& f, W&, qsizetype, int) {
         f.Press(Qt::Key_Home), f.Press(Qt::Key_A, 1, Qt::ControlModifier), f.Press(Qt::Key_Backspace);
       },
       [](const QString&, qsizetype, int) { return QString(); }},
      {"Backspace across the stretch's edges",
       [](F& f, W& w, qsizetype m, int s) { w.Select(m, m), f.Press(Qt::Key_Backspace, s + 8); },
       [](const QString& t, qsizetype m, int s) { return t.left(m - s - 8) + t.mid(m); }},
      {"Delete across the stretch's edges",
       [](F& f, W& w, qsizetype m, int s) { w.Select(m, m), f.Press(Qt::Key_Delete, s + 8); },
       [](const QString& t, qsizetype m, int s) { return t.left(m) + t.mid(m + s + 8); }},
      {"Right across the stretch's edges, then typing",
       [](F& f, W& w, qsizetype m, int s) { w.Select(m, m), f.Press(Qt::Key_Right, s + 8), f.Type("r"); },
       [](const QString& t, qsizetype m, int s) { return t.left(m + s + 8) + "r" + t.mid(m + s + 8); }},
      {"Left across the stretch's edges, then typing",
       [](F& f, W& w, qsizetype m, int s) { w.Select(m, m), f.Press(Qt::Key_Left, s + 8), f.Type("l"); },
       [](const QString& t, qsizetype m, int s) { return t.left(m - s - 8) + "l" + t.mid(m - s - 8); }},
      {"paste in the middle",
       [](F& f, W& w, qsizetype m, int) {
         // Replaces the untouched mark, so the row expects "PASTE" on the clipboard afterwards.
         // The test put it there and not the field, so copiedByTheField stays false and a password
         // field is held to the same result.
         QGuiApplication::clipboard()->setText("PASTE");
         w.Select(m, m), f.Press(Qt::Key_V, 1, Qt::ControlModifier);
       },
       [](const QString& t, qsizetype m, int) { return t.left(m) + "PASTE" + t.mid(m); },
       [](const QString&, qsizetype) { return QStringLiteral("PASTE"); }},
      {"paste over a selection to the end",
       [](F& f, W& w, qsizetype m, int) {
         QGuiApplication::clipboard()->setText("P");
         w.Select(m, m), f.Press(Qt::Key_End, 1, Qt::ShiftModifier), f.Press(Qt::Key_V, 1, Qt::ControlModifier);
       },
       [](const QString& t, qsizetype m, int) { return t.left(m) + "P"; },
       [](const QString&, qsizetype) { return QStringLiteral("P"); }},
      {"Shift+Home, then Delete",
       [](F& f, W& w, qsizetype m, int) {
         w.Select(m, m), f.Press(Qt::Key_Home, 1, Qt::ShiftModifier), f.Press(Qt::Key_Delete);
       },
       [](const QString& t, qsizetype m, int) { return t.mid(m); }},
      {"Shift+End, then typing",
       [](F& f, W& w, qsizetype m, int) { w.Select(m, m), f.Press(Qt::Key_End, 1, Qt::ShiftModifier), f.Type("z"); },
       [](const QString& t, qsizetype m, int) { return t.left(m) + "z"; }},
      {"Shift+End, Shift+Left, then Delete keeps the selection's far end",
       [](F& f, W& w, qsizetype m, int) {
         // The anchor stays at mid while the cursor goes to the end and then three back. Delete so
         // removes mid up to length - 3, and the last three letters survive. A field that lost the
         // far end when the stretch moved would keep a different tail.
         w.Select(m, m), f.Press(Qt::Key_End, 1, Qt::ShiftModifier), f.Press(Qt::Key_Left, 3, Qt::ShiftModifier);
         f.Press(Qt::Key_Delete);
       },
       [](const QString& t, qsizetype m, int) { return t.left(m) + t.right(3); }},
      {"Left on select-all goes to the start",
       [](F& f, W&, qsizetype, int) { f.Press(Qt::Key_A, 1, Qt::ControlModifier), f.Press(Qt::Key_Left), f.Type("s"); },
       [](const QString& t, qsizetype, int) { return "s" + t; }},
      {"Right on Shift+Home goes to the selection's end",
       [](F& f, W& w, qsizetype m, int) {
         // Shift+Home leaves the cursor at 0 and the anchor at mid. Right then drops the selection
         // and lands on its right end, mid, rather than stepping from 0 to 1.
         w.Select(m, m), f.Press(Qt::Key_Home, 1, Qt::ShiftModifier), f.Press(Qt::Key_Right), f.Type("e");
       },
       [](const QString& t, qsizetype m, int) { return t.left(m) + "e" + t.mid(m); }},
      {"copy of Shift+Home",
       [](F& f, W& w, qsizetype m, int) {
         // The selection of 10'017 letters is far longer than the 64 the line edit holds, so the
         // copy has to come from the whole text. In a password field the clipboard must stay
         // untouched.
         w.Select(m, m), f.Press(Qt::Key_Home, 1, Qt::ShiftModifier), f.Press(Qt::Key_C, 1, Qt::ControlModifier);
       },
       [](const QString& t, qsizetype, int) { return t; }, [](const QString& t, qsizetype m) { return t.left(m); },
       true},
      {"cut of Shift+End",
       [](F& f, W& w, qsizetype m, int) {
         // The text is expected to go in every setup, but it reaches the clipboard only with
         // normal echo: a cut in a password field deletes without copying.
         w.Select(m, m), f.Press(Qt::Key_End, 1, Qt::ShiftModifier), f.Press(Qt::Key_X, 1, Qt::ControlModifier);
       },
       [](const QString& t, qsizetype m, int) { return t.left(m); },
       [](const QString& t, qsizetype m) { return t.mid(m); }, true},
      {"the script's selection over both edges, then its replacement",
       [](F&, W& w, qsizetype m, int s) { w.Select(m - 10, m + 2 * s), w.ReplaceSelection("R"); },
       [](const QString& t, qsizetype m, int s) { return t.left(m - 10) + "R" + t.mid(m + 2 * s); }},
  };
  return edits;
}

// The table of edits runs once for each of these, so a new setup multiplies the number of fields
// made by one.
struct FieldSetup {
  const char* name;
  qsizetype length;
  int stretch;
  QLineEdit::EchoMode echo;
};

TEST_F(LineFieldTest, EditsOfALongTextReadBackTheWholeText) {
  const FieldSetup setups[] = {
      {"short stretch", 20'000, 64, QLineEdit::Normal},
      {"short stretch, password", 20'000, 64, QLineEdit::Password},
      {"megabytes", 3'000'000, static_cast<int>(LineFieldWindow::kStretchLength), QLineEdit::Normal},
  };
  for (const FieldSetup& setup : setups) {
    const QString text = Letters(setup.length);
    // The edits need room around mid: at least s + 8 letters before it and 2 * s after it. For
    // 20'000 letters and s = 64, mid is 10'017 and the edits reach from 9'945 to 10'145. In the
    // setup of 3'000'000, kStretchLength may grow to 749'991 before the last row runs past the
    // end.
    const qsizetype mid = setup.length / 2 + 17;
    for (const Edit& edit : Edits()) {
      SCOPED_TRACE(std::string(setup.name) + ": " + edit.name);
      // A new field for each edit, so no edit sees the text, selection or clipboard left by the
      // one before.
      LineFieldWindow* field = Make(text, setup.stretch, setup.echo);
      edit.act(*this, *field, mid, setup.stretch);
      const QString expected = edit.text(text, mid, setup.stretch);
      // Compared by length and first difference: a failure prints positions, not megabytes.
      const QString actual = field->Text();
      EXPECT_EQ(actual.size(), expected.size());
      // This form of std::mismatch reads expected for as long as actual lasts, so unequal lengths
      // must be ruled out first. The offset of the first difference equals the size only when
      // there is none.
      if (actual.size() == expected.size()) {
        EXPECT_EQ(std::mismatch(actual.begin(), actual.end(), expected.begin()).first - actual.begin(), actual.size());
      }
      EXPECT_EQ(field->Length(), expected.size());
      // No copied function means the clipboard must be untouched. Pasting rows expect their own
      // text back under any echo mode, and rows where the field does the copying expect it only
      // under normal echo.
      const bool copies = edit.copied && (!edit.copiedByTheField || setup.echo == QLineEdit::Normal);
      // Compared inside EXPECT_TRUE, so a failure does not print both strings, which may be over a
      // million letters long.
      EXPECT_TRUE(Clipboard() == (copies ? edit.copied(text, mid) : kUntouched));
    }
  }
}

TEST_F(LineFieldTest, AClickEndsASelectionReachingBeyondTheStretch) {
  const QString text = Letters(5'000);
  LineFieldWindow* field = Make(text, 64);
  Press(Qt::Key_A, 1, Qt::ControlModifier);
  QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, QPoint(60, 10));
  // The position under the click depends on font and scrolling, so it is read back and not
  // computed. What matters is that anchor and cursor agree, and that the letter typed next goes in
  // there with nothing replaced.
  const qsizetype at = field->Cursor();
  EXPECT_EQ(field->Anchor(), at);
  Type("k");
  EXPECT_EQ(field->Text(), text.left(at) + "k" + text.mid(at));
}

TEST_F(LineFieldTest, ReadOnlyFieldsChangeNothingButCopyTheWholeSelection) {
  const QString text = Letters(5'000);
  LineFieldWindow* field = Make(text, 64);
  field->setReadOnly(true);
  field->Select(2'500, 2'500);
  QGuiApplication::clipboard()->setText("P");
  // Typing, Backspace, paste, Delete and cut are each tried, the last two with a selection
  // reaching to the end of the text. One comparison afterwards covers them all.
  Type("abc");
  Press(Qt::Key_Backspace, 3);
  Press(Qt::Key_V, 1, Qt::ControlModifier);
  Press(Qt::Key_End, 1, Qt::ShiftModifier);
  Press(Qt::Key_Delete);
  Press(Qt::Key_X, 1, Qt::ControlModifier);
  EXPECT_EQ(field->Text(), text);
  Press(Qt::Key_A, 1, Qt::ControlModifier);
  Press(Qt::Key_C, 1, Qt::ControlModifier);
  // All 5'000 letters, though the line edit holds a stretch of only 64. This also shows that the
  // earlier "P" was replaced.
  EXPECT_EQ(Clipboard(), text);
}

TEST_F(LineFieldTest, TheStretchNeverSplitsACharacterOfTwoHalves) {
  // Pairs at odd and even offsets, so some edge falls inside one whichever way the stretch moves.
  const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
  QString text;
  // Each round of three adds 1 + 2 + 2 = 5 units, 500 in all. Pairs start at 1 and 3 in the first
  // round and at 6 and 8 in the second, which gives both odd and even offsets.
  for (int i = 0; i < 300; ++i) text += i % 3 == 0 ? QStringLiteral("a") : smile;
  LineFieldWindow* field = Make(text, 32);
  Press(Qt::Key_Home);
  while (field->Cursor() < field->Length()) {
    const qsizetype before = field->Cursor();
    Press(Qt::Key_Right);
    // A strict advance is also what ends the loop: a cursor that stuck would otherwise press Right
    // for ever.
    ASSERT_GT(field->Cursor(), before);
    // At the end of the text there is no unit after the cursor to look at.
    if (field->Cursor() < text.size()) {
      ASSERT_FALSE(text[field->Cursor()].isLowSurrogate()) << field->Cursor();
    }
    // text() is the stretch in the line edit, not the whole text. It must not begin with the
    // second half of a pair, nor end with the first.
    ASSERT_FALSE(field->text().front().isLowSurrogate());
    ASSERT_FALSE(field->text().back().isHighSurrogate());
  }
  EXPECT_EQ(field->Text(), text);
  while (field->Length() > 0) Press(Qt::Key_Backspace);
  EXPECT_EQ(field->Text(), QString());
}

TEST_F(LineFieldTest, ALongPasteIntoAShortTextIsKeptWhole) {
  LineFieldWindow* field = Make(QStringLiteral("startend"), 64);
  field->Select(5, 5);
  const QString pasted = Letters(10'000);
  QGuiApplication::clipboard()->setText(pasted);
  Press(Qt::Key_V, 1, Qt::ControlModifier);
  // The text grows from 8 letters, which fit the stretch of 64, to 10'008, so the field has to
  // begin using a stretch during the paste. The cursor belongs behind the pasted text, at 10'005
  // of the whole, not at a position within the stretch.
  EXPECT_EQ(field->Cursor(), 5 + pasted.size());
  Type("!");
  EXPECT_EQ(field->Text(), "start" + pasted + "!end");
  // Shrunk back to a short text, it is the line edit's own again.
  Press(Qt::Key_A, 1, Qt::ControlModifier);
  Type("short");
  EXPECT_EQ(field->text(), QStringLiteral("short"));
  EXPECT_EQ(field->Text(), QStringLiteral("short"));
}

// Opens the field's context menu and picks the entry of that name.
void PickFromMenu(LineFieldWindow* field, const char* entry) {
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), field->mapToGlobal(QPoint(10, 10)));
  // sendEvent returns only after the field has handled the event, so the menu must be open by then
  // and must not run a loop of its own that waits for a choice.
  QCoreApplication::sendEvent(field, &event);
  QMenu* menu = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    // Hidden menus are passed over, since one closed earlier may still be among the top-level
    // widgets.
    if (auto* candidate = qobject_cast<QMenu*>(top); candidate && candidate->isVisible()) menu = candidate;
  }
  // A failed ASSERT leaves only this function, and the calling test goes on to its next line. It
  // also requires the function to return void.
  ASSERT_NE(menu, nullptr);
  // Found by object name and not by label, so the lookup does not depend on the language or on
  // shortcut marks.
  QAction* action = menu->findChild<QAction*>(QString::fromLatin1(entry));
  ASSERT_NE(action, nullptr) << entry;
  ASSERT_TRUE(action->isEnabled()) << entry;
  action->trigger();
  menu->close();
}

TEST_F(LineFieldTest, TheContextMenuActsOnTheWholeText) {
  const QString text = Letters(5'000);
  LineFieldWindow* field = Make(text, 64);
  field->Select(2'500, 2'500);
  Press(Qt::Key_End, 1, Qt::ShiftModifier);
  PickFromMenu(field, "edit-copy");
  EXPECT_EQ(Clipboard(), text.mid(2'500));
  // Relies on the selection outliving the first menu: nothing is selected again between copy and
  // delete.
  PickFromMenu(field, "edit-delete");
  EXPECT_EQ(field->Text(), text.left(2'500));
  PickFromMenu(field, "select-all");
  EXPECT_EQ(field->Anchor(), 0);
  // 2'500 is the length left after the delete, so this selection too reaches far beyond the
  // stretch of 64.
  EXPECT_EQ(field->Cursor(), 2'500);
  QGuiApplication::clipboard()->setText("P");
  PickFromMenu(field, "edit-paste");
  EXPECT_EQ(field->Text(), QStringLiteral("P"));
}

TEST_F(LineFieldTest, ShortTextsStayTheLineEditsOwnWithItsUndo) {
  LineFieldWindow* field = Make(QStringLiteral("hello"), LineFieldWindow::kStretchLength);
  Press(Qt::Key_End);
  Type("x");
  EXPECT_EQ(field->text(), QStringLiteral("hellox"));
  Press(Qt::Key_Z, 1, Qt::ControlModifier);
  // Undo must take back the typed "x" alone and not the text the field was given at the start.
  EXPECT_EQ(field->Text(), QStringLiteral("hello"));
  Press(Qt::Key_Home, 1, Qt::ShiftModifier);
  EXPECT_EQ(field->selectedText(), QStringLiteral("hello"));
  // Selected backwards from the end: the anchor stays where the selection began, and the cursor is
  // at its moving end.
  EXPECT_EQ(field->Anchor(), 5);
  EXPECT_EQ(field->Cursor(), 0);
}

}  // namespace
}  // namespace tovrel::platform
