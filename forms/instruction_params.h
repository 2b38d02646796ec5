// The numbered parameters of one host instruction, as the control handlers
// read them. The runtime's instruction processor supplies an adapter.
#pragma once

#include <optional>
#include <string_view>

namespace tovrel {

class InstructionParams {
 public:
  virtual ~InstructionParams() = default;
  // Parameter number k (0 to 9); nullopt when absent.
  virtual std::optional<std::string_view> Param(int k) const = 0;
};

// The leading decimal integer of text (blanks, a sign, digits), saturated to
// the int range; 0 when no digit follows.
int ParseLeadingInt(std::string_view text);
// The value's leading decimal integer; fallback when absent.
int ParamInt(const InstructionParams& params, int k, int fallback);
// True for "TRUE", "YES" or "Y" ignoring case; fallback when absent.
bool ParamBool(const InstructionParams& params, int k, bool fallback);

}  // namespace tovrel
