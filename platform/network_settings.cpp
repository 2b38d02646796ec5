#include "platform/network_settings.h"

namespace tovrel::platform {
namespace {

NetworkSettings settings;

}  // namespace

const NetworkSettings& GetNetworkSettings() { return settings; }
NetworkSettings& MutableNetworkSettings() { return settings; }

}  // namespace tovrel::platform
