#include "forms/instruction_params.h"

#include <cctype>
#include <climits>

namespace tovrel {
namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

int ParseLeadingInt(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  long long magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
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
