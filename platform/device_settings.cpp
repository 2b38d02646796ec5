/*
 * Hands out the one record held in the platform state, read-only or writable.
 */
#include "platform/device_settings.h"

#include "platform/platform_state.h"

namespace tovrel::platform {

const DeviceSettings& GetDeviceSettings() { return PlatformPart().devices; }
DeviceSettings& MutableDeviceSettings() { return PlatformPart().devices; }

}  // namespace tovrel::platform
