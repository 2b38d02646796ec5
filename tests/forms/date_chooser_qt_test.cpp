// The date chooser on the real toolkit (offscreen): the dialog as its
// template lays it out, what it starts on, what OK and Cancel do to the
// field, and that closing it never opens it again.
#include <QApplication>
#include <QKeyEvent>
#include <QHeaderView>
#include <QMenu>
#include <QStyle>
#include <QStyleFactory>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <string>

#include "documents/dom_tree.h"
#include "documents/xml_reader.h"
#include "forms/component_table.h"
#include "forms/container_layout.h"
#include "forms/date_chooser.h"
#include "forms/frame.h"
#include "platform/qt/date_chooser_dialog.h"
#include "platform/qt/qt_window_system.h"
#include "tests/platform/content_window.h"
#include "tests/platform/qt_app.h"
#include "widgets/toolkit.h"

namespace tovrel {
namespace {

using platform::CalendarDate;
using platform::DateChooserDialog;

constexpr char kDates[] = R"(<app name="Dates">
<frame name="fDates" title="Dates">
<property name="layout"><layout layoutType="GridBag"/></property>
<textfield name="tfName"><gbc gridX="0" gridY="0"/></textfield>
<textfield name="tfEmpty" fieldType="3"><gbc gridX="0" gridY="1"/></textfield>
<textfield name="tfUs" fieldType="3" text="12/24/2003"><gbc gridX="0" gridY="2"/></textfield>
<textfield name="tfIso" fieldType="3" text="2003-12-24"><gbc gridX="0" gridY="3"/></textfield>
<textfield name="tfJunk" fieldType="3" text="soon"><gbc gridX="0" gridY="4"/></textfield>
</frame>
<frame name="fPair" title="Pair">
<property name="layout"><layout layoutType="GridBag"/></property>
<textfield name="tfWhen" fieldType="3"><gbc gridX="0" gridY="0"/></textfield>
<button name="bGo" label="Go"><gbc gridX="0" gridY="1"/></button>
</frame>
<frame name="fOther" title="Other">
<property name="layout"><layout layoutType="GridBag"/></property>
</frame>
</app>)";

CalendarDate Today() {
  const QDate today = QDate::currentDate();
  return {today.year(), today.month(), today.day()};
}

// The expected pixel rectangle of a template item, from the dialog's own face
// measured here: base units are the rounded average letter width and the height.
QRect Expected(const QFont& font, const platform::DialogItem& item) {
  QFontMetrics metrics(font);
  const int average = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  const int baseX = (average / 26 + 1) / 2;
  const int baseY = metrics.height();
  return QRect(item.x * baseX / 4, item.y * baseY / 8, item.width * baseX / 4, item.height * baseY / 8);
}

class DateChooserQtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::TestApp();
    std::setlocale(LC_ALL, "C");
    windows_ = std::make_unique<platform::QtWindowSystem>(platform::DesktopAccess::kRecordOnly);
    content_ = testing::ShowContentWindow(*windows_);
    windows_->WidgetOf(content_)->activateWindow();
    SetFormsContentWindow(content_);
    platform::Events().onFocusIn = TakeDateFieldFocus;
    platform::InstallDateChooserDialog();

