/*
 * Shows a table's window with Qt and passes its input to the hooks in Events(). paintEvent wraps a
 * QPainter in a QtPaintSurface and hands it to gridPaint, so the hook decides what the table
 * shows. Bar actions and wheel notches both end in Request, which calls gridScroll; the bar itself
 * moves when SetPosition is called, as QtWindowSystem::SetScrollPos does. The left button goes
 * straight to gridButtonDown and gridButtonUp. With a QtWindowSystem installed, the input hooks
 * run inside its RunCallback, so a window destroyed by a hook is deleted later, not under the
 * running handler.
 */
#include "platform/qt/qt_grid_window.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QWheelEvent>

#include "platform/qt/accessibility.h"
#include "platform/qt/qt_window_system.h"

namespace tovrel::platform {
namespace {

// Red is in bits 16 to 23, green in 8 to 15, blue in 0 to 7: 0xFF8000 becomes 255, 128, 0. Higher
// bits are dropped.
QColor ToQColor(Color color) { return QColor((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF); }

Color FromQColor(const QColor& color) { return Rgb(color.red(), color.green(), color.blue()); }

int Step(int from, int to) { return to > from ? 1 : to < from ? -1 : 0; }

// Native drawing on a QPainter: lines and rectangles end before their last pixel.
class QtPaintSurface : public PaintSurface {
 public:
  QtPaintSurface(QPainter& painter, const QWidget& widget) : painter_(painter), widget_(widget) {}

  void DrawLine(int x1, int y1, int x2, int y2, Color color) override {
    // A line without length has no pixel left once its last one is taken away; drawLine would
    // still colour one.
    if (x1 == x2 && y1 == y2) return;
    painter_.setPen(QPen(ToQColor(color), 0));
    // QPainter colours the end pixel too, so the end steps back towards the start: (0,5) to (10,5)
    // colours x 0 to 9. A coordinate that does not change has step 0.
    painter_.drawLine(QPoint(x1, y1), QPoint(x2 - Step(x1, x2), y2 - Step(y1, y2)));
  }

  void FillRect(const Rect& rect, Color color) override {
    if (rect.width <= 0 || rect.height <= 0) return;
    painter_.fillRect(QRect(rect.x, rect.y, rect.width, rect.height), ToQColor(color));
  }

  void DrawText(const Rect& rect, std::string_view text, int fontNumber, Color color) override {
    if (rect.width <= 0 || rect.height <= 0 || text.empty()) return;
    QRect box(rect.x, rect.y, rect.width, rect.height);
    const QtWindowSystem* system = QtWindows();
    // No installed system or an empty font slot falls back to the widget's own font.
    const QFont* font = system ? system->GetFont(fontNumber) : nullptr;
    // Saved so that the clip and font set here do not reach the hook's next drawing call on the
    // same painter.
    painter_.save();
    painter_.setClipRect(box, Qt::IntersectClip);
    painter_.setFont(font ? *font : widget_.font());
    painter_.setPen(ToQColor(color));
    // No mnemonic processing: "&" shows as itself.
    painter_.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, FromCoreText(text));
    painter_.restore();
  }

  Color HighlightColor() override { return FromQColor(widget_.palette().color(QPalette::Highlight)); }
  Color HighlightTextColor() override { return FromQColor(widget_.palette().color(QPalette::HighlightedText)); }
  Color TextColor() override { return FromQColor(widget_.palette().color(QPalette::WindowText)); }

 private:
  // Both are borrowed: the surface is a local of paintEvent and must not be kept after it.
  QPainter& painter_;
  const QWidget& widget_;
};

// The same style metric as QtWindowSystem::GetVScrollWidth, so sizes computed there match the bars
// placed here.
int BarExtent() { return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent); }

}  // namespace

