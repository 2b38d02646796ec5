/*
 * Gives out the platform state's single record, as a const view or for writing.
 */
#include "platform/network_settings.h"

#include "platform/platform_state.h"

namespace tovrel::platform {

const NetworkSettings& GetNetworkSettings() { return PlatformPart().network; }
NetworkSettings& MutableNetworkSettings() { return PlatformPart().network; }

}  // namespace tovrel::platform
