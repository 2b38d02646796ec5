// Reading a date field's text: the locale's order of day and month, ISO dates
// always, names, two-digit years, and everything that is not a date.
#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>

#include "forms/date_chooser.h"
#include "forms/date_text.h"

namespace tovrel {
namespace {

using platform::CalendarDate;

// Passed in place of the real current day, so the cases that lack a year give the same result
// whenever the test runs: "12/24" becomes 24 December 2026 and "Sept 9" becomes 9 September 2026.
constexpr CalendarDate kToday{2026, 12, 21};

struct DateCase {
  const char* text;
  DateOrder order;
  // Empty when the text must be refused as a date.
  std::optional<CalendarDate> date;
};

constexpr auto kUs = DateOrder::kMonthDayYear;
constexpr auto kDayFirst = DateOrder::kDayMonthYear;
constexpr auto kYearFirst = DateOrder::kYearMonthDay;

TEST(DateTextTest, ReadsDatesTheWayTheLocaleWritesThem) {
  // The same text is repeated under different orders where the order decides: "03/04/05" is 4
  // March 2005, 3 April 2005 or 5 April 2003. A month given by name settles its own place, so "24
  // December 2003" reads day first even under kUs. Without a day the first of the month is taken,
  // as in "12/2003", and a valid time after the date is accepted and dropped.
  const DateCase cases[] = {
      {"12/24/2003", kUs, CalendarDate{2003, 12, 24}},
      {"  12/24/2003 ", kUs, CalendarDate{2003, 12, 24}},
      {"12/24/2003", kDayFirst, std::nullopt},  // no 12th day of month 24
      {"24/12/2003", kDayFirst, CalendarDate{2003, 12, 24}},
      {"24.12.2003", kDayFirst, CalendarDate{2003, 12, 24}},
      {"03/04/05", kUs, CalendarDate{2005, 3, 4}},
      {"03/04/05", kDayFirst, CalendarDate{2005, 4, 3}},
      {"03/04/05", kYearFirst, CalendarDate{2003, 4, 5}},
      // A four-digit first number is a year under every locale.
      {"2003-12-24", kUs, CalendarDate{2003, 12, 24}},
      {"2003-12-24", kDayFirst, CalendarDate{2003, 12, 24}},
      {"2003/12/24", kUs, CalendarDate{2003, 12, 24}},
      // Two-digit years fall in 1930 to 2029.
      {"1/2/29", kUs, CalendarDate{2029, 1, 2}},
      {"1/2/30", kUs, CalendarDate{1930, 1, 2}},
      {"1/2/0099", kUs, std::nullopt},  // before the year 100
      {"12/24", kUs, CalendarDate{2026, 12, 24}},
      {"24/12", kDayFirst, CalendarDate{2026, 12, 24}},
      {"12/2003", kUs, CalendarDate{2003, 12, 1}},
      {"December 24, 2003", kUs, CalendarDate{2003, 12, 24}},
      {"24 December 2003", kUs, CalendarDate{2003, 12, 24}},
      {"Wednesday, Dec 24 2003", kDayFirst, CalendarDate{2003, 12, 24}},
      {"24-dec-03", kUs, CalendarDate{2003, 12, 24}},
      {"Sept 9", kUs, CalendarDate{2026, 9, 9}},
      {"12/24/2003 10:30", kUs, CalendarDate{2003, 12, 24}},
      {"12/24/2003 11:59:59 PM", kUs, CalendarDate{2003, 12, 24}},
      {"02/29/2028", kUs, CalendarDate{2028, 2, 29}},
  };
  for (const DateCase& c : cases) {
    // The text goes into the failure message because the loop runs on after a mismatch.
    EXPECT_EQ(ReadDateText(c.text, c.order, kToday), c.date) << c.text;
  }
}

TEST(DateTextTest, TextsThatAreNoDates) {
  // The date alone is valid and trailing blanks are accepted, so only the length,
  // kMaxDateTextChars plus 10, can get this text refused. The string must outlive the array below,
  // which keeps just its pointer.
  const std::string tooLong = "12/24/2003" + std::string(kMaxDateTextChars, ' ');
  // A bad part spoils the whole text: hour 25 refuses a good date, and 29 February fails in 2027
  // though it passes in 2028.
  const char* const texts[] = {
      "", "soon", "12", "12/24/2003/1", "02/29/2027", "13/01/2003", "00/10/2003", "12/32/2003",
      "12/24/10000", "12/24/2003 25:00", "12/24/2003 10:", "10:30", "December", "Smarch 3 2003",
      "Dec 24 Jan 2003", "12#24#2003", "12/24/2003 \xe9", tooLong.c_str(),
  };
  for (const char* text : texts) {
    EXPECT_EQ(ReadDateText(text, kUs, kToday), std::nullopt) << text;
  }
}

TEST(DateTextTest, TheOrderComesFromTheLocalesDateFormat) {
  struct OrderCase {
    const char* format;
    DateOrder order;
  };
  // %F stands for %Y-%m-%d and %D for %m/%d/%y, so both must count as orders without separate day
  // and month letters. A flag as in %-d must not hide the letter after it, and an empty format
  // falls back to month first.
  const OrderCase cases[] = {
      {"%m/%d/%y", kUs},  {"%m/%d/%Y", kUs},       {"%d/%m/%y", kDayFirst}, {"%d.%m.%Y", kDayFirst},
      {"%Y-%m-%d", kYearFirst}, {"%F", kYearFirst}, {"%D", kUs},          {"%e %b %Y", kDayFirst},
      {"%Y\xe5\xb9\xb4%m\xe6\x9c\x88%d\xe6\x97\xa5", kYearFirst},       {"%-d/%-m/%Y", kDayFirst},
      {"", kUs},
  };
  for (const OrderCase& c : cases) {
    EXPECT_EQ(DateOrderFromFormat(c.format), c.order) << c.format;
  }
  // The C locale, which every test runs under, reads month first.
  const std::string saved = std::setlocale(LC_TIME, nullptr);
  // The old name was copied first because a later setlocale call may overwrite the string it
  // returned.
  std::setlocale(LC_TIME, "C");
  EXPECT_EQ(LocaleDateOrder(), kUs);
  EXPECT_EQ(DateChooserStart("12/24/2003"), (CalendarDate{2003, 12, 24}));
  EXPECT_EQ(DateChooserStart(""), std::nullopt);
  // The locale belongs to the whole process, so it is put back for later tests; EXPECT failures do
  // not return early and skip this.
  std::setlocale(LC_TIME, saved.c_str());
}

TEST(DateTextTest, ChosenDatesAreWrittenMonthFirstWithTwoDigitsAndFourForTheYear) {
  EXPECT_EQ(FormatChosenDate({2003, 12, 24}), "12/24/2003");
  EXPECT_EQ(FormatChosenDate({2026, 1, 2}), "01/02/2026");
  // A three-digit year is padded with a zero to four digits.
  EXPECT_EQ(FormatChosenDate({100, 3, 4}), "03/04/0100");
}

}  // namespace
}  // namespace tovrel
