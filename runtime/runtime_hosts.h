// The runtime's side of the seams it hands to the network, the devices and
// the media code at start (defined in runtime/startup.cpp).
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "devices/device_host.h"
#include "media/media_host.h"
#include "net/net_host.h"
#include "platform/window_system.h"

namespace tovrel {

// The network layer's view of the runtime: the content window, the
// instruction processor and the current frame.
class RuntimeNetHost : public NetHost {
 public:
  void FinishPainting() override;
  void PostToContent(int message) override;
  void ProcessInstructions(std::string_view reply) override;
  void RefreshFrameMessage() override;
  std::optional<std::string> LocalReadPath(std::string_view path) override;

  // Who sent each request whose notification is on its way, in order: the
  // notify function runs at that application's request, whoever's it is.
  std::deque<std::string> requesters;
  // Posted notifications not yet delivered, and how many of them belong to
  // an application that was stopped and are dropped.
  int requestsOnTheirWay = 0;
  int requestsToDrop = 0;
  // The application whose code the latest posted message ran: the one a
  // notification calls (its names outlive the application that set them),
  // else the current one.
  std::string postedWorkApp;
};

// The devices' view of the runtime: scans are announced to the content window.
class RuntimeDeviceHost : public DeviceHost {
 public:
  platform::WindowHandle ScanTarget() override;
};

// The media code's view of the runtime: the current application, its
// configuration's media root and the operator's log.
class RuntimeMediaHost : public MediaHost {
 public:
  std::string CurrentAppName() override;
  int MediaRoot(std::string& root, size_t capacity) override;
  void LogPictureNotShown(std::string_view source, std::string_view cause) override;
};

}  // namespace tovrel
