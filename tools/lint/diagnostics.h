// What the checker found: one message per place, printed compiler style or
// as JSON for CI annotations.
#pragma once

#include <string>
#include <vector>

namespace tovrel::lint {

enum class Severity { kError, kWarning, kNote };

struct Diagnostic {
  std::string file;
  int line = 0;    // from 1
  int column = 0;  // from 1
  Severity severity = Severity::kError;
  std::string message;  // what the reader will do, and how to fix it
};

// Collects the diagnostics of one run.
class Diagnostics {
 public:
  void Add(std::string file, int line, int column, Severity severity, std::string message);
  // Sorted by file (documents before configurations, as added), line, column, then in order added.
  std::vector<Diagnostic> Sorted() const;
  bool HasErrors() const;
  const std::vector<Diagnostic>& all() const { return diagnostics_; }

 private:
  std::vector<Diagnostic> diagnostics_;
  std::vector<std::string> files_;  // in the order they were first named
};

// "FILE:LINE:COLUMN: error: message" lines.
std::string FormatText(const std::vector<Diagnostic>& diagnostics);
// A JSON array of {"file","line","column","severity","message"} objects.
std::string FormatJson(const std::vector<Diagnostic>& diagnostics);

// Line and column (from 1) of byte offsets in a text.
class LineIndex {
 public:
  explicit LineIndex(const std::string& text);
  int LineOf(size_t offset) const;
  int ColumnOf(size_t offset) const;

 private:
  std::vector<size_t> starts_;  // offset of each line's first byte
};

}  // namespace tovrel::lint