    ParseResult result;
    text_ = kDates;
    ASSERT_EQ(ParseDocument("Dates", text_.data(), &root_, &result), kParseOk);
    SetFrameVisible(FindElementByName(root_, "fDates"), Visibility::kShown);
    QApplication::processEvents();
    Widget("tfName")->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
  }

  // No dialog may open while the windows go; the test's Reader puts the rest back.
  void TearDown() override {
    platform::SetDateDialogPresenter(nullptr);
    platform::Events().onFocusIn = nullptr;
    HideShownFrame();
    windows_->DestroyWindow(content_);
    windows_.reset();
  }

  QWidget* Widget(const char* name) { return windows_->WidgetOf(FindComponentWindow(Node(name))); }
  DomNode* Node(const char* name) { return FindElementByName(root_, name); }
  std::string Text(const char* name) { return windows_->GetWindowText(FindComponentWindow(Node(name))); }

  // Moves the focus to the field as Tab does; act runs on each dialog that
  // comes up and must end it. Returns once the focus change is over.
  // The device window then becomes active again, which gives the focus back
  // to the field as the window system does once a dialog has closed.
  void FocusWith(const char* field, std::function<void(DateChooserDialog*)> act) {
    act_ = std::move(act);
    polls_ = 0;
    WatchForDialog();
    Widget(field)->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    ReactivateContent();
  }

  void ReactivateContent() {
    QWidget* content = windows_->WidgetOf(content_);
    QApplication::setActiveWindow(nullptr);
    QApplication::processEvents();
    content->activateWindow();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }

  // Every dialog that comes up is counted; the first gets act_, any later
  // one Cancel, and after a few the presenter goes, so that a dialog that
  // keeps reopening fails the test instead of hanging it.
  void WatchForDialog() {
    QTimer::singleShot(0, &guard_, [this] {
      if (auto* dialog = dynamic_cast<DateChooserDialog*>(QApplication::activeModalWidget())) {
        ++dialogs_;
        shownOn_ = dialog->Selection();
        if (dialogs_ == 1) act_(dialog);
        if (dialogs_ > 3) platform::SetDateDialogPresenter(nullptr);
        if (dialog->isVisible()) dialog->CancelButton()->click();
      }
      if (++polls_ < 200) WatchForDialog();
    });
  }

  QObject guard_;  // drops the polls still pending when the test ends
  std::unique_ptr<platform::QtWindowSystem> windows_;
  platform::WindowHandle content_ = nullptr;
  std::string text_;
  DomNode* root_ = nullptr;
  std::function<void(DateChooserDialog*)> act_;
  int dialogs_ = 0;
  int polls_ = 0;
  CalendarDate shownOn_;
};

TEST_F(DateChooserQtTest, TheDialogIsLaidOutInDialogUnitsOfItsEightPointFace) {
  DateChooserDialog dialog(Widget("tfUs"), CalendarDate{2003, 12, 24});
  EXPECT_EQ(dialog.windowTitle(), "Date Chooser");
  EXPECT_TRUE(dialog.isModal());
  const QFont face = dialog.font();
  EXPECT_EQ(face.pixelSize(), platform::CreatePointFont(face.family(), 8, platform::FontWeight::kNormal,
                                                        platform::FontUnderline::kNo)
                                  .pixelSize());
  EXPECT_EQ(QRect(QPoint(0, 0), dialog.size()), Expected(face, platform::kDateChooserBox));
  EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
  EXPECT_EQ(dialog.Calendar()->geometry(), Expected(face, platform::kDateChooserCalendar));
  EXPECT_EQ(dialog.OkButton()->geometry(), Expected(face, platform::kDateChooserOk));
  EXPECT_EQ(dialog.CancelButton()->geometry(), Expected(face, platform::kDateChooserCancel));
  EXPECT_EQ(dialog.OkButton()->text(), "OK");
  EXPECT_EQ(dialog.CancelButton()->text(), "Cancel");
  EXPECT_TRUE(dialog.OkButton()->isDefault());
  EXPECT_FALSE(dialog.CancelButton()->isDefault());
  EXPECT_EQ(dialog.Selection(), (CalendarDate{2003, 12, 24}));
  // Over the device: the dialog's top left lies inside the window of its field.
  EXPECT_TRUE(Widget("tfUs")->window()->frameGeometry().contains(dialog.pos()));
}

