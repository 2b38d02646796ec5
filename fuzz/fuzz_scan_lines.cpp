// Any bytes as the stream of a line scanner: the first byte says where the
// rest is cut into two reads. Every cut must give the scans of one read, and
// every scan is a non-empty, bounded line without its line end.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "devices/scan_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 1'000'000) return 0;
  const char* stream = reinterpret_cast<const char*>(data) + 1;
  const size_t length = size - 1;
  const size_t cut = length == 0 ? 0 : data[0] % (length + 1);

  tovrel::ScanLineSplitter whole;
  std::vector<std::string> once;
  whole.Feed(stream, length, &once);

  tovrel::ScanLineSplitter split;
  std::vector<std::string> twice;
  split.Feed(stream, cut, &twice);
  split.Feed(stream + cut, length - cut, &twice);
  if (once != twice || whole.Pending() != split.Pending()) std::abort();

  size_t kept = whole.Pending().size();
  for (const std::string& scan : once) {
    if (scan.empty() || scan.size() > tovrel::kMaxScanBytes) std::abort();
    if (scan.find_first_of("\r\n") != std::string::npos) std::abort();
    kept += scan.size();
  }
  if (kept > length || whole.Pending().size() > tovrel::kMaxScanBytes) std::abort();
  return 0;
}
