// What a failed expectation shows besides its one line: the screen's dump
// lines around what was expected, and how the wanted text and the one found
// differ, line by line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tovrel {

// Dump lines shown on each side of the line of what was expected.
constexpr int kContextLines = 2;

// screen: the lines `dump` prints for the screen now; subject: what the
// expectation read ("title", "status", "frame", "box", a control's name or
// "NAME.PROPERTY"). Lines end with "\n" and are indented for the error stream.
std::string MismatchDetail(const std::vector<std::string>& screen, std::string_view subject, std::string_view wanted,
                           std::string_view got);

// A line diff of two texts: "  " for lines both hold, "- " for wanted lines
// not found, "+ " for lines found but not wanted.
std::vector<std::string> LineDiff(std::string_view wanted, std::string_view got);

}  // namespace tovrel
