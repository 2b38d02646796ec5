// Boxes as the windowed reader shows them (offscreen): the caption each box
// is given is the title of its window, and an empty one shows nothing.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/message_box.h"
#include "platform/qt/message_presenter.h"
#include "tests/platform/qt_app.h"

namespace tovrel {
namespace {

TEST(MessagePresenterTest, TheBoxWindowShowsItsCaptionAndNothingForAnEmptyOne) {
  testing::TestApp();
  platform::InstallMessagePresenter(platform::BoxPresentation::kDialog);
  struct Case {
    const char* caption;
    bool blank;  // the title shows nothing
  };
  const Case cases[] = {{"", true}, {"Error #5303", false}, {"Error", false}, {"Date Chooser", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    QString title;
    QString text;
    QTimer::singleShot(0, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        title = box->windowTitle();
        text = box->text();
        box->close();
      }
    });
    platform::ShowMessage("This feature is not yet implemented", c.caption, platform::MessageIcon::kInformation);
    EXPECT_EQ(text, "This feature is not yet implemented");
    // The window system puts the program's name in place of an empty title.
    EXPECT_FALSE(title.isEmpty());
    EXPECT_NE(title, QCoreApplication::applicationName());
    if (c.blank) {
      EXPECT_TRUE(title.trimmed().isEmpty()) << title.toStdString();
    } else {
      EXPECT_EQ(title, QString::fromLatin1(c.caption));
    }
  }
}

}  // namespace
}  // namespace tovrel
