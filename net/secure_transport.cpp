#include "net/secure_transport.h"

#include "net/http_client.h"

namespace tovrel {
namespace {

struct SecureState {
  SecureReply reply;
  bool open = false;
};

SecureState& State() {
  static SecureState state;
  return state;
}

}  // namespace

const SecureReply& GetSecureReply() { return State().reply; }

int OpenSecureTransport() {
  State().open = true;
  return 0;
}

bool IsSecureTransportOpen() { return State().open; }

void CloseSecureTransport() { State().open = false; }

int SecureExchange(std::string_view /*url*/, std::string_view /*body*/) {
  HttpClientState& client = GetHttpClientState();
  client.secureCurrent = true;
  client.success = false;
  // FIXME: no HTTPS client is built in yet; every secure exchange fails, so
  // the caller reports the request as failed and the script sees no success.
  State().reply.text.clear();
  State().reply.size = 0;
  return 1;
}

}  // namespace tovrel
