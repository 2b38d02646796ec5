/*
 * Builds the explanatory text under a failed expectation. MismatchDetail finds the dump line of
 * the subject, prints it with its neighbours, then shows both texts, and adds LineDiff's result
 * only when one of them has several lines.
 */
#include "shell/expect_report.h"

#include <algorithm>

#include "shell/actions_file.h"

namespace tovrel {
namespace {

// The views point into text, which must outlive them. There is always at least one line: "" gives
// one empty line, and "a\n" gives "a" and "".
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (true) {
    size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

// The dump line that shows the subject: the control's own line for
// NAME.PROPERTY, the first three lines for the title, status and frame.
int SubjectLine(const std::vector<std::string>& screen, std::string_view subject) {
  static constexpr std::string_view kTop[] = {"title", "status", "frame"};
  for (size_t i = 0; i < std::size(kTop); ++i) {
    if (subject == kTop[i]) return i < screen.size() ? static_cast<int>(i) : -1;
  }
  // Both "Orders.rows" and "Orders.cell 2 1" are cut to "Orders".
  std::string_view name = subject.substr(0, subject.find('.'));
  name = name.substr(0, name.find(' '));
  for (size_t i = 0; i < screen.size(); ++i) {
    // "TAG NAME x y w h ..."
    std::string_view line = screen[i];
    size_t blank = line.find(' ');
    if (blank == std::string_view::npos) continue;
    std::string_view rest = line.substr(blank + 1);
    if (rest.substr(0, rest.find(' ')) == name) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

std::vector<std::string> LineDiff(std::string_view wanted, std::string_view got) {
  const std::vector<std::string_view> a = SplitLines(wanted);
  const std::vector<std::string_view> b = SplitLines(got);
  // Longest common subsequence; expectations are short, so the table stays small.
  std::vector<std::vector<int>> common(a.size() + 1, std::vector<int>(b.size() + 1, 0));
  // common[i][j] is the length of the longest common subsequence of a from i on and b from j on.
  // Filling from the end lets the walk below run forwards.
  for (size_t i = a.size(); i-- > 0;) {
    for (size_t j = b.size(); j-- > 0;) {
      common[i][j] = a[i] == b[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
    }
  }
  std::vector<std::string> diff;
  size_t i = 0;
  size_t j = 0;
  // On a tie the wanted line goes first: "a\nb" against "a\nc" gives "  a", "- b", "+ c".
  while (i < a.size() || j < b.size()) {
    if (i < a.size() && j < b.size() && a[i] == b[j]) {
      diff.push_back("  " + QuoteText(a[i]));
      ++i;
      ++j;
    } else if (i < a.size() && (j == b.size() || common[i + 1][j] >= common[i][j + 1])) {
      diff.push_back("- " + QuoteText(a[i++]));
    } else {
      diff.push_back("+ " + QuoteText(b[j++]));
    }
  }
  return diff;
}

std::string MismatchDetail(const std::vector<std::string>& screen, std::string_view subject, std::string_view wanted,
                           std::string_view got) {
  std::string detail;
  const int at = SubjectLine(screen, subject);
  // Without a line for the subject, as for a box, the screen part is left out.
  if (at >= 0) {
    detail += "  on the screen:\n";
    const int first = std::max(0, at - kContextLines);
    const int last = std::min(static_cast<int>(screen.size()) - 1, at + kContextLines);
    for (int i = first; i <= last; ++i) detail += std::string(i == at ? "  > " : "    ") + screen[i] + "\n";
  }
  detail += "  - wanted " + QuoteText(wanted) + "\n  + got    " + QuoteText(got) + "\n";
  if (wanted.find('\n') != std::string_view::npos || got.find('\n') != std::string_view::npos) {
    detail += "  line by line:\n";
    for (const std::string& line : LineDiff(wanted, got)) detail += "    " + line + "\n";
  }
  return detail;
}

}  // namespace tovrel
