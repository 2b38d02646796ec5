// Resources compiled into the program from the files in resources/.
#pragma once

#include <string_view>

namespace tovrel {

// The built-in start application (resources/ApplicationMenu.xml). Its tfURL
// carries kStartUrlPlaceholder where the default start URL belongs.
std::string_view ApplicationMenuResource();

inline constexpr std::string_view kStartUrlPlaceholder = "@START_URL@";

// The device skin as a PNG file, drawn at build time (library tovrel_device_art).
std::string_view DeviceSkinResource();

}  // namespace tovrel
