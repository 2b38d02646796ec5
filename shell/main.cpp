// The process entry: the command line, the device window, the runtime, the
// message loop; headless runs and screenshots on Qt's offscreen platform.
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QStyleFactory>
#include <QTimer>
#include <QtGlobal>

#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "documents/document_store.h"
#include "documents/dom_tree.h"
#include "documents/held_writes.h"
#include "forms/forms_environment.h"
#include "media/files_directory.h"
#include "net/secure_transport.h"
#include "platform/device_settings.h"
#include "platform/network_settings.h"
#include "platform/qt/date_chooser_dialog.h"
#include "platform/qt/font_warm_up.h"
#include "platform/qt/message_presenter.h"
#include "platform/qt/qt_window_system.h"
#include "runtime/app_manager.h"
#include "runtime/application.h"
#include "runtime/error_log.h"
#include "runtime/runtime_state.h"
#include "runtime/settings.h"
#include "runtime/startup.h"
#include "shell/action_recorder.h"
#include "shell/after_paint.h"
#include "shell/app_menus.h"
#include "shell/app_watch.h"
#include "script/engine.h"
#include "shell/command_line.h"
#include "shell/data_locations.h"
#include "shell/device_zoom.h"
#include "shell/diagnostics_archive.h"
#include "shell/exit_signals.h"
#include "shell/headless_session.h"
#include "devices/serial_mock.h"
#include "shell/headless_runner.h"
#include "shell/reader.h"
#include "shell/host_catalog.h"
#include "shell/shell_windows.h"
#include "shell/single_instance.h"
#include "shell/strip_accessibility.h"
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

// A reader already running takes configurations offered by later starts.
void OpenOffered(const std::string& location) {
  if (QWidget* device = GetDeviceTopWindow()) {
    device->showNormal();
    device->raise();
    device->activateWindow();
  }
  SetDocumentCacheEnabled(false);
  OpenAppFromConfig(location);
}

#ifndef TOVREL_BUILD_TYPE
#define TOVREL_BUILD_TYPE "unknown"
#endif

std::string DuktapeVersion() {
  const uint32_t version = EngineVersion() / 1000;  // the engine's own major*10000 + minor*100 + patch
  return std::to_string(version / 10000) + "." + std::to_string(version / 100 % 100) + "." +
         std::to_string(version % 100);
}

std::string RunningProgramPath() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

// The settings in force, and every TOVREL_ variable that was set.
NamedValues SettingsInForce(const std::string& dataDirectory) {
  const Settings& settings = GetSettings();
  const platform::NetworkSettings& network = platform::GetNetworkSettings();
  const platform::DeviceSettings& devices = platform::GetDeviceSettings();
  NamedValues values = {
      {"cacheDirectory", settings.cacheDirectory},
      {"filesDirectory", GetFilesDirectory()},
      {"dataDirectory", dataDirectory},
      {"startUrl", settings.startUrl.empty() ? DefaultStartUrl() : settings.startUrl},
      {"scriptTimeLimitMs", std::to_string(settings.scriptTimeLimitMs)},
      {"inputWaitLimitMs", std::to_string(settings.inputWaitLimitMs)},
      {"scriptHeapLimitBytes", std::to_string(settings.scriptHeapLimitBytes)},
      {"connectTimeoutMs", std::to_string(network.connectTimeoutMs)},
      {"receiveTimeoutMs", std::to_string(network.receiveTimeoutMs)},
      {"exchangeDeadlineMs", std::to_string(network.exchangeDeadlineMs)},
      {"caFile", network.caFile},
      {"com1Path", devices.com1Path},
      {"com2Path", devices.com2Path},
      {"scannerDevice", devices.scannerDevice},
      {"scannerLine", devices.scannerLine},
      {"codePage", std::to_string(static_cast<int>(settings.codePage))},
  };
  for (char** variable = environ; *variable != nullptr; ++variable) {
    std::string entry = *variable;
    size_t equals = entry.find('=');
    if (entry.rfind("TOVREL_", 0) == 0 && equals != std::string::npos) {
      values.emplace_back("environment " + entry.substr(0, equals), entry.substr(equals + 1));
    }
  }
  return values;
}

