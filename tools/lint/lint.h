// tovrel-lint: checks an application document, its script and optionally its
// configuration with the reader's own reader, element table, host-object
// method table, layout and configuration reader.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/lint/diagnostics.h"

namespace tovrel {
struct HostTable;
}

namespace tovrel::lint {

// The host objects an application is checked against, in registration
// order: the program that runs the checks hands in the reader's catalog.
using HostTables = std::span<const HostTable* const>;

struct LintInput {
  std::string documentFile;  // as it is named in messages
  std::string documentText;
  std::optional<std::string> configFile;
  std::string configText;
};

// Starts the script engine with hosts for as long as it lives, unless the
// engine is running already.
class EngineScope {
 public:
  explicit EngineScope(HostTables hosts);
  ~EngineScope();
  EngineScope(const EngineScope&) = delete;
  EngineScope& operator=(const EngineScope&) = delete;

 private:
  bool started_;
};

// Runs every check against hosts. Starts and stops the script engine with
// them unless it is running already; shows no boxes (they are recorded only).
Diagnostics LintApplication(const LintInput& input, HostTables hosts);

// The command: tovrel-lint [--format text|json] FILE.xml|FILE.xml.gz [CONFIG.cfg].
// A compressed copy is checked inflated, as the reader opens it (one that does
// not inflate is an error). Messages go to out, complaints about the command
// line to err. Returns 0 when no error was found, 1 when one was, 2 for a bad
// command line or an unreadable file.
int RunLint(HostTables hosts, const std::vector<std::string>& arguments, std::string& out, std::string& err);

}  // namespace tovrel::lint
