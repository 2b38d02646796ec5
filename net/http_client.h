// The request state that the whole process shares: one URL, one parameter
// text (net/request_params.h), one notify target and one current response,
// used by the http and rpc objects, the application loader and pictures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tovrel {

// The stored URL keeps at most kUrlBytes - 1 characters.
constexpr size_t kUrlBytes = 35'000;
// Notify names: 1 to 35 characters for the object, 1 to 64 for the function.
constexpr size_t kMaxNotifyObjectChars = 35;
constexpr size_t kMaxNotifyFunctionChars = 64;

struct HttpClientState {
  std::string url;
  std::string notifyObject;    // empty until SetNotifyProc succeeds
  std::string notifyFunction;  // empty until SetNotifyProc succeeds
  bool secureCurrent = false;  // true: the secure reply is the current response
  bool success = false;        // outcome of the last request
};

// The process's request state.
HttpClientState& GetHttpClientState();

// A view of the current response, valid until the next request.
struct HttpResponse {
  uint32_t size = 0;
  bool isImage = false;          // raw picture data (plain replies only)
  const char* bytes = nullptr;   // the body; null for the secure reply
  const char* text = nullptr;    // zero-terminated body; null when isImage
};

// The current response (plain or secure record); never fails.
HttpResponse GetCurrentResponse();

// Whether a request with parameters goes over the secure transport.
enum class Security { kPlain, kSecure };

// Runs the stored request: a local file, a GET, or a POST of the parameter
// text over the plain or secure transport. Reports 5792 when an http:// or
// https:// request fails, with the cause after the URL when the secure
// record's exchange failed. Posts nothing.
void SendCurrentRequest(Security security);

// Stores the URL (cut to kUrlBytes - 1 characters) after emptying the parameters.
void SetRequestUrl(std::string_view url);

}  // namespace tovrel
