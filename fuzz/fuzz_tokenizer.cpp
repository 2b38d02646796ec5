// Any bytes as separator and body: the first byte gives the separator length
// (0 to 3, or 4 for "no text"), the next bytes the separator, the rest the body.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "net/token_table.h"
#include "fuzz/fuzz_reader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tovrel::fuzzing::KeepReaderParts<tovrel::platform::PlatformState, tovrel::NetState>();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 1'000'000) return 0;
  const size_t lengthCode = data[0] % 5;
  const size_t separatorLength = lengthCode == 4 ? 0 : lengthCode;
  if (size < 1 + separatorLength) return 0;
  const char* bytes = reinterpret_cast<const char*>(data);
  std::optional<std::string_view> separator;
  if (lengthCode != 4) separator = std::string_view(bytes + 1, separatorLength);
  const char* body = bytes + 1 + separatorLength;
  const auto bodySize = static_cast<uint32_t>(size - 1 - separatorLength);

  const uint32_t count = tovrel::Tokenize(body, bodySize, separator);
  if (count != tovrel::TokenCount()) std::abort();
  if (bodySize == 0 || !separator) {
    if (count != 0) std::abort();
    return 0;
  }
  // Tokens never hold more than the body; a one-byte separator never survives
  // in a token (longer ones may, after a failed partial match).
  size_t held = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const std::string_view token = tovrel::GetToken(i);
    held += token.size();
    if (separator->size() == 1 && token.find(*separator) != std::string_view::npos) std::abort();
  }
  if (held > bodySize) std::abort();
  if (!tovrel::GetToken(count).empty()) std::abort();
  tovrel::FreeTokens();
  return 0;
}
