// The reader's command line: options begin with "--"; every other word is a
// configuration location, and only exactly one of them opens a configuration.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tovrel {

// Locations are kept to 259 characters, as the configuration reader takes them.
constexpr size_t kLocationCapacity = 260;

struct CommandLine {
  bool help = false;
  bool version = false;
  bool headless = false;
  bool updateScreenshots = false;  // `expect screenshot` rewrites its reference pictures
  bool allowErrors = false;  // error reports no `expect box` took do not fail a headless run
  bool watch = false;  // reopen the configuration's application when its files change
  std::optional<std::string> cacheDirectory;
  std::optional<std::string> screenshotFile;
  std::optional<std::string> actionsFile;
  std::optional<std::string> recordFile;  // a windowed run writes the user's actions there
  std::optional<std::string> startUrl;
  std::optional<std::string> diagnosticsFile;
  std::optional<std::string> zoomText;
  std::optional<int> zoom;  // --zoom N, checked
  std::vector<std::string> locations;
  std::string error;  // non-empty: a usage error, the program ends with status 2

  // The configuration to open: the one location when there is exactly one.
  std::optional<std::string> Configuration() const;
};

// Parses the words after the program name.
CommandLine ParseCommandLine(const std::vector<std::string>& words);

// The --help text.
std::string UsageText(const std::string& program);

// The directory of the program path with a final "/" ("" without one), and
// the start application's replacement file in the reader's data directory
// (see DataDirectoryFor).
std::string ProgramDirectory(const std::string& programPath);
std::string OverridePathFor(const std::string& programPath);

}  // namespace tovrel