GridWindow::GridWindow(QWidget* parent, uint32_t style) : QWidget(parent) {
  setAutoFillBackground(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, Qt::white);
  setPalette(colours);
  setCursor(Qt::ArrowCursor);
  auto makeBar = [this](Qt::Orientation orientation, ScrollBar which) {
    auto* bar = new QScrollBar(orientation, this);
    bar->setRange(0, 0);
    // A click on a bar leaves the keyboard focus where it was.
    bar->setFocusPolicy(Qt::NoFocus);
    QObject::connect(bar, &QAbstractSlider::actionTriggered, this, [this, which](int action) { OnAction(which, action); });
    return bar;
  };
  // Bars are made here or not at all; a missing one stays null, which the methods below test for.
  if (style & kStyleVScroll) vertical_ = makeBar(Qt::Vertical, ScrollBar::kVertical);
  if (style & kStyleHScroll) horizontal_ = makeBar(Qt::Horizontal, ScrollBar::kHorizontal);
  PlaceBars();
}

// Clamped at zero: a window 10 wide with a bar of 16 has a client width of 0, not -6.
QRect GridWindow::ClientRect() const {
  int extent = BarExtent();
  return QRect(0, 0, std::max(0, width() - (vertical_ ? extent : 0)),
               std::max(0, height() - (horizontal_ ? extent : 0)));
}

void GridWindow::SetRange(ScrollBar which, int minimum, int maximum, Redraw redraw) {
  QScrollBar* bar = Bar(which);
  if (!bar) return;
  // Must come before the change, or the bar would already have scheduled its repaint.
  HoldBack(bar, redraw);
  QSignalBlocker quiet(bar);
  // A maximum below the minimum gives a range of one value: 5 to 3 becomes 5 to 5.
  bar->setRange(minimum, std::max(minimum, maximum));
  if (redraw == Redraw::kNow) bar->update();
}

bool GridWindow::Position(ScrollBar which, int* position) const {
  QScrollBar* bar = Bar(which);
  *position = bar ? bar->value() : 0;
  return bar != nullptr;
}

int GridWindow::SetPosition(ScrollBar which, int position, Redraw redraw) {
  QScrollBar* bar = Bar(which);
  if (!bar) return 0;
  HoldBack(bar, redraw);
  // setSliderPosition can emit actionTriggered, which would come back through OnAction as a new
  // scroll request.
  QSignalBlocker quiet(bar);
  // Qt clamps to the range, so the returned value can differ from the one asked for: 25 in a range
  // of 0 to 20 answers 20.
  bar->setValue(position);
  bar->setSliderPosition(bar->value());
  return bar->value();
}

void GridWindow::PlaceBars() {
  int extent = BarExtent();
  QRect client = ClientRect();
  if (vertical_) vertical_->setGeometry(client.width(), 0, extent, client.height());
  if (horizontal_) horizontal_->setGeometry(0, client.height(), client.width(), extent);
}

void GridWindow::resizeEvent(QResizeEvent*) { PlaceBars(); }

// A bar keeps its look while its updates are off; the grid's next repaint
// turns them on again, which repaints the bar (paintEvent).
void GridWindow::HoldBack(QScrollBar* bar, Redraw redraw) {
  if (redraw == Redraw::kLater && bar->isVisible()) bar->setUpdatesEnabled(false);
}

void GridWindow::paintEvent(QPaintEvent*) {
  // Done before the hook is looked up, so held-back bars are released even when nothing paints the
  // table.
  for (QScrollBar* bar : {vertical_, horizontal_}) {
    if (bar && !bar->updatesEnabled()) bar->setUpdatesEnabled(true);
  }
  const auto& paint = Events().gridPaint;
  if (!paint) return;
  QPainter painter(this);
  painter.setClipRect(ClientRect(), Qt::IntersectClip);
  QtPaintSurface surface(painter, *this);
  paint(QtWindowSystem::HandleOf(this), surface);
  // Whatever changed the highlight or the rows in view also repaints.
  AnnounceGridChange(this);
}

