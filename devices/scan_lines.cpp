#include "devices/scan_lines.h"

namespace tovrel {

void ScanLineSplitter::Feed(const char* bytes, size_t count, std::vector<std::string>* scans) {
  for (size_t i = 0; i < count; ++i) {
    const char c = bytes[i];
    if (c == '\r' || c == '\n') {
      // CR LF ends one line: the LF then finds an empty line and adds nothing.
      if (!line_.empty()) scans->push_back(std::move(line_));
      line_.clear();
      continue;
    }
    if (line_.size() < kMaxScanBytes) line_ += c;
  }
}

}  // namespace tovrel
