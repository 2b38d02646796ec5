/*
 * Reads instruction parameters as numbers or flags. The fallback applies only when a parameter is
 * absent; one that is present but unreadable gives 0 or false.
 */
#include "forms/instruction_params.h"

#include <climits>

#include "documents/ascii_case.h"

namespace tovrel {

int ParseLeadingInt(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  long long magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    // Capping inside the loop keeps long digit strings from overflowing. The cap is INT_MAX + 1 so
    // that the smallest int stays reachable: "-3000000000" gives -2147483648, while "3000000000"
    // is cut to 2147483647 below.
    if (magnitude > static_cast<long long>(INT_MAX) + 1) magnitude = static_cast<long long>(INT_MAX) + 1;
  }
  long long result = negative ? -magnitude : magnitude;
  if (result > INT_MAX) result = INT_MAX;
  return static_cast<int>(result);
}

int ParamInt(const InstructionParams& params, int k, int fallback) {
  std::optional<std::string_view> value = params.Param(k);
  return value ? ParseLeadingInt(*value) : fallback;
}

bool ParamBool(const InstructionParams& params, int k, bool fallback) {
  std::optional<std::string_view> value = params.Param(k);
  if (!value) return fallback;
  return EqualsIgnoringCase(*value, "TRUE") || EqualsIgnoringCase(*value, "YES") ||
         EqualsIgnoringCase(*value, "Y");
}

}  // namespace tovrel