// No marker on today: its cell looks as the cell one week away in the same
// column does, both in the month shown and neither of them selected.
TEST_F(DateChooserQtTest, TodayLooksLikeAnyOtherDay) {
  const QDate today = QDate::currentDate();
  const QDate other = today.addDays(today.day() > 7 ? -7 : 7);
  const QDate selected = today.day() > 14 ? QDate(today.year(), today.month(), 1) : today.addDays(14);
  DateChooserDialog dialog(nullptr, CalendarDate{selected.year(), selected.month(), selected.day()});
  auto* view = dialog.Calendar()->findChild<QTableView*>();
  ASSERT_NE(view, nullptr);
  QAbstractItemModel* model = view->model();
  QModelIndex todayCell;
  QModelIndex otherCell;
  for (int row = 0; row < model->rowCount(); ++row) {
    for (int column = 0; column < model->columnCount(); ++column) {
      QModelIndex cell = model->index(row, column);
      if (cell.data().toString() != QString::number(today.day())) continue;
      QModelIndex week = model->index(row + (other > today ? 1 : -1), column);
      if (week.isValid() && week.data().toString() == QString::number(other.day())) {
        todayCell = cell;
        otherCell = week;
      }
    }
  }
  ASSERT_TRUE(todayCell.isValid());
  for (int role : {int(Qt::FontRole), int(Qt::ForegroundRole), int(Qt::BackgroundRole)}) {
    EXPECT_EQ(todayCell.data(role), otherCell.data(role)) << role;
  }
}

TEST_F(DateChooserQtTest, OnlyItsTwoButtonsEndTheDialog) {
  DateChooserDialog dialog(Widget("tfUs"), std::nullopt);
  dialog.show();
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&dialog, &escape);
  EXPECT_TRUE(dialog.isVisible());
  dialog.close();
  EXPECT_TRUE(dialog.isVisible());
  dialog.CancelButton()->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(DateChooserQtTest, OkWritesTheChosenDateAndCancelLeavesTheField) {
  enum class Answer { kOk, kCancel };
  struct Case {
    const char* field;
    CalendarDate startsOn;
    Answer answer;
    std::string textAfter;
  };
  const CalendarDate today = Today();
  const Case cases[] = {
      {"tfEmpty", today, Answer::kOk, FormatChosenDate(today)},
      {"tfUs", {2003, 12, 24}, Answer::kCancel, "12/24/2003"},
      {"tfUs", {2003, 12, 24}, Answer::kOk, "12/24/2003"},
      {"tfIso", {2003, 12, 24}, Answer::kOk, "12/24/2003"},
      {"tfJunk", today, Answer::kCancel, "soon"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + (c.answer == Answer::kOk ? " OK" : " Cancel"));
    Widget("tfName")->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    dialogs_ = 0;
    FocusWith(c.field, [&](DateChooserDialog* dialog) {
      (c.answer == Answer::kOk ? dialog->OkButton() : dialog->CancelButton())->click();
    });
    EXPECT_EQ(dialogs_, 1);  // also not again when the focus came back to the field
    EXPECT_EQ(shownOn_, c.startsOn);
    EXPECT_EQ(Text(c.field), c.textAfter);
    EXPECT_EQ(GetDateChooserTarget(), FindComponentWindow(Node(c.field)));
  }
}

TEST_F(DateChooserQtTest, AnotherDayChosenReachesTheTextAttributeWhenTheFrameIsLeft) {
  FocusWith("tfUs", [](DateChooserDialog* dialog) {
    dialog->Calendar()->setSelectedDate(QDate(2026, 1, 2));
    dialog->OkButton()->click();
  });
  EXPECT_EQ(dialogs_, 1);
  EXPECT_EQ(Text("tfUs"), "01/02/2026");
  std::string stored;
  GetAttribute(Node("tfUs"), "text", stored, 64);
  EXPECT_EQ(stored, "12/24/2003");
  SetFrameVisible(FindElementByName(root_, "fOther"), Visibility::kShown);
  QApplication::processEvents();
  GetAttribute(Node("tfUs"), "text", stored, 64);
  EXPECT_EQ(stored, "01/02/2026");
}

