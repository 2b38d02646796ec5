// The Qt toolkit offscreen under the application fixture: its window system
// with the desktop recorded only, and the device's content window.
#include <QApplication>
#include <memory>

#include "platform/qt/qt_window_system.h"
#include "tests/platform/content_window.h"
#include "tests/platform/qt_app.h"
#include "tests/runtime/app_fixture.h"

namespace tovrel::testing {
namespace {

class QtTestToolkit : public TestToolkit {
 public:
  QtTestToolkit() {
    TestApp();
    windows_ = std::make_unique<platform::QtWindowSystem>(platform::DesktopAccess::kRecordOnly);
  }

  platform::WindowHandle ShowContentWindow() override {
    content_ = testing::ShowContentWindow(*windows_);
    return content_;
  }
  void DestroyContentWindow() override {
    if (content_ != nullptr) windows_->DestroyWindow(content_);
    content_ = nullptr;
  }
  void Settle() override { QApplication::processEvents(); }

 private:
  std::unique_ptr<platform::QtWindowSystem> windows_;
  platform::WindowHandle content_ = nullptr;
};

}  // namespace

std::unique_ptr<TestToolkit> StartQtToolkit() { return std::make_unique<QtTestToolkit>(); }

}  // namespace tovrel::testing
