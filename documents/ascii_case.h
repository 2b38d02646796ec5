// Letter case as the reader ignores it in element and attribute names,
// configuration keys and word values: ASCII letters only, whatever the
// locale, so that no other byte ever equals a letter.
#pragma once

#include <cstddef>
#include <string_view>

namespace tovrel {

constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// True when a and b differ at most in the case of ASCII letters.
constexpr bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

}  // namespace tovrel
