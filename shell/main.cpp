// The process entry: the command line, the device window, the runtime, the
// message loop; headless runs and screenshots on Qt's offscreen platform.
#include <QApplication>
#include <QStyleFactory>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "documents/document_store.h"
#include "forms/forms_environment.h"
#include "platform/qt/message_presenter.h"
#include "platform/qt/qt_window_system.h"
#include "runtime/app_manager.h"
#include "runtime/application.h"
#include "runtime/runtime_state.h"
#include "runtime/settings.h"
#include "runtime/startup.h"
#include "shell/app_menus.h"
#include "shell/command_line.h"
#include "shell/headless_run.h"
#include "shell/shell_windows.h"
#include "shell/single_instance.h"
#include "shell/title_strip.h"
#include "widgets/status_strip.h"

namespace tovrel {
namespace {

// Headless runs print what the user would have seen; Qt's notes about the
// offscreen platform itself (no window masks, no runtime directory) are noise there.
void QuietOffscreenNotes(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.startsWith(QLatin1String("This plugin does not support setting window masks")) ||
      text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) {
    return;
  }
  std::fputs(qFormatLogMessage(type, context, text).toLocal8Bit().constData(), stderr);
  std::fputc('\n', stderr);
}

constexpr const char* kDefaultScreenshot = "tovrel-device.png";

bool HasDisplay() {
  auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
  };
  return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

void InstallShellEnvironment() {
  FormsEnvironment environment;
  environment.showProgress = [](const char* text) { DrawStatusText(text); };
  environment.boldLabels = [] { return GetRuntimeState().boldLabels; };
  environment.setTitleStrip = [](const char* text) { SetTitleStrip(text); };
  environment.showFrameMenus = [](const DomNode* frame) {
    RemoveAppMenus();
    BuildAppMenus(frame);
  };
  SetFormsEnvironment(std::move(environment));
  SetMenuEventDispatcher([](DomNode* item) { DispatchEvent(item, "ActionEvent"); });
}

// A reader already running takes configurations offered by later starts.
void OpenOffered(const std::string& location) {
  if (DeviceWindow* device = GetDeviceWindow()) {
    device->showNormal();
    device->raise();
    device->activateWindow();
  }
  SetDocumentCacheEnabled(false);
  OpenAppFromConfig(location);
}

int Run(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  CommandLine line = ParseCommandLine(words);
  const std::string program = argc > 0 ? argv[0] : "tovrel";
  if (!line.error.empty()) {
    std::fprintf(stderr, "tovrel: %s\n%s", line.error.c_str(), UsageText(program).c_str());
    return 2;
  }
  if (line.help) {
    std::fputs(UsageText(program).c_str(), stdout);
    return 0;
  }
  if (line.version) {
    std::printf("%s\n", kProductLine);
    return 0;
  }
  if (!line.headless && !HasDisplay()) {
    line.headless = true;
    if (!line.screenshotFile) line.screenshotFile = kDefaultScreenshot;
    std::fprintf(stderr,
                 "tovrel: no display (DISPLAY and WAYLAND_DISPLAY are unset); running headless and "
                 "writing the device picture to %s\n",
                 line.screenshotFile->c_str());
  }
  if (line.headless) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QuietOffscreenNotes);
  }

  ApplySettingsFromEnvironment();
  if (line.cacheDirectory) MutableSettings().cacheDirectory = *line.cacheDirectory;
  if (line.startUrl) MutableSettings().startUrl = *line.startUrl;
  SetCacheDirectory(GetSettings().cacheDirectory);
  const RunMode mode = line.headless ? RunMode::kHeadless : RunMode::kWindowed;

  QApplication app(argc, argv);
  if (QStyle* style = QStyleFactory::create(QStringLiteral("Windows"))) QApplication::setStyle(style);
  const std::optional<std::string> configuration = line.Configuration();
  if (configuration && mode == RunMode::kWindowed && OfferToRunningReader(DefaultInstanceName(), *configuration)) {
    return 0;
  }

  platform::QtWindowSystem windows(mode == RunMode::kHeadless ? platform::DesktopAccess::kRecordOnly
                                                              : platform::DesktopAccess::kAllowed);
  InstallShellEnvironment();
  const std::string programPath = QCoreApplication::applicationFilePath().toStdString();
  SetExecutableDirectory(ProgramDirectory(programPath));
  platform::InstallMessagePresenter(mode == RunMode::kHeadless ? platform::BoxPresentation::kPrint
                                                                : platform::BoxPresentation::kDialog);
  RuntimeHooks hooks;
  hooks.startRuntime = [] { StartRuntime(); };
  hooks.shutdownRuntime = [] { ShutdownRuntime(); };
  if (!CreateShellWindows(mode, std::move(hooks))) return 0;
  // Enter in a text area runs its event, and only then is the key consumed.
  platform::Events().onReturnHandled = [](platform::WindowHandle control) {
    return DispatchActionFromWindow(control) == EventResult::kHandled;
  };
  if (mode == RunMode::kWindowed) {
    platform::InstallMessagePresenter(platform::BoxPresentation::kDialog, GetDeviceWindow());
  }
  SetOverridePath(OverridePathFor(programPath));

  if (configuration) {
    SetDocumentCacheEnabled(false);
    OpenAppFromConfig(*configuration);
  } else {
    LoadDefaultApplication();
  }

  InstanceServer instances(OpenOffered);
  if (mode == RunMode::kWindowed) instances.Listen(DefaultInstanceName());

  int status = 0;
  if (mode == RunMode::kHeadless && (line.actionsFile || line.screenshotFile)) {
    HeadlessRequest request;
    request.actionsFile = line.actionsFile.value_or("");
    request.screenshotFile = line.screenshotFile.value_or("");
    status = RunHeadless(request);
  } else {
    status = app.exec();
  }
  DestroyShellWindows();
  platform::SetMessagePresenter({});
  return status;
}

}  // namespace
}  // namespace tovrel

int main(int argc, char** argv) { return tovrel::Run(argc, argv); }