int RunDiagnostics(const std::string& archive) {
  const std::string dataDirectory = DataDirectoryFor(ProgramDirectory(RunningProgramPath()));
  SetDataDirectory(dataDirectory);
  DiagnosticsInput input;
  input.product = kProductLine;
  input.build = std::string("build ") + TOVREL_BUILD_TYPE + ", compiler " + __VERSION__;
  input.libraries = {
      {"Qt", std::string(qVersion()) + " (built with " QT_VERSION_STR ")"},
      {"Duktape", DuktapeVersion()},
      {"zlib", zlibVersion()},
      {"libcurl", SecureTransportLibraryVersion()},
  };
  input.settings = SettingsInForce(dataDirectory);
  input.storeDirectory = GetSettings().cacheDirectory;
  OpenDocumentHeap();
  std::string error;
  const int result = WriteDiagnosticsArchive(archive, input, &error);
  CloseDocumentHeap();
  if (result != 0) {
    std::fprintf(stderr, "tovrel: %s\n", error.c_str());
    return 1;
  }
  std::printf("tovrel: diagnostics written to %s\n", archive.c_str());
  return 0;
}

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

int Run(int argc, char** argv) {
  const auto started = std::chrono::steady_clock::now();
  // Everything the run changes belongs to it, and goes after the windows and Qt itself.
  Reader reader;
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
  reader.TakeSettings(line);
  if (line.diagnosticsFile) return RunDiagnostics(*line.diagnosticsFile);
  if (line.recordFile && !HasDisplay()) {
    std::fprintf(stderr, "tovrel: --record needs a display (DISPLAY and WAYLAND_DISPLAY are unset)\n");
    return 2;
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
    PrepareHeadlessDevices();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QuietOffscreenNotes);
  }

  const RunMode mode = line.headless ? RunMode::kHeadless : RunMode::kWindowed;

  // The reader zooms the device itself, pixel for pixel: Qt's own scale
  // factor becomes that zoom, and Qt is kept from scaling a second time.
  ZoomInputs zoom;
  zoom.commandLine = line.zoom;
  zoom.headless = mode == RunMode::kHeadless;
  if (const char* setting = std::getenv("TOVREL_ZOOM"); setting && *setting) {
    zoom.setting = ParseZoom(setting);
    if (!zoom.setting) {
      std::fprintf(stderr, "tovrel: TOVREL_ZOOM=%s is not a whole number from 1 to %d; ignored\n", setting, kMaxZoom);
    }
  }
  if (const char* qtScale = std::getenv("QT_SCALE_FACTOR")) {
    zoom.qtScale = ParseQtScale(qtScale);
    qunsetenv("QT_SCALE_FACTOR");
  }

  // Read while the application object is made; waited for before the fonts.
  // The reading looks up variables of the environment, so it waits when the
  // toolkit's start changes them (it takes a launcher's start-up notice out).
  std::optional<platform::FontConfigWarmUp> fontConfig;
  if (!qEnvironmentVariableIsSet("DESKTOP_STARTUP_ID")) fontConfig.emplace();
  QApplication app(argc, argv);
  if (!fontConfig) fontConfig.emplace();
  // From here on a stop signal is kept until the reader can end as Exit does.
  ExitSignals exitSignals;
  if (QScreen* screen = QGuiApplication::primaryScreen()) zoom.availableHeight = screen->availableGeometry().height();
  SetDeviceZoom(ChooseZoom(zoom));
  if (QStyle* style = QStyleFactory::create(QStringLiteral("Windows"))) QApplication::setStyle(style);
  // A headless run's pictures must not depend on when the text cursor blinked.
  if (mode == RunMode::kHeadless) QApplication::setCursorFlashTime(0);
  const std::optional<std::string> configuration = line.Configuration();
  // Only a reader on the same screen with the same store takes the configuration.
  const bool handsOver = TakesPartInHandOver(mode == RunMode::kHeadless, QGuiApplication::platformName());
  const QString instanceName = InstanceNameFor(DisplayIdentity(), GetSettings().cacheDirectory);
  // A watching reader is the author's own: it opens the configuration itself.
  if (configuration && handsOver && !line.watch) {
    // The running reader has its own working directory: hand it a location that means the same there.
    long readerPid = 0;
    if (OfferToRunningReader(instanceName, AbsoluteLocation(*configuration, std::filesystem::current_path().string()),
                             2000, &readerPid)) {
      std::printf("tovrel: %s handed to the running reader (process %ld)\n", configuration->c_str(), readerPid);
      return 0;
    }
  }

  fontConfig->Wait();
  platform::QtWindowSystem windows(mode == RunMode::kHeadless ? platform::DesktopAccess::kRecordOnly
                                                              : platform::DesktopAccess::kAllowed);
  InstallShellEnvironment();
  InstallShellAccessibility();
  const std::string programPath = QCoreApplication::applicationFilePath().toStdString();
  SetDataDirectory(DataDirectoryFor(ProgramDirectory(programPath)));
  platform::InstallMessagePresenter(mode == RunMode::kHeadless ? platform::BoxPresentation::kPrint
                                                                : platform::BoxPresentation::kDialog);
  // Without a store directory nothing the user does could be kept: say so and stop.
  if (!EnsureCacheDirectory()) return 1;
  StartErrorLog();
  RuntimeHooks hooks;
  hooks.startRuntime = [] { StartRuntime(HostCatalog()); };
  hooks.shutdownRuntime = [] { ShutdownRuntime(); };
  if (!CreateShellWindows(mode, std::move(hooks))) return 0;
  const double windowsReady = MillisecondsSince(started);
  // Enter in a text area runs its event, and only then is the key consumed.
  platform::Events().onReturnHandled = [](platform::WindowHandle control) {
    return DispatchActionFromWindow(control) == EventResult::kHandled;
  };
  if (mode == RunMode::kWindowed) {
    platform::InstallMessagePresenter(platform::BoxPresentation::kDialog, GetDeviceTopWindow());
    platform::InstallDateChooserDialog();
  } else {
    InstallHeadlessDateChooser();
  }
  SetOverridePath(OverridePathFor(programPath));

  // What the start saves into the store waits until its first frame has been
  // seen; every way out of the run writes it, if nothing did before.
  HoldStoreWrites();
  struct HeldWritesAtEnd {
    ~HeldWritesAtEnd() { WriteHeldStoreFiles(); }
  } heldWritesAtEnd;
  if (configuration) {
    SetDocumentCacheEnabled(false);
    OpenAppFromConfig(*configuration);
  } else {
    LoadDefaultApplication();
  }
  WriteStartupTimings(GetSettings().cacheDirectory,
                      {{"windows_and_runtime_ms", std::to_string(windowsReady)},
                       {"first_frame_ms", std::to_string(MillisecondsSince(started))}});

  std::unique_ptr<AppWatcher> watcher;
  if (line.watch && configuration) {
    watcher = std::make_unique<AppWatcher>(*configuration);
    std::string why;
    if (watcher->Start(&why)) {
      std::fprintf(stderr, "tovrel: watching %s: an edit reopens the application\n", configuration->c_str());
    } else {
      std::fprintf(stderr, "tovrel: --watch: %s; nothing is watched\n", why.c_str());
      watcher.reset();
    }
  }

  InstanceServer instances(OpenOffered);
  if (handsOver) instances.Listen(instanceName);

  // Ends the reader as File > Exit does, which stores the open frame's values.
  const bool runsHeadless = mode == RunMode::kHeadless;
  exitSignals.Arm(runsHeadless ? 0 : 1, [runsHeadless](int) {
    if (runsHeadless) EndHeadlessRun();
    RunPopupCommand(StripKind::kMenu, kCommandExit);
  });

  // A headless run's runner writes them once it has looked at the screen.
  if (!runsHeadless) RunAfterNextPaint(GetDeviceTopWindow(), [] { WriteHeldStoreFiles(); });

  int status = 0;
  if (runsHeadless) {
    HeadlessRequest request;
    request.actionsFile = line.actionsFile.value_or("");
    request.updateScreenshots = line.updateScreenshots;
    request.screenshotFile = line.screenshotFile.value_or("");
    request.allowErrors = line.allowErrors;
    status = RunHeadless(request);
  } else {
    std::unique_ptr<ActionRecorder> recorder;
    if (line.recordFile) {
      std::string error;
      recorder = ActionRecorder::Start(*line.recordFile, &error);
      if (!recorder) {
        std::fprintf(stderr, "tovrel: --record: %s\n", error.c_str());
        DestroyShellWindows();
        return 2;
      }
    }
    status = app.exec();
  }
  DestroyShellWindows();
  StopErrorLog();
  platform::SetMessagePresenter({});
  // As a shell reports a process a signal ended.
  if (const int signalNumber = ExitSignals::Received()) return 128 + signalNumber;
  return status;
}

}  // namespace
}  // namespace tovrel

// Tests only: TOVREL_MAPS_AT_EXIT names a file that gets the process's memory
// map as the run ends, to show which shared objects a run needed. Nothing is
// ever unloaded, so the map at the end holds everything mapped before.
static void WriteMemoryMapForTests() {
  const char* path = std::getenv("TOVREL_MAPS_AT_EXIT");
  if (path == nullptr || path[0] == '\0') return;
  // Read as a stream: the file reports no size.
  std::ifstream maps("/proc/self/maps");
  std::ofstream out(path, std::ios::trunc);
  out << maps.rdbuf();
  if (!maps || !out) std::fprintf(stderr, "tovrel: TOVREL_MAPS_AT_EXIT: %s could not be written\n", path);
}

int main(int argc, char** argv) {
  const int status = tovrel::Run(argc, argv);
  WriteMemoryMapForTests();
  return status;
}
