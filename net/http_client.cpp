#include "net/http_client.h"

#include "net/net_host.h"
#include "net/net_state.h"
#include "net/request_params.h"
#include "net/secure_transport.h"
#include "net/socket_transport.h"
#include "report/error_report.h"

namespace tovrel {

void SetNetHost(NetHost* host) {
  NetState& net = NetPart();
  net.host = host != nullptr ? host : &net.quietHost;
}

NetHost& GetNetHost() { return *NetPart().host; }

HttpClientState& GetHttpClientState() { return NetPart().http; }

HttpResponse GetCurrentResponse() {
  HttpResponse response;
  if (GetHttpClientState().secureCurrent) {
    const SecureReply& secure = GetSecureReply();
    response.size = secure.size;
    response.text = secure.text.c_str();
    return response;
  }
  const PlainReply& plain = GetPlainReply();
  if (!plain.buffer) {
    // Before the network is open there is no body; an empty text keeps
    // readers from special-casing that.
    response.bytes = "";
    response.text = "";
    return response;
  }
  response.size = plain.size;
  response.isImage = plain.isImage;
  response.bytes = plain.Body();
  response.text = plain.isImage ? nullptr : plain.Body();
  return response;
}

void SetRequestUrl(std::string_view url) {
  ClearRequestParams();
  url = url.substr(0, url.find('\0'));
  GetHttpClientState().url.assign(url.substr(0, kUrlBytes - 1));
}

void SendCurrentRequest(Security security) {
  HttpClientState& client = GetHttpClientState();
  client.secureCurrent = security == Security::kSecure;
  client.success = false;
  // The URL is copied: a transport may not change it, but keep it stable.
  const std::string url = client.url;
  if (!IsRemoteUrl(url)) {
    // Anything else names a local file; failures are silent, and so is a
    // file outside what the application may read.
    const std::optional<std::string> path = GetNetHost().LocalReadPath(url);
    client.success = path && ReadLocalFile(*path, ImageForce::kByName) == 0;
    return;
  }
  const std::string& params = GetRequestParams().text;
  int result;
  if (params.empty()) {
    result = FetchUrl(FetchKind::kHttpObject, url, {});
  } else if (security == Security::kSecure) {
    result = FetchUrl(FetchKind::kSecure, url, params);
  } else {
    result = FetchUrl(FetchKind::kHttpObject, url, params);
  }
  client.success = result == 0;
  if (result == 0) return;
  // The secure record's exchange reports nothing itself: its cause follows the URL.
  std::string detail = url;
  if (client.secureCurrent && !SecureFailureCause().empty()) detail.append("\n").append(SecureFailureCause());
  // A server that answered, but not with 200, is named by its answer.
  if (!client.secureCurrent && !ReplyStatusText().empty()) detail.append("\n").append(ReplyStatusText());
  ReportErrorDetail(5792, "HTTP request failed.", detail.c_str());
}

}  // namespace tovrel
