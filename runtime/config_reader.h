// The configuration reader: key=value lines that name an application and
// where its document lives. Reading a configuration installs the application
// as a document that holds only the configuration, as attributes of its root.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrel {

// A configuration text records at most this many pairs; later pairs are ignored.
constexpr size_t kMaxConfigPairs = 128;

// Name buffers of the callers: the name handed back is cut to capacity - 1.
constexpr size_t kScriptConfigNameCapacity = 35;    // sys.LoadAppConfig
constexpr size_t kLocationConfigNameCapacity = 36;  // OpenAppFromConfig
constexpr size_t kInstallConfigNameCapacity = 128;  // sys.InstallApp

// The keys the reader itself reads from a configuration (letter case is
// ignored); any other key is kept and read by preference.GetPreference.
struct ConfigurationKey {
  std::string_view key;
  std::string_view meaning;
};
inline constexpr ConfigurationKey kConfigurationKeys[] = {
    {"appname", "the application's name: its document, its store file and its script object"},
    {"AppRootDir", "where its document is fetched from: an http:// or https:// URL, else a directory"},
    {"MediaRootDir", "the base location of its pictures (an image's fileSpec)"},
    {"BoldLabels", "\"true\" (any case) draws labels and check boxes bold"},
};

// One key=value line as read, before trimming.
struct ConfigPair {
  std::string key;
  std::string value;
  size_t keyOffset = 0;  // where the key begins in the text (tools point authors at it)
};

// What one pass over a configuration text found.
struct ConfigText {
  std::vector<ConfigPair> pairs;  // in the order of the text, at most kMaxConfigPairs
  std::optional<std::string> appName;  // the untrimmed value of the last "appname" pair
};

// Scans text (up to its first NUL) with the five-state reader; never fails.
ConfigText ReadConfigText(std::string_view text);

// The text without leading and trailing spaces and tabs and, when at least two
// characters remain that begin and end with '"', without those quotes; nothing
// when only spaces and tabs were there.
std::optional<std::string_view> TrimValue(std::string_view text);

// The value the installed configuration holds for key (letter case
// ignored): that of the first pair whose trimmed key is key, trimmed, among
// the pairs the reader keeps (key and value not only blanks); none when no
// pair has it.
std::optional<std::string_view> ConfigValue(const ConfigText& config, std::string_view key);

// What an application already in the store means to a new configuration.
enum class StoredName {
  // Installed: refused like a loaded name, so that no script ever installs
  // over an application (its saved values and its root would be lost).
  kInstalled,
  // A configuration the user opens from the command line runs with the store
  // off: it may share the name and leaves the stored file as it is.
  kKeptAside,
};

// Reads the configuration and installs it: a new loaded document named after
// the application, one text attribute per trimmed pair, written to the store
// (with the store off only when no file of that name is there, so an installed
// application keeps its file). On success returns 0 and sets name to the
// application name cut to capacity - 1 characters. On failure reports 5303
// (after 5349 when the name is already loaded or, with kInstalled, stored;
// with a reason when it is the start application's), leaves no document
// behind and writes nothing; name is then "".
int LoadAppConfig(std::string_view text, std::string& name, size_t capacity,
                  StoredName stored = StoredName::kInstalled);

}  // namespace tovrel
