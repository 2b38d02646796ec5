// The program's own settings. Applications never see these; they come from
// the command line and the environment (TOVREL_<NAME>), read by the shell.
#pragma once

#include <string>

#include "platform/code_page.h"

namespace tovrel {

struct Settings {
  // Shown in the start application's URL field the first time it runs.
  // Empty means: the sample configuration that ships beside the program.
  std::string startUrl;
  // Directory of the document store files.
  std::string cacheDirectory = "cache";
  // Directory of the applications' local files; empty: `files` beside the store.
  std::string filesDirectory;
  // A script call running longer than this is stopped with a script error.
  int scriptTimeLimitMs = 10'000;
  // An application whose posted work (notifications and the like) keeps the
  // user's input waiting longer than this is stopped (platform/input_wait.h).
  int inputWaitLimitMs = 10'000;
  // Ceiling of the script engine's heap.
  size_t scriptHeapLimitBytes = 64u * 1024 * 1024;
  // The network's time limits and trust live in platform::NetworkSettings,
  // filled by ApplySettingsFromEnvironment as well.
  // Ceiling of the table cells' memory (cell arrays and texts together).
  size_t tableMemoryLimitBytes = 2'000'000;
  // The device paths live in platform::DeviceSettings, filled by
  // ApplySettingsFromEnvironment as well.
  // The device's ANSI code page, in which 8-bit texts become characters on
  // the screen, in actions files and in the log (platform/code_page.h).
  platform::CodePage codePage = platform::kDefaultCodePage;
};

const Settings& GetSettings();
Settings& MutableSettings();

// Overrides fields from TOVREL_START_URL, TOVREL_CACHE_DIR, TOVREL_FILES_DIR,
// TOVREL_SCRIPT_TIME_LIMIT_MS, TOVREL_INPUT_WAIT_LIMIT_MS, TOVREL_SCRIPT_HEAP_LIMIT, TOVREL_TABLE_MEMORY_LIMIT, TOVREL_COM1,
// TOVREL_COM2, TOVREL_SCANNER, TOVREL_SCANNER_LINE, TOVREL_CODE_PAGE (1250, 1251 or 1252),
// and the network settings from TOVREL_CONNECT_TIMEOUT_MS, TOVREL_RECEIVE_TIMEOUT_MS,
// TOVREL_EXCHANGE_DEADLINE_MS and TOVREL_CA_FILE. Malformed numbers are ignored.
void ApplySettingsFromEnvironment();

}  // namespace tovrel
