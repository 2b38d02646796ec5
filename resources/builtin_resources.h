// Resources compiled into the program from the files in resources/.
#pragma once

#include <string_view>

namespace tovrel {

// The built-in start application (resources/ApplicationMenu.xml). Its tfURL
// carries kStartUrlPlaceholder where the default start URL belongs.
std::string_view ApplicationMenuResource();

inline constexpr std::string_view kStartUrlPlaceholder = "@START_URL@";

// The device skin's pixels, drawn at build time (library tovrel_device_art):
// rows top to bottom of 32-bit 0xffRRGGBB values in the machine's byte order.
std::string_view DeviceSkinPixels();

// The window shape cut from those pixels at build time: rectangles of four
// 32-bit numbers (x, y, width, height) in the machine's byte order.
std::string_view DeviceSkinRegion();

}  // namespace tovrel
