// The process's token table: the current response cut into pieces at a
// separator, kept as one owned copy with zero bytes in place of separators.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tovrel {

// Rebuilds the table from size bytes of body (scanning stops at a zero byte)
// and returns the token count. With the separator "\n" a CR before each line
// feed is dropped as well. An empty body or a separator without text
// (nullopt) empties the table and gives 0. Out of memory reports 5779 to
// 5781 and gives 0.
uint32_t Tokenize(const char* body, uint32_t size, std::optional<std::string_view> separator);

// The token at index, or "" when index is not below the count.
std::string_view GetToken(uint32_t index);

// Tokens in the table.
uint32_t TokenCount();

// Frees the table; the count becomes 0.
void FreeTokens();

}  // namespace tovrel
