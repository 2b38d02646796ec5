// tovrel-test: runs authors' actions files through the headless reader, many
// at a time, each in a scratch store, and reports them for a terminal or CI.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrel::testrun {

// A run that takes longer than this is stopped and counts as failed.
constexpr int kDefaultTimeoutSeconds = 300;

struct Options {
  int jobs = 0;  // 0: one per processor
  std::optional<std::string> junitFile;
  bool tap = false;
  bool updateScreenshots = false;
  bool help = false;
  std::string reader;  // empty: found beside this program, else on PATH
  int timeoutSeconds = kDefaultTimeoutSeconds;
  std::vector<std::string> paths;
};

// Reads the command line after the program name; an error text, or "" when it was read.
std::string ParseOptions(const std::vector<std::string>& words, Options* options);
std::string UsageText();

// Every NAME.actions under the paths (a file is taken as it is, folders are
// searched through), sorted; paths that do not exist are named in *error.
std::vector<std::string> FindActionsFiles(const std::vector<std::string>& paths, std::string* error);

// The configuration an actions file runs: the "# config: PATH" of its first
// line (relative to the file's folder), else NAME.cfg beside it, else the
// only .cfg in its folder, else none (the start application). A named file
// that does not exist, or several .cfg files and none of the file's name,
// give an error.
struct ConfigChoice {
  std::optional<std::string> path;
  std::string error;
};
ConfigChoice FindConfiguration(const std::string& actionsFile);

struct FileResult {
  std::string file;
  bool passed = false;
  bool timedOut = false;
  int status = -1;     // the reader's exit status, -1 when it did not exit
  double seconds = 0;
  std::string output;  // what the run printed: dumps
  std::string errors;  // failures, boxes, the reader's complaints
};

// One line for the file, then the run's failure indented beneath it.
std::string ResultLines(const FileResult& result);
std::string SummaryLine(const std::vector<FileResult>& results, double seconds);
// A JUnit XML report (one test suite, one test case per file).
std::string JUnitReport(const std::vector<FileResult>& results, double seconds);
// A TAP version 13 report.
std::string TapReport(const std::vector<FileResult>& results);

// Runs the files; 0 when every one passed, 1 when one failed, 2 for usage errors.
int RunTests(const Options& options, std::FILE* out, std::FILE* err);

}  // namespace tovrel::testrun
