/*
 * Cuts a response into tokens in one pass: Tokenize copies the text once, writes zero bytes over
 * the separators and records where each token starts, so GetToken returns the text from that
 * offset to the next zero byte. The work is done in a local table that is moved into the shared
 * one at the end, so a failed allocation leaves the shared table empty.
 */
#include "net/token_table.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "net/net_state.h"
#include "report/error_report.h"

namespace tovrel {
namespace {


TokenTable& Table() { return NetPart().tokens; }

// Starts a token at offset; doubles the entry array when it fills.
bool AddEntry(TokenTable& table, uint32_t offset, int errorNumber) {
  // There is room for this entry because count stays below capacity between calls: the array grows
  // as soon as it fills. With capacity 2, storing the second offset doubles it to 4.
  table.entries[table.count++] = offset;
  if (table.count < table.capacity) return true;
  const uint64_t doubled = 2ull * table.capacity;
  std::unique_ptr<uint32_t[]> grown(doubled <= UINT32_MAX ? new (std::nothrow) uint32_t[doubled] : nullptr);
  if (!grown) {
    ReportError(errorNumber, "Out of memory.");
    return false;
  }
  std::memcpy(grown.get(), table.entries.get(), sizeof(uint32_t) * table.count);
  table.entries = std::move(grown);
  table.capacity = static_cast<uint32_t>(doubled);
  return true;
}

}  // namespace

void FreeTokens() { Table() = TokenTable{}; }

uint32_t TokenCount() { return Table().count; }

std::string_view GetToken(uint32_t index) {
  const TokenTable& table = Table();
  if (index >= table.count) return {};
  // The view points into the table, so the next Tokenize or FreeTokens ends its life.
  return table.text.get() + table.entries[index];
}

uint32_t Tokenize(const char* body, uint32_t size, std::optional<std::string_view> separator) {
  FreeTokens();
  if (size == 0 || body == nullptr || !separator) return 0;
  const std::string_view sep = *separator;
  const size_t sepLength = sep.size();
  const bool lfMode = sep == "\n";

  TokenTable table;
  table.text.reset(new (std::nothrow) char[static_cast<size_t>(size) + 1]);
  if (!table.text) {
    ReportError(5779, "Out of memory.");
    return 0;
  }
  table.capacity = std::max<uint32_t>(size / 80, 2);
  table.entries.reset(new (std::nothrow) uint32_t[table.capacity]);
  if (!table.entries) {
    ReportError(5779, "Out of memory.");
    return 0;
  }
  table.entries[table.count++] = 0;

  char* text = table.text.get();
  enum class ScanState { kNormal, kMatching } state = ScanState::kNormal;
  size_t matched = 0;
  uint32_t i = 0;
  for (; i < size && body[i] != '\0'; ++i) {
    const char c = body[i];
    if (state == ScanState::kMatching) {
      text[i] = c;
      if (c != sep[matched]) {
        // The failed character is not tried again as a separator start.
        state = ScanState::kNormal;
        continue;
      }
      if (++matched < sepLength) continue;
      // Blanks the whole separator back from its last byte: with "--" ending at i = 4, bytes 3 and
      // 4 become zero.
      std::memset(text + i + 1 - sepLength, 0, sepLength);
      state = ScanState::kNormal;
      if (i + 1 < size && !AddEntry(table, i + 1, 5781)) return 0;
      continue;
    }
    if (sepLength == 0 || c != sep[0]) {
      text[i] = c;
    } else if (sepLength == 1) {
      text[i] = '\0';
      if (lfMode && i > 0 && text[i - 1] == '\r') text[i - 1] = '\0';
      // A separator at the very end starts no token: "a\nb\n" gives two tokens, not three, while
      // "a\n\nb" gives an empty one in the middle.
      if (i + 1 < size && !AddEntry(table, i + 1, 5780)) return 0;
    } else {
      text[i] = c;
      state = ScanState::kMatching;
      matched = 1;
    }
  }
  text[i] = '\0';
  Table() = std::move(table);
  return Table().count;
}

}  // namespace tovrel
