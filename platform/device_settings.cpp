#include "platform/device_settings.h"

namespace tovrel::platform {
namespace {

DeviceSettings settings;

}  // namespace

const DeviceSettings& GetDeviceSettings() { return settings; }
DeviceSettings& MutableDeviceSettings() { return settings; }

}  // namespace tovrel::platform
