// The one form-parameter text of the process, shared by the http and rpc
// objects: pairs joined with "&" and "=", values form-url-encoded. A request
// with an empty text is a GET, otherwise a POST whose body is this text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tovrel {

// The text always stays below this many characters.
constexpr size_t kRequestParamsBytes = 35'000;

// Whether AppendRequestText encodes its source.
enum class ParamEncoding { kRaw, kEncoded };

struct RequestParams {
  std::string text;  // never reaches kRequestParamsBytes characters
};

// The process's parameter text.
const RequestParams& GetRequestParams();

// Empties the parameter text.
void ClearRequestParams();

// Appends source raw or encoded; a piece that would make the text reach
// kRequestParamsBytes is dropped and reported (5560 raw, 5558 encoded).
void AppendRequestText(std::string_view source, ParamEncoding encoding);

// Appends "&" (unless first), name raw, "=" and the encoded value, each
// independently, so a dropped value leaves its "name=" behind.
void AddRequestParam(std::string_view name, std::string_view value);

// Writes the form-url-encoded input and a zero byte into output (capacity
// bytes); returns the characters written, or 0 after reporting 5829 when
// they would not fit. Input stops at its first zero byte.
size_t UrlEncode(std::string_view input, char* output, size_t capacity);

}  // namespace tovrel
