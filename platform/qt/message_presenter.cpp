/*
 * Turns message records into Qt dialogs or printed lines. InstallMessagePresenter registers one of
 * two callbacks, which converts each record's text when a message is presented.
 */
#include "platform/qt/message_presenter.h"

#include <QMessageBox>
#include <QPointer>

#include "platform/code_page.h"
#include "platform/qt/qt_window_system.h"

namespace tovrel::platform {
namespace {

QMessageBox::Icon ToQtIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kError:
      return QMessageBox::Critical;
    case MessageIcon::kWarning:
      return QMessageBox::Warning;
    case MessageIcon::kInformation:
      return QMessageBox::Information;
    case MessageIcon::kNone:
      break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

QString BoxTitle(const std::string& caption) {
  // A window without a title is given the program's name by the window
  // system; a box with an empty caption shows nothing there.
  return caption.empty() ? QStringLiteral(" ") : FromCoreText(caption);
}

void InstallMessagePresenter(BoxPresentation presentation, QWidget* owner, std::FILE* stream) {
  if (presentation == BoxPresentation::kPrint) {
    // The callback keeps this pointer, so the stream must stay open while the presenter is
    // installed. The flush after each line makes it visible at once.
    std::FILE* out = stream ? stream : stderr;
    SetMessagePresenter([out](const MessageRecord& record) {
      std::fprintf(out, "%s\n", EightBitToUtf8(FormatMessageRecord(record)).c_str());
      std::fflush(out);
    });
    return;
  }
  // QPointer becomes null when the owner is destroyed, so a later box simply opens without a
  // parent.
  QPointer<QWidget> parent(owner);
  SetMessagePresenter([parent](const MessageRecord& record) {
    QMessageBox box(ToQtIcon(record.icon), BoxTitle(record.caption), FromCoreText(record.text),
                    QMessageBox::Ok, parent.data());
    // Blocks the caller in a nested event loop until the box is closed.
    box.exec();
  });
}

}  // namespace tovrel::platform
