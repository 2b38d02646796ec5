// Cuts the byte stream of a line scanner into scans: each scan is one line
// ended by CR, LF or CR LF. Empty lines are no scans; a line longer than
// kMaxScanBytes keeps its first kMaxScanBytes bytes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tovrel {

// Longest scan kept. Bar codes hold a few dozen characters and a QR code at
// most a few thousand; a stream without line ends must not grow without bound.
constexpr size_t kMaxScanBytes = 4096;

class ScanLineSplitter {
 public:
  // Adds bytes; appends every line they complete to *scans.
  void Feed(const char* bytes, size_t count, std::vector<std::string>* scans);
  // Bytes of the line not yet ended.
  const std::string& Pending() const { return line_; }

 private:
  std::string line_;
};

}  // namespace tovrel
