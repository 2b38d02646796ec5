/*
 * Builds the form text that a request sends, in one string shared through the network state.
 * AddRequestParam splits a pair into pieces and passes each to AppendRequestText, which cuts it at
 * its first zero byte, has UrlEncode encode it if asked, and appends it whole or not at all.
 */
#include "net/request_params.h"

#include <cstring>
#include <memory>
#include <new>

#include "net/net_state.h"
#include "report/error_report.h"

namespace tovrel {
namespace {

RequestParams& Params() { return NetPart().params; }

bool IsUnreserved(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '*' ||
         c == '-' || c == '.' || c == '_';
}

}  // namespace

const RequestParams& GetRequestParams() { return Params(); }

void ClearRequestParams() { Params().text.clear(); }

size_t UrlEncode(std::string_view input, char* output, size_t capacity) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  if (capacity == 0) {
    ReportError(5829, "Encode buffer overrun.");
    return 0;
  }
  size_t written = 0;
  // Each character must leave room for the terminating zero byte.
  auto put = [&](char c) {
    // A capacity of 4 therefore takes three characters, the last byte being kept for the zero.
    if (written + 1 >= capacity) return false;
    output[written++] = c;
    return true;
  };
  for (char ch : input) {
    if (ch == '\0') break;
    // Bytes above 0x7F would be negative in a signed char and index kHex out of range below.
    const auto c = static_cast<unsigned char>(ch);
    bool fits;
    if (c == ' ') {
      fits = put('+');
    } else if (IsUnreserved(c)) {
      fits = put(ch);
    } else {
      // The byte 0xE9 becomes "%E9": the high four bits pick the first digit, the low four the
      // second.
      fits = put('%') && put(kHex[c >> 4]) && put(kHex[c & 0x0F]);
    }
    if (!fits) {
      ReportError(5829, "Encode buffer overrun.");
      return 0;
    }
  }
  output[written] = '\0';
  return written;
}

void AppendRequestText(std::string_view source, ParamEncoding encoding) {
  std::string& text = Params().text;
  // Script texts are zero-terminated on the way in; keep that meaning here.
  source = source.substr(0, source.find('\0'));
  const size_t n = source.size();
  if (n == 0) return;
  if (encoding == ParamEncoding::kRaw) {
    if (text.size() + n < kRequestParamsBytes) {
      text.append(source);
    } else {
      ReportError(5560, "Request buffer is full");
    }
    return;
  }
  // Three characters per input byte plus the zero byte always suffice.
  const size_t workSize = 3 * n + 1;
  std::unique_ptr<char[]> work(new (std::nothrow) char[workSize]());
  if (!work) return;
  const size_t m = UrlEncode(source, work.get(), workSize);
  if (m == 0) return;
  // The encoded length counts here, not the source length: 1000 ampersands take 3000 characters.
  if (text.size() + m < kRequestParamsBytes) {
    text.append(work.get(), m);
  } else {
    ReportError(5558, "Request buffer is full");
  }
}

// Adding a with "x y" and then b with "1" gives "a=x+y&b=1"; the "&" depends on text being present
// before the call, so it must be tested first.
void AddRequestParam(std::string_view name, std::string_view value) {
  if (!Params().text.empty()) AppendRequestText("&", ParamEncoding::kRaw);
  AppendRequestText(name, ParamEncoding::kRaw);
  AppendRequestText("=", ParamEncoding::kRaw);
  AppendRequestText(value, ParamEncoding::kEncoded);
}

}  // namespace tovrel
