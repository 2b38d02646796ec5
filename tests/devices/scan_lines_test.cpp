/*
 * Feeds byte streams to ScanLineSplitter and compares the finished scans, and in the first test
 * the unfinished rest, with what is expected. The splitter carries an unended line from one Feed
 * to the next, so each stream gets its own splitter and its own list of scans.
 */
#include "devices/scan_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovrel {
namespace {

struct SplitCase {
  const char* name;
  std::string stream;
  std::vector<std::string> scans;
  std::string pending;
};

TEST(ScanLineSplitter, EachLineEndedByCrLfOrBothIsOneScan) {
  const SplitCase cases[] = {
      {"lf", "4006381333931\n", {"4006381333931"}, ""},
      {"cr", "A-17\rB-18\r", {"A-17", "B-18"}, ""},
      {"crlf", "A\r\nB\r\n", {"A", "B"}, ""},
      {"empty lines", "\r\n\r\n\n\rX\n\n", {"X"}, ""},
      {"unended", "AB\nCD", {"AB"}, "CD"},
      {"blanks kept", " 12 \n", {" 12 "}, ""},
      {"binary", std::string("a\0b\xFF\n", 5), {std::string("a\0b\xFF", 4)}, ""},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Every way of cutting the stream into two reads gives the same scans.
    for (size_t cut = 0; cut <= c.stream.size(); ++cut) {
      // Cuts at 0 and at the full length make one of the two reads empty, and a cut inside "\r\n"
      // must not produce an extra scan.
      ScanLineSplitter splitter;
      std::vector<std::string> scans;
      splitter.Feed(c.stream.data(), cut, &scans);
      splitter.Feed(c.stream.data() + cut, c.stream.size() - cut, &scans);
      EXPECT_EQ(scans, c.scans) << "cut at " << cut;
      EXPECT_EQ(splitter.Pending(), c.pending);
    }
  }
}

TEST(ScanLineSplitter, OverlongLineKeepsItsStartAndTheNextLineIsWhole) {
  ScanLineSplitter splitter;
  std::vector<std::string> scans;
  const std::string longLine(kMaxScanBytes + 100, 'Q');
  const std::string stream = longLine + "\nnext\n";
  splitter.Feed(stream.data(), stream.size(), &scans);
  // The 100 bytes over the limit are dropped up to the line end; if they came out as a scan of
  // their own, there would be three.
  ASSERT_EQ(scans.size(), 2u);
  EXPECT_EQ(scans[0], std::string(kMaxScanBytes, 'Q'));
  EXPECT_EQ(scans[1], "next");
}

}  // namespace
}  // namespace tovrel
