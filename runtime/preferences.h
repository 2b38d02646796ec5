// Preferences: the key=value pairs of the running application's
// configuration, kept as attributes of its document root.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "script/host_registry.h"

namespace tovrel {

// preference.GetPreference reads through a buffer of this many bytes.
constexpr size_t kPreferenceValueCapacity = 128;

// Copies the value of key (letter case ignored) from the root of the current
// document, cut to capacity - 1 characters. Absent, or no current document:
// 5080 (number only) and non-zero.
int GetPreferenceValue(std::string_view key, std::string& value, size_t capacity);

// The `preference` singleton: GetPreference 1-1, SetPreference 2-2.
const HostTable& PreferenceObjectTable();

}  // namespace tovrel
