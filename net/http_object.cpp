/*
 * Gives scripts an http object on top of the process-wide request state. A script sets a URL, adds
 * parameters and sends; the request runs to its end inside the send call, which then posts a done
 * message that leads to NotifyScript. The getters and the tokenizer read whichever response is
 * current when they are called, so a later request changes what they return.
 */
#include "net/http_object.h"

#include <cmath>
#include <optional>
#include <string>

#include "net/http_client.h"
#include "net/net_host.h"
#include "net/request_params.h"
#include "net/token_table.h"
#include "platform/window_system.h"
#include "report/error_report.h"
#include "script/script_call.h"

namespace tovrel {
namespace {

void PostDone(int message) { GetNetHost().PostToContent(message); }

void SetURL(HostCall& call) {
  const std::optional<std::string> url = call.ArgScalarText(0);
  // SetRequestUrl empties the parameters, so AddParam has to come after SetURL. An argument
  // without scalar text leaves both the URL and the parameters as they were.
  if (url) SetRequestUrl(*url);
}

void AddParam(HostCall& call) { AddRequestParam(call.ArgText(0), call.ArgText(1)); }

void SetNotifyProc(HostCall& call) {
  // The object name is checked completely before the function name is read.
  const std::optional<std::string> object = call.ArgScalarText(0);
  if (!object) return ReportError(5822, "SetNotifyProc argument 0 invalid");
  // An object name of 35 characters passes and one of 36 is refused. The separate error numbers
  // tell a wrong length from an argument that gave no text.
  if (object->empty() || object->size() > kMaxNotifyObjectChars) {
    return ReportError(5823, "SetNotifyProc argument 0 invalid");
  }
  const std::optional<std::string> function = call.ArgScalarText(1);
  if (!function) return ReportError(5824, "SetNotifyProc argument 1 invalid");
  if (function->empty() || function->size() > kMaxNotifyFunctionChars) {
    return ReportError(5825, "SetNotifyProc argument 1 invalid");
  }
  // Both names are stored together once both have passed, so a refused call keeps the earlier
  // pair.
  HttpClientState& client = GetHttpClientState();
  client.notifyObject = *object;
  client.notifyFunction = *function;
}

void SendRequest(HostCall& call) {
  const int32_t secure = call.ArgCount() > 0 ? call.ArgInteger(0) : 0;
  SendCurrentRequest(secure != 0 ? Security::kSecure : Security::kPlain);
  // Posted after a failure too, so the notify function has to call GetSuccess to learn the
  // outcome.
  PostDone(platform::kMsgRequestDone);
}

void SendRequestSSL(HostCall&) {
  SendCurrentRequest(Security::kSecure);
  PostDone(platform::kMsgSecureDone);
}

void GetResponseSize(HostCall& call) { call.ReturnNumber(GetCurrentResponse().size); }

void GetResponseData(HostCall& call) {
  const HttpResponse response = GetCurrentResponse();
  // This case must come first: text is null for a picture, and the view below needs a real
  // pointer. The explicit size there keeps zero bytes inside a body from cutting it short.
  if (response.isImage) return call.ReturnBuffer(response.bytes, response.size);
  call.ReturnText(std::string_view(response.text, response.size));
}

void GetSuccess(HostCall& call) { call.ReturnBoolean(GetHttpClientState().success); }

void TokenizeMethod(HostCall& call) {
  // Newline is the separator only when no argument is given. An argument without scalar text
  // leaves the optional empty, and Tokenize then receives no separator at all.
  std::optional<std::string> separator = std::string("\n");
  if (call.ArgCount() == 1) separator = call.ArgScalarText(0);
  const HttpResponse response = GetCurrentResponse();
  // The secure reply has null bytes but is never marked as an image, so its text is used.
  const char* body = response.isImage ? response.bytes : response.text;
  std::optional<std::string_view> view;
  if (separator) view = *separator;
  call.ReturnNumber(Tokenize(body, response.size, view));
}

void GetTokenMethod(HostCall& call) {
  // Truncation goes toward zero: 2.9 asks for token 2 and -0.5 for token 0. The range test has to
  // precede the cast below, because converting NaN or an out-of-range double to an integer is
  // undefined.
  const double index = std::trunc(call.ArgNumber(0));
  // Negative indexes are huge when read as unsigned: never below the count.
  if (!std::isfinite(index) || index < 0 || index >= TokenCount()) return call.ReturnText("");
  call.ReturnText(GetToken(static_cast<uint32_t>(index)));
}

void FreeTokensMethod(HostCall&) { FreeTokens(); }

// The two numbers in a row bound the argument count. SendRequest, with 0 to 1, therefore tests
// ArgCount, while SetURL, with 1 to 1, reads argument 0 directly.
constexpr HostMethod kHttpMethods[] = {
    {"SetURL", SetURL, 1, 1, "nothing"},
    {"AddParam", AddParam, 2, 3, "nothing"},
    {"SetNotifyProc", SetNotifyProc, 2, 2, "nothing"},
    {"SendRequest", SendRequest, 0, 1, "nothing"},
    {"SendRequestSSL", SendRequestSSL, 0, 0, "nothing"},
    {"GetResponseSize", GetResponseSize, 0, 0, "number: the size of the last reply in bytes"},
    {"GetResponseData", GetResponseData, 0, 0, "string or Buffer: the last reply's body"},
    {"GetSuccess", GetSuccess, 0, 0, "boolean: whether the last request succeeded"},
    {"Tokenize", TokenizeMethod, 0, 1, "number: how many tokens the reply (or the text) holds"},
    {"GetToken", GetTokenMethod, 1, 1, "string: the token at the index, \"\" beyond the last"},
    {"FreeTokens", FreeTokensMethod, 0, 0, "nothing"},
};

}  // namespace

// The table has static storage, so the returned reference stays valid after the call.
const HostTable& HttpObjectTable() {
  static constexpr HostTable table{"http", HostObjectKind::kSingleton, kHttpMethods};
  return table;
}

void NotifyScript() {
  const HttpClientState& client = GetHttpClientState();
  // Copies: the notify function may call SetNotifyProc itself.
  const std::string object = client.notifyObject;
  const std::string function = client.notifyFunction;
  CallScriptFunction(object, function, "http.SetNotifyProc");
}

}  // namespace tovrel
