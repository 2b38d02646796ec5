/*
 * Turns free text into a calendar date by narrowing it step by step. ReadDateText splits the text
 * into tokens, cuts out a time of day and a leading weekday, takes at most one month name, and
 * hands the remaining numbers to ReadNamedMonth or ReadNumbers. These pick day, month and year and
 * pass the result through Checked, so a day that does not exist comes back as none, just like text
 * that fails an earlier step. The number order and today's date come in as arguments;
 * LocaleDateOrder and Today are the ways to get them from the system.
 */
#include "forms/date_text.h"

#include <langinfo.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <span>
#include <string>
#include <vector>

namespace tovrel {
namespace {

using platform::CalendarDate;

// A number of more digits than a year has is no part of a date.
constexpr size_t kMaxNumberDigits = 4;
// "099" has three digits, so it is not expanded like a two-digit year and falls below this limit.
constexpr int kFirstYear = 100;
constexpr int kLastYear = 9999;
// Two-digit years below this are read as 20xx, the others as 19xx.
constexpr int kTwoDigitYearPivot = 30;

struct Token {
  enum class Kind { kNumber, kWord, kColon } kind;
  // A number keeps its digits here because their count matters: "0024" is taken as a year, "24"
  // can be a day.
  std::string text;  // a word in lower case
  int value = 0;     // a number's value
};

// Must stay in calendar order: ReadDateText takes the index plus one as the month.
constexpr std::string_view kMonthNames[] = {"january", "february", "march",     "april",   "may",      "june",
                                            "july",    "august",   "september", "october", "november", "december"};
constexpr std::string_view kDayNames[] = {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"};

bool IsSeparator(char c) { return c == '/' || c == '-' || c == '.' || c == ',' || c == ' ' || c == '\t'; }

// The text's numbers, words and colons; none when it holds anything else.
std::optional<std::vector<Token>> Tokenize(std::string_view text) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (IsSeparator(text[i])) {
      ++i;
    } else if (text[i] == ':') {
      tokens.push_back({Token::Kind::kColon, ":"});
      ++i;
    } else if (std::isdigit(c)) {
      size_t end = i;
      while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
      // One overlong number refuses the whole text, so "20031224" is no date; the limit also keeps
      // the value at 9999 or less.
      if (end - i > kMaxNumberDigits) return std::nullopt;
      Token number{Token::Kind::kNumber, std::string(text.substr(i, end - i))};
      for (char digit : number.text) number.value = number.value * 10 + (digit - '0');
      tokens.push_back(std::move(number));
      i = end;
    } else if (std::isalpha(c) && c < 0x80) {
      // A word ends at the first character that is not an ASCII letter, so "24Dec2003" splits into
      // 24, dec and 2003 without separators.
      size_t end = i;
      std::string word;
      while (end < text.size() && std::isalpha(static_cast<unsigned char>(text[end])) &&
             static_cast<unsigned char>(text[end]) < 0x80) {
        word += static_cast<char>(std::tolower(static_cast<unsigned char>(text[end])));
        ++end;
      }
      tokens.push_back({Token::Kind::kWord, std::move(word)});
      i = end;
    } else {
      return std::nullopt;
    }
  }
  return tokens;
}

// The full English name, or its first three letters ("sept" too).
int NameIndex(std::span<const std::string_view> names, const std::string& word) {
  // Short forms have exactly three letters, apart from "sept"; "tues" matches nothing.
  for (size_t i = 0; i < names.size(); ++i) {
    if (word == names[i] || (word.size() == 3 && names[i].substr(0, 3) == word) ||
        (word == "sept" && names[i] == "september")) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Removes a time of day, H:MM or H:MM:SS with an optional AM or PM, from the
// tokens; false when a colon is there but no valid time.
bool RemoveTime(std::vector<Token>& tokens) {
  auto colon = std::find_if(tokens.begin(), tokens.end(), [](const Token& t) { return t.kind == Token::Kind::kColon; });
  if (colon == tokens.end()) return true;
  if (colon == tokens.begin()) return false;
  auto start = colon - 1;
  // Tests the bound before reading, since the text may end right after a colon, as in "10:".
  auto isNumber = [&](std::vector<Token>::iterator at) { return at < tokens.end() && at->kind == Token::Kind::kNumber; };
  if (!isNumber(start) || !isNumber(colon + 1)) return false;
  int hour = start->value;
  int minute = (colon + 1)->value;
  int second = 0;
  auto end = colon + 2;
  if (end < tokens.end() && end->kind == Token::Kind::kColon) {
    if (!isNumber(end + 1)) return false;
    second = (end + 1)->value;
    end += 2;
  }
  // The hour is checked and then dropped with the rest of the time; "13:05" passes alone but not
  // with PM.
  int hourLimit = 23;
  if (end < tokens.end() && end->kind == Token::Kind::kWord && (end->text == "am" || end->text == "pm")) {
    hourLimit = 12;
    ++end;
  }
  if (hour > hourLimit || minute > 59 || second > 59) return false;
  // "12/24/2003 10:30 PM" keeps 12, 24 and 2003. A colon still left after this belongs to a second
  // time, and the text is refused.
  tokens.erase(start, end);
  return std::none_of(tokens.begin(), tokens.end(), [](const Token& t) { return t.kind == Token::Kind::kColon; });
}

// The digit count decides, not the value: "03" gives 2003 and "75" gives 1975, while "003" stays 3
// and later fails IsValidDate.
int ExpandYear(const Token& number) {
  if (number.text.size() > 2) return number.value;
  return number.value + (number.value < kTwoDigitYearPivot ? 2000 : 1900);
}

bool LooksLikeYear(const Token& number) { return number.text.size() > 2 || number.value > 31; }

std::optional<CalendarDate> Checked(const CalendarDate& date) {
  if (!IsValidDate(date)) return std::nullopt;
  return date;
}

// A date written with a month name: the other numbers are the day and the
// year, the year being the one that cannot be a day.
std::optional<CalendarDate> ReadNamedMonth(int month, const std::vector<Token>& numbers, const CalendarDate& today) {
  // "Dec 2003" becomes 1 December 2003; "Dec 24" is that day in today's year.
  if (numbers.size() == 1) {
    if (LooksLikeYear(numbers[0])) return Checked({ExpandYear(numbers[0]), month, 1});
    return Checked({today.year, month, numbers[0].value});
  }
  if (numbers.size() != 2) return std::nullopt;
  // "75 Dec 24" is 24 December 1975, because 75 cannot be a day and 24 can. In "10 Dec 12" both
  // could be days, so the first is the day and the year is 2012.
  bool firstIsYear = numbers[0].text.size() > 2 || (numbers[0].value > 31 && !LooksLikeYear(numbers[1]));
  const Token& day = firstIsYear ? numbers[1] : numbers[0];
  const Token& year = firstIsYear ? numbers[0] : numbers[1];
  if (LooksLikeYear(day)) return std::nullopt;
  return Checked({ExpandYear(year), month, day.value});
}

std::optional<CalendarDate> ReadNumbers(const std::vector<Token>& numbers, DateOrder order, const CalendarDate& today) {
  if (numbers.size() == 3) {
    // A first number of three or four digits can only be the year, whatever order the caller
    // passed.
    if (numbers[0].text.size() > 2) order = DateOrder::kYearMonthDay;
    // "03/04/05" is 4 March 2005, 3 April 2005 or 5 April 2003 in the order of these cases.
    switch (order) {
      case DateOrder::kMonthDayYear:
        return Checked({ExpandYear(numbers[2]), numbers[0].value, numbers[1].value});
      case DateOrder::kDayMonthYear:
        return Checked({ExpandYear(numbers[2]), numbers[1].value, numbers[0].value});
      case DateOrder::kYearMonthDay:
        return Checked({ExpandYear(numbers[0]), numbers[1].value, numbers[2].value});
    }
  }
  if (numbers.size() != 2) return std::nullopt;
  // Month and year ("12/2003"), else month and day of this year.
  if (numbers[1].text.size() > 2) return Checked({numbers[1].value, numbers[0].value, 1});
  if (order == DateOrder::kDayMonthYear) return Checked({today.year, numbers[1].value, numbers[0].value});
  // The year-first order ends here too, since its month also precedes its day.
  return Checked({today.year, numbers[0].value, numbers[1].value});
}

}  // namespace

DateOrder DateOrderFromFormat(std::string_view format) {
  // npos marks a part not seen and is also the largest value, so a missing part compares as coming
  // last.
  size_t day = std::string_view::npos;
  size_t month = std::string_view::npos;
  size_t year = std::string_view::npos;
  // Only the first place counts when a format names the same part twice.
  auto note = [](size_t& slot, size_t at) {
    if (slot == std::string_view::npos) slot = at;
  };
  for (size_t i = 0; i + 1 < format.size(); ++i) {
    if (format[i] != '%') continue;
    size_t at = i + 1;
    // Flags, widths and the E and O modifiers come before the conversion.
    while (at < format.size() && std::string_view("-_0^#EO123456789").find(format[at]) != std::string_view::npos) ++at;
    if (at >= format.size()) break;
    switch (format[at]) {
      case 'd': case 'e': note(day, i); break;
      case 'm': case 'b': case 'B': case 'h': note(month, i); break;
      case 'y': case 'Y': case 'C': case 'G': case 'g': note(year, i); break;
      // One conversion writes three parts, so i, i + 1 and i + 2 stand in for their places and
      // keep their order.
      case 'D': note(month, i); note(day, i + 1); note(year, i + 2); break;
      case 'F': note(year, i); note(month, i + 1); note(day, i + 2); break;
      default: break;
    }
    // Continues after the conversion character, so the second sign of "%%" does not start a new
    // conversion.
    i = at;
  }
  if (year != std::string_view::npos && year < month && year < day) return DateOrder::kYearMonthDay;
  // "%d.%m.%Y" puts the day at 0 and the month at 3. Both must be present, as a missing month
  // would otherwise compare as later.
  if (day != std::string_view::npos && month != std::string_view::npos && day < month) return DateOrder::kDayMonthYear;
  return DateOrder::kMonthDayYear;
}

DateOrder LocaleDateOrder() {
  const char* format = nl_langinfo(D_FMT);
  return DateOrderFromFormat(format ? format : "");
}

std::optional<CalendarDate> ReadDateText(std::string_view text, DateOrder order, const CalendarDate& today) {
  if (text.size() > kMaxDateTextChars) return std::nullopt;
  std::optional<std::vector<Token>> tokens = Tokenize(text);
  // The time has to go first: the loop below takes every token that is not a number for a month
  // name, so a colon or "pm" would refuse the text.
  if (!tokens || !RemoveTime(*tokens)) return std::nullopt;
  // A weekday in front is passed over: "Wednesday, December 24, 2003".
  if (!tokens->empty() && tokens->front().kind == Token::Kind::kWord && NameIndex(kDayNames, tokens->front().text) >= 0) {
    tokens->erase(tokens->begin());
  }
  std::vector<Token> numbers;
  int month = -1;
  for (const Token& token : *tokens) {
    if (token.kind == Token::Kind::kNumber) {
      numbers.push_back(token);
      continue;
    }
    int index = NameIndex(kMonthNames, token.text);
    // An unknown word or a second month name refuses the text.
    if (index < 0 || month >= 0) return std::nullopt;
    month = index + 1;
  }
  if (month > 0) return ReadNamedMonth(month, numbers, today);
  return ReadNumbers(numbers, order, today);
}

bool IsValidDate(const CalendarDate& date) {
  // The month must be in range before it indexes kDays below.
  if (date.year < kFirstYear || date.year > kLastYear || date.month < 1 || date.month > 12 || date.day < 1) {
    return false;
  }
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 2000 is a leap year, 1900 is not.
  bool leap = (date.year % 4 == 0 && date.year % 100 != 0) || date.year % 400 == 0;
  int days = kDays[date.month - 1] + (date.month == 2 && leap ? 1 : 0);
  return date.day <= days;
}

CalendarDate Today() {
  std::time_t now = std::time(nullptr);
  std::tm local {};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace tovrel
