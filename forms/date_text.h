// Reading a date field's text as a date, the way the user's locale reads
// dates: the numbers of "12/24/2003" are month, day, year under a US or the
// C locale and day, month, year where the locale writes the day first; a
// four-digit first number ("2003-12-24") is always year, month, day. English
// month and weekday names and a trailing time of day are understood as well.
#pragma once

#include <optional>
#include <string_view>

#include "platform/date_dialog.h"

namespace tovrel {

// The longest text read as a date; a longer one is not a date.
constexpr size_t kMaxDateTextChars = 128;

// The order in which a date's three numbers are written.
enum class DateOrder { kMonthDayYear, kDayMonthYear, kYearMonthDay };

// The order a strftime date format (as the locale's D_FMT) writes; month
// first when the format does not tell.
DateOrder DateOrderFromFormat(std::string_view format);
// The order of the process's LC_TIME locale; month first under the C locale.
DateOrder LocaleDateOrder();

// The date text stands for, or none. today gives the year of a text without
// one. Two-digit years 00-29 are 2000-2029, 30-99 are 1930-1999; years run
// from 100 to 9999.
std::optional<platform::CalendarDate> ReadDateText(std::string_view text, DateOrder order,
                                                   const platform::CalendarDate& today);

// True for a real day of the calendar in the years 100 to 9999.
bool IsValidDate(const platform::CalendarDate& date);

// Today in the local time zone.
platform::CalendarDate Today();

}  // namespace tovrel