void GridWindow::Request(ScrollBar bar, ScrollRequest request, int track) {
  WindowHandle handle = QtWindowSystem::HandleOf(this);
  const auto& scroll = Events().gridScroll;
  if (!scroll || !handle) return;
  // The hook may destroy this window; members must not be touched afterwards unless the pointer is
  // still set.
  QPointer<GridWindow> alive(this);
  if (QtWindowSystem* system = QtWindows()) system->RunCallback([&] { scroll(handle, bar, request, track); });
  else scroll(handle, bar, request, track);
  if (alive) AnnounceGridChange(this);
}

void GridWindow::OnAction(ScrollBar which, int action) {
  QScrollBar* bar = Bar(which);
  // Qt has already moved the slider but not yet the value, so the target is read before the reset
  // below. After this handler Qt copies the slider position into the value, which then changes
  // nothing unless SetPosition was called.
  int track = bar->sliderPosition();
  // The bar keeps its position; the procedure decides where it goes.
  bar->setSliderPosition(bar->value());
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub: return Request(which, ScrollRequest::kLineUp, 0);
    case QAbstractSlider::SliderSingleStepAdd: return Request(which, ScrollRequest::kLineDown, 0);
    case QAbstractSlider::SliderPageStepSub: return Request(which, ScrollRequest::kPageUp, 0);
    case QAbstractSlider::SliderPageStepAdd: return Request(which, ScrollRequest::kPageDown, 0);
    case QAbstractSlider::SliderToMinimum: return Request(which, ScrollRequest::kTop, 0);
    case QAbstractSlider::SliderToMaximum: return Request(which, ScrollRequest::kBottom, 0);
    case QAbstractSlider::SliderMove: return Request(which, ScrollRequest::kThumbTrack, track);
    default: return;
  }
}

void GridWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (focusPolicy() & Qt::ClickFocus) setFocus(Qt::MouseFocusReason);
  WindowHandle handle = QtWindowSystem::HandleOf(this);
  const auto& down = Events().gridButtonDown;
  // The handle is null once ForgetTree has run, so a window awaiting deletion reports no presses.
  if (!down || !handle) return;
  QPoint at = event->position().toPoint();
  QPointer<GridWindow> alive(this);
  if (QtWindowSystem* system = QtWindows()) system->RunCallback([&] { down(handle, at.x(), at.y()); });
  if (alive) AnnounceGridChange(this);
}

void GridWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  QPoint at = event->position().toPoint();
  // Qt sends the release to the pressed window wherever it happens.
  if (!rect().contains(at)) return;
  WindowHandle handle = QtWindowSystem::HandleOf(this);
  const auto& up = Events().gridButtonUp;
  if (!up || !handle) return;
  if (QtWindowSystem* system = QtWindows()) system->RunCallback([&] { up(handle, at.x(), at.y()); });
}

// QWidget's own version would call mousePressEvent and report a second press.
void GridWindow::mouseDoubleClickEvent(QMouseEvent*) {}

void GridWindow::wheelEvent(QWheelEvent* event) {
  QPoint delta = event->angleDelta();
  bool sideways = delta.y() == 0 && delta.x() != 0;
  ScrollBar which = sideways ? ScrollBar::kHorizontal : ScrollBar::kVertical;
  if (!Bar(which)) {
    // Without a bar for this direction the event goes on to the parent.
    event->ignore();
    return;
  }
  wheelRemainder_ += sideways ? delta.x() : delta.y();
  constexpr int kNotch = 120;
  // Fine-grained wheels send parts of a notch, which add up here: three events of 50 make 150, one
  // notch with 30 kept. A delta of -240 is two notches, so six line-down requests.
  while (wheelRemainder_ >= kNotch || wheelRemainder_ <= -kNotch) {
    ScrollRequest request = wheelRemainder_ > 0 ? ScrollRequest::kLineUp : ScrollRequest::kLineDown;
    wheelRemainder_ += wheelRemainder_ > 0 ? -kNotch : kNotch;
    for (int i = 0; i < kWheelLinesPerNotch; ++i) Request(which, request, 0);
  }
  event->accept();
}

}  // namespace tovrel::platform
