// What an operator asks a user to send: `tovrel --diagnostics FILE.tar.gz`.
// The archive holds the reader's version and build, the settings in force,
// library versions, the store listing (names, sizes, whether each file loads,
// never what the files hold), the error log and the last start-up's timings.
// Writing it contacts no server and changes nothing in the store.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovrel {

using NamedValues = std::vector<std::pair<std::string, std::string>>;

struct DiagnosticsInput {
  std::string product;        // name and version
  std::string build;          // build type and compiler
  NamedValues libraries;      // name, version
  NamedValues settings;       // name, value as in force
  std::string storeDirectory;
};

// Where start-up leaves its timings for the next diagnostics.
constexpr std::string_view kStartupTimingsName = "last-startup.txt";

// Writes "NAME MILLISECONDS" lines into the store directory; silent on failure.
void WriteStartupTimings(const std::string& storeDirectory, const NamedValues& timings);

// One line per store file: "NAME BYTES ok" or "NAME BYTES damaged"; the
// loading needs the document heap open and leaves nothing loaded.
std::string StoreListing(const std::string& storeDirectory);

// The archive's text part.
std::string DiagnosticsReport(const DiagnosticsInput& input);

// Writes the gzip-compressed tar archive at path: 0 on success, 1 with a
// reason in *error otherwise (no partial archive is left).
int WriteDiagnosticsArchive(const std::string& path, const DiagnosticsInput& input, std::string* error);

}  // namespace tovrel
