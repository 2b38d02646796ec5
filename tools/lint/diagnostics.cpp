/*
 * Collects the checker's messages, orders them and prints them as text or JSON. Add records each
 * message and remembers the order in which files first appear; Sorted ranks by that order, and the
 * two Format functions print the list they are given as it stands. LineIndex turns byte offsets
 * into the lines and columns that messages carry.
 */
#include "tools/lint/diagnostics.h"

#include <algorithm>
#include <cstdio>

namespace tovrel::lint {
namespace {

const char* SeverityWord(Severity severity) {
  switch (severity) {
    case Severity::kError: return "error";
    case Severity::kWarning: return "warning";
    case Severity::kNote: return "note";
  }
  return "error";
}

// Documents hold 8-bit text; JSON needs UTF-8, so bytes above 0x7F are
// taken as Latin-1 characters.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else if (byte >= 0x80) {
      // Two-byte UTF-8: 0xE9 becomes 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
      out += static_cast<char>(0xC0 | (byte >> 6));
      out += static_cast<char>(0x80 | (byte & 0x3F));
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

void Diagnostics::Add(std::string file, int line, int column, Severity severity, std::string message) {
  // Must come before the push below, which moves file away. It also guarantees that fileRank finds
  // each file.
  if (std::find(files_.begin(), files_.end(), file) == files_.end()) files_.push_back(file);
  diagnostics_.push_back({std::move(file), line, column, severity, std::move(message)});
}

std::vector<Diagnostic> Diagnostics::Sorted() const {
  std::vector<Diagnostic> sorted = diagnostics_;
  auto fileRank = [this](const std::string& file) {
    return std::find(files_.begin(), files_.end(), file) - files_.begin();
  };
  std::stable_sort(sorted.begin(), sorted.end(), [&](const Diagnostic& a, const Diagnostic& b) {
    if (a.file != b.file) return fileRank(a.file) < fileRank(b.file);
    if (a.line != b.line) return a.line < b.line;
    return a.column < b.column;
  });
  return sorted;
}

bool Diagnostics::HasErrors() const {
  return std::any_of(diagnostics_.begin(), diagnostics_.end(),
                     [](const Diagnostic& d) { return d.severity == Severity::kError; });
}

std::string FormatText(const std::vector<Diagnostic>& diagnostics) {
  std::string out;
  for (const Diagnostic& d : diagnostics) {
    out += d.file + ":" + std::to_string(d.line) + ":" + std::to_string(d.column) + ": " +
           SeverityWord(d.severity) + ": " + d.message + "\n";
  }
  return out;
}

std::string FormatJson(const std::vector<Diagnostic>& diagnostics) {
  std::string out = "[";
  for (size_t i = 0; i < diagnostics.size(); ++i) {
    const Diagnostic& d = diagnostics[i];
    out += i == 0 ? "\n" : ",\n";
    out += "  {\"file\": " + JsonString(d.file) + ", \"line\": " + std::to_string(d.line) +
           ", \"column\": " + std::to_string(d.column) + ", \"severity\": \"" + SeverityWord(d.severity) +
           "\", \"message\": " + JsonString(d.message) + "}";
  }
  // An empty list gives "[]", since the loop wrote no line break to close.
  return out + (diagnostics.empty() ? "]\n" : "\n]\n");
}

LineIndex::LineIndex(const std::string& text) {
  starts_.push_back(0);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') starts_.push_back(i + 1);
  }
}

int LineIndex::LineOf(size_t offset) const {
  auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
  return static_cast<int>(after - starts_.begin());
}

int LineIndex::ColumnOf(size_t offset) const {
  int line = LineOf(offset);
  return static_cast<int>(offset - starts_[static_cast<size_t>(line - 1)]) + 1;
}

}  // namespace tovrel::lint