// The frame goes while its field's dialog is open (a posted message ran in
// the dialog's loop): OK then writes nowhere, and nothing is used after it went.
TEST_F(DateChooserQtTest, AFieldGoneWithItsFrameTakesNoDate) {
  FocusWith("tfUs", [this](DateChooserDialog* dialog) {
    SetFrameVisible(FindElementByName(root_, "fOther"), Visibility::kShown);
    dialog->OkButton()->click();
  });
  EXPECT_EQ(dialogs_, 1);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(FindComponentWindow(Node("tfUs")), nullptr);
  std::string stored;
  GetAttribute(Node("tfUs"), "text", stored, 64);
  EXPECT_EQ(stored, "12/24/2003");
}

TEST_F(DateChooserQtTest, ThePlainFieldNeverOpensTheDialog) {
  FocusWith("tfEmpty", [](DateChooserDialog* dialog) { dialog->CancelButton()->click(); });
  ASSERT_EQ(dialogs_, 1);
  FocusWith("tfName", [](DateChooserDialog* dialog) { dialog->CancelButton()->click(); });
  EXPECT_EQ(dialogs_, 1);
  EXPECT_EQ(Widget("tfName")->window()->focusWidget(), Widget("tfName"));
}

// After OK in one date field's dialog, what happens to the focus next
// decides whether a dialog opens: a move to a date field opens one, the
// field's own focus coming back with its window does not. With a
// click-to-focus window manager the window may stay inactive after the
// dialog closed; the click on the other field then brings it back, and that
// click is a move all the same.
TEST_F(DateChooserQtTest, AMoveToADateFieldOpensItsDialogAndTheFocusComingBackDoesNot) {
  QWidget* content = windows_->WidgetOf(content_);
  // Another program's window takes the activation, as a window manager
  // gives it.
  QWidget other;
  other.setGeometry(300, 0, 50, 50);
  auto deactivate = [&other] {
    other.show();
    other.activateWindow();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  };
  auto activate = [content] {
    content->activateWindow();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  };
  auto click = [this](const char* field) {
    QTest::mouseClick(Widget(field), Qt::LeftButton);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  };
  struct Case {
    const char* what;
    std::function<void()> next;
    int dialogs;  // after the first one's OK
    const char* focusedAfter;
  };
  const Case cases[] = {
      {"a click on another date field", [&] { click("tfEmpty"); }, 2, "tfEmpty"},
      {"a click on another date field of the inactive window",
       [&] {
         deactivate();
         click("tfEmpty");
         activate();
       },
       2, "tfEmpty"},
      {"Tab to the next date field", [&] { QTest::keyClick(Widget("tfUs"), Qt::Key_Tab); }, 2, "tfIso"},
      {"the window inactive and back",
       [&] {
         deactivate();
         activate();
       },
       1, "tfUs"},
      {"a click on the field itself", [&] { click("tfUs"); }, 1, "tfUs"},
      {"a click on a plain field", [&] { click("tfName"); }, 1, "tfName"},
      {"a pop-up menu opened and closed over the field",
       [&] {
         QMenu menu(content);
         menu.addAction(QStringLiteral("item"));
         menu.popup(content->mapToGlobal(QPoint(10, 10)));
         QApplication::processEvents();
         menu.close();
         for (int i = 0; i < 5; ++i) QApplication::processEvents();
       },
       1, "tfUs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Widget("tfName")->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    dialogs_ = 0;
    FocusWith("tfUs", [](DateChooserDialog* dialog) { dialog->OkButton()->click(); });
    ASSERT_EQ(dialogs_, 1);
    polls_ = 0;
    WatchForDialog();
    c.next();
    EXPECT_EQ(dialogs_, c.dialogs);
    if (c.dialogs > 1) ReactivateContent();
    EXPECT_EQ(content->focusWidget(), Widget(c.focusedAfter));
  }
}

// Natively a window that goes gives the focus to no other control: a frame
// left from the click of its button after a date field opens nothing,
// though the toolkit would pass the focus on to the next control, which is
// the date field once the button is the last.
TEST_F(DateChooserQtTest, LeavingTheFrameOpensNoDialog) {
  SetFrameVisible(FindElementByName(root_, "fPair"), Visibility::kShown);
  QApplication::processEvents();
  Widget("bGo")->setFocus(Qt::MouseFocusReason);
  polls_ = 0;
  WatchForDialog();
  ASSERT_EQ(Widget("bGo")->window()->focusWidget(), Widget("bGo"));
  windows_->RunCallback([this] { SetFrameVisible(FindElementByName(root_, "fOther"), Visibility::kShown); });
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  EXPECT_EQ(dialogs_, 0);
}

// August 2026 begins on a Saturday and has 31 days: six week rows whether
// weeks begin on Sunday or on Monday. In the reader's style and in the
// test's own, at the first opening and after another month was shown,
// every day of it lies whole inside the calendar, shows its number and is
// chosen by a click on it, and the weekday names are whole; there is no
// column of week numbers.
TEST_F(DateChooserQtTest, EveryDayOfASixWeekMonthIsShownWholeAndCanBeChosen) {
  const QString before = QApplication::style()->name();
  for (const char* styleName : {"Windows", "Fusion"}) {
    SCOPED_TRACE(styleName);
    QApplication::setStyle(QStyleFactory::create(QString::fromLatin1(styleName)));
    for (bool later : {false, true}) {
      SCOPED_TRACE(later ? "later" : "first opening");
      DateChooserDialog dialog(nullptr, later ? CalendarDate{2026, 2, 10} : CalendarDate{2026, 8, 15});
      dialog.show();
      QApplication::processEvents();
      if (later) {
        dialog.Calendar()->setCurrentPage(2026, 8);
        QApplication::processEvents();
      }
      auto* view = dialog.Calendar()->findChild<QTableView*>();
      ASSERT_NE(view, nullptr);
      QAbstractItemModel* model = view->model();
      ASSERT_EQ(model->columnCount(), 7);  // the days of the week, nothing else
      ASSERT_EQ(model->rowCount(), 7);     // the weekday names and six weeks
      const QRect shown = view->viewport()->rect();
      const QImage picture = view->viewport()->grab().toImage();
      const QFontMetrics metrics(view->font());
      const QColor paper = picture.pixelColor(shown.center().x(), shown.bottom());
      auto inked = [&](const QRect& cell) {
        for (int y = cell.top(); y <= cell.bottom(); ++y) {
          for (int x = cell.left(); x <= cell.right(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (std::abs(c.red() - paper.red()) + std::abs(c.green() - paper.green()) +
                    std::abs(c.blue() - paper.blue()) > 200) {
              return true;
            }
          }
        }
        return false;
      };
      for (int column = 0; column < 7; ++column) {
        const QModelIndex name = model->index(0, column);
        const QRect cell = view->visualRect(name);
        EXPECT_TRUE(shown.contains(cell)) << column;
        EXPECT_LE(metrics.horizontalAdvance(name.data().toString()), cell.width()) << column;
        EXPECT_LE(metrics.height(), cell.height()) << column;
        EXPECT_TRUE(inked(cell)) << column;
      }
      int days = 0;
      for (int row = 1; row < 7; ++row) {
        for (int column = 0; column < 7; ++column) {
          const QModelIndex index = model->index(row, column);
          const QRect cell = view->visualRect(index);
          const int day = index.data().toInt();
          // Days before the 1st and after the 31st belong to July and September.
          if ((row == 1 && day > 7) || (row >= 5 && day < 15)) continue;
          ++days;
          SCOPED_TRACE(day);
          EXPECT_TRUE(shown.contains(cell));
          EXPECT_LE(metrics.height(), cell.height());
          EXPECT_LE(metrics.horizontalAdvance(QString::number(day)), cell.width());
          EXPECT_TRUE(inked(cell));
          QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
          EXPECT_EQ(dialog.Selection(), (CalendarDate{2026, 8, day}));
        }
      }
      EXPECT_EQ(days, 31);
      dialog.CancelButton()->click();
    }
  }
  QApplication::setStyle(QStyleFactory::create(before));
}

}  // namespace
}  // namespace tovrel
