#include "platform/qt/date_chooser_dialog.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPointer>
#include <QScreen>
#include <QTableView>
#include <QTextCharFormat>

#include "platform/qt/dialog_units.h"
#include "platform/qt/qt_window_system.h"

namespace tovrel::platform {
namespace {

// The calendar's range: the years a four-digit "%04d" holds from 100 on.
const QDate kFirstDay(100, 1, 1);
const QDate kLastDay(9999, 12, 31);
constexpr int kDaysInWeek = 7;

void Place(QWidget* widget, const QFont& font, const DialogItem& item) {
  widget->setGeometry(DialogRect(font, item.x, item.y, item.width, item.height));
}

// At the field's top left corner (the template's 0, 0), moved back as far as
// needed to lie over the device window.
QPoint Position(const QWidget* field, const QSize& size) {
  QPoint at = field->mapToGlobal(QPoint(0, 0));
  const QRect device = field->window()->frameGeometry();
  at.setX(std::max(device.left(), std::min(at.x(), device.right() + 1 - size.width())));
  at.setY(std::max(device.top(), std::min(at.y(), device.bottom() + 1 - size.height())));
  return at;
}

// The weekday names of the header: the short ones when each fits its
// column with a pixel to spare on either side, else single letters.
QCalendarWidget::HorizontalHeaderFormat HeaderFormat(const QCalendarWidget* calendar, int columnWidth) {
  const QFontMetrics metrics(calendar->font());
  for (int day = Qt::Monday; day <= Qt::Sunday; ++day) {
    const QString name = calendar->locale().dayName(day, QLocale::ShortFormat);
    if (metrics.horizontalAdvance(name) + 2 > columnWidth) return QCalendarWidget::SingleLetterDayNames;
  }
  return QCalendarWidget::ShortDayNames;
}

// Makes the month fit the calendar's place: seven columns of days without
// week numbers, and the header row and six week rows sharing the height
// below the month and year, however small the toolkit would rather have them.
void FitMonth(QCalendarWidget* calendar, const QRect& place) {
  calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  calendar->setHorizontalHeaderFormat(HeaderFormat(calendar, place.width() / kDaysInWeek));
  if (auto* days = calendar->findChild<QTableView*>()) {
    days->horizontalHeader()->setMinimumSectionSize(1);
    days->verticalHeader()->setMinimumSectionSize(1);
  }
  calendar->setMinimumSize(1, 1);
}

}  // namespace

DateChooserDialog::DateChooserDialog(QWidget* owner, std::optional<CalendarDate> initial)
    : QDialog(owner ? owner->window() : nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint) {
  setWindowTitle(QString::fromLatin1(kDateChooserCaption));
  setModal(true);
  QtWindowSystem* system = QtWindows();
  const QString family = system ? system->DeviceFamily() : font().family();
  const QFont face = CreatePointFont(family, kDateChooserFontPoints, FontWeight::kNormal, FontUnderline::kNo);
  setFont(face);

  calendar_ = new QCalendarWidget(this);
  calendar_->setDateRange(kFirstDay, kLastDay);
  calendar_->setGridVisible(false);
  // No marker on today's date: every day looks alike until it is selected.
  calendar_->setDateTextFormat(QDate::currentDate(), QTextCharFormat());
  const QDate start = initial ? QDate(initial->year, initial->month, initial->day) : QDate();
  calendar_->setSelectedDate(start.isValid() ? start : QDate::currentDate());
  Place(calendar_, face, kDateChooserCalendar);
  FitMonth(calendar_, calendar_->geometry());

  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ok_->setDefault(true);
  Place(ok_, face, kDateChooserOk);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setAutoDefault(false);
  Place(cancel_, face, kDateChooserCancel);
  connect(ok_, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
  connect(cancel_, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
  // The calendar takes Enter itself; there, as on the dialog, it means OK.
  connect(calendar_, &QCalendarWidget::activated, ok_, &QPushButton::click);

  const QPoint size = DialogUnits(face, kDateChooserBox.width, kDateChooserBox.height);
  setFixedSize(size.x(), size.y());
  if (owner) move(Position(owner, this->size()));
  calendar_->setFocus(Qt::OtherFocusReason);
}

CalendarDate DateChooserDialog::Selection() const {
  const QDate date = calendar_->selectedDate();
  return {date.year(), date.month(), date.day()};
}

// Escape reaches here; like the title bar's close it is not one of the two
// buttons, so the dialog stays.
void DateChooserDialog::reject() {}

void DateChooserDialog::closeEvent(QCloseEvent* event) { event->ignore(); }

void InstallDateChooserDialog() {
  SetDateDialogPresenter([](const DateDialogRequest& request) {
    QtWindowSystem* system = QtWindows();
    QWidget* field = system ? system->WidgetOf(request.owner) : nullptr;
    DateChooserDialog dialog(field, request.initial);
    DateDialogAnswer answer;
    if (dialog.exec() == QDialog::Accepted) {
      answer.result = DateDialogResult::kOk;
      answer.selection = dialog.Selection();
    }
    return answer;
  });
}

}  // namespace tovrel::platform
