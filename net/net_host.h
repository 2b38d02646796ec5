// What the network layer needs from the layers above it. The runtime hands
// an implementation in at start, so nothing in net/ includes the runtime or
// the forms: the transports ask it to finish painting before they block, the
// http object posts its done messages through it, and the rpc object hands
// its replies to the instruction processor and refreshes the frame's message.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tovrel {

class NetHost {
 public:
  virtual ~NetHost() = default;
  // Lets the content window finish its pending painting: an exchange is about
  // to block the event loop.
  virtual void FinishPainting() {}
  // Posts one of the private messages (platform::kMsg...) to the content window.
  virtual void PostToContent(int /*message*/) {}
  // Applies a host reply (a list of host instructions) to the running application.
  virtual void ProcessInstructions(std::string_view /*reply*/) {}
  // Shows the current frame's message in the status strip again.
  virtual void RefreshFrameMessage() {}
  // The file a script's local request for path may read (the running
  // application's rights decide), or nothing when it may not.
  virtual std::optional<std::string> LocalReadPath(std::string_view path) { return std::string(path); }
};

// Installs the host; null restores the one that does nothing.
void SetNetHost(NetHost* host);

// The installed host (never null).
NetHost& GetNetHost();

}  // namespace tovrel
