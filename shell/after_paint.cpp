#include "shell/after_paint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace tovrel {
namespace {

// Watches every paint of the application until one lands in its window: the
// widgets of a newly shown frame paint themselves, the window itself may not.
class AfterPaint : public QObject {
 public:
  // Owned by the window: a window closed first takes the step with it (the
  // shut-down does what the step would have done).
  AfterPaint(QWidget* window, std::function<void()> step) : QObject(window), window_(window), step_(std::move(step)) {
    QCoreApplication::instance()->installEventFilter(this);
    QTimer::singleShot(kAfterPaintWaitMs, this, [this] { Run(); });
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !posted_) {
      auto* widget = qobject_cast<QWidget*>(watched);
      if (widget != nullptr && window_ != nullptr && widget->window() == window_) {
        posted_ = true;
        // The rest of the paint, and its flush to the screen, come first.
        QTimer::singleShot(0, this, [this] { Run(); });
      }
    }
    return false;
  }

 private:
  void Run() {
    if (ran_) return;
    ran_ = true;
    QCoreApplication::instance()->removeEventFilter(this);
    step_();
    deleteLater();
  }

  QPointer<QWidget> window_;
  std::function<void()> step_;
  bool posted_ = false;
  bool ran_ = false;
};

}  // namespace

void RunAfterNextPaint(QWidget* window, std::function<void()> step) {
  if (window == nullptr) return;
  new AfterPaint(window, std::move(step));
}

}  // namespace tovrel
