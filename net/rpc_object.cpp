#include "net/rpc_object.h"

#include <optional>
#include <string>

#include "net/http_client.h"
#include "net/net_host.h"
#include "net/request_params.h"
#include "net/socket_transport.h"
#include "report/error_report.h"

namespace tovrel {
namespace {

void RpcSetURL(HostCall& call) {
  if (call.ArgIsText(0)) SetRequestUrl(call.ArgText(0));
}

// The third argument is accepted and ignored.
void RpcAddNameValuePair(HostCall& call) {
  const std::optional<std::string> name = call.ArgScalarText(0);
  const std::optional<std::string> value = call.ArgScalarText(1);
  if (name && value) AddRequestParam(*name, *value);
}

void RpcExecute(HostCall&) {
  HttpClientState& client = GetHttpClientState();
  const std::string url = client.url;
  const std::string params = GetRequestParams().text;
  // The reply lands in the plain record: it is the current response now,
  // also for http.GetResponseData after an earlier secure request.
  client.secureCurrent = false;
  client.success = FetchUrl(FetchKind::kRpc, url, params) == 0;
  if (!client.success) return ReportError(kErrorRpcRequestFailed, "HTTP request failed.");
  const HttpResponse response = GetCurrentResponse();
  if (response.text != nullptr) GetNetHost().ProcessInstructions(std::string_view(response.text, response.size));
  GetNetHost().RefreshFrameMessage();
}

// Both are accepted and show nothing.
void RpcDisplayURL(HostCall&) {}
void RpcDisplayParams(HostCall&) {}

constexpr HostMethod kRpcMethods[] = {
    {"SetURL", RpcSetURL, 1, 1, "nothing"},
    {"AddNameValuePair", RpcAddNameValuePair, 2, 3, "nothing"},
    {"Execute", RpcExecute, 0, 0, "nothing: the reply's host instructions have been carried out"},
    {"DisplayURL", RpcDisplayURL, 0, 0, "nothing: shows the URL in a box"},
    {"DisplayParams", RpcDisplayParams, 0, 0, "nothing: shows the parameters in a box"},
};

}  // namespace

const HostTable& RpcObjectTable() {
  static constexpr HostTable table{"rpc", HostObjectKind::kSingleton, kRpcMethods};
  return table;
}

}  // namespace tovrel
