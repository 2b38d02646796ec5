// The limits and trust settings of the network transports. The shell fills
// the record from the environment at start; the transports below the runtime
// read it, so they need nothing from the layers above them.
#pragma once

#include <string>

namespace tovrel::platform {

struct NetworkSettings {
  // Time to connect, and the longest silence while sending or receiving.
  int connectTimeoutMs = 15'000;
  int receiveTimeoutMs = 30'000;
  // The whole exchange (connect, send, receive) ends after this, however
  // steadily the server trickles its bytes; <= 0 sets no deadline.
  int exchangeDeadlineMs = 120'000;
  // A PEM bundle of extra certificate authorities trusted beside the
  // system's store; empty: the system's store alone.
  std::string caFile;
  // Tests only: the port every https exchange connects to in place of the
  // URL's own (0: the URL's port). Keeps test servers off port 443.
  int securePortForTests = 0;
};

// The process's record.
const NetworkSettings& GetNetworkSettings();
NetworkSettings& MutableNetworkSettings();

}  // namespace tovrel::platform
