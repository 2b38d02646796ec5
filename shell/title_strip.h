// The title strip's text: the title of the frame on screen, shown with its
// "&" as itself.
#pragma once

#include <cstddef>
#include <string>

#include "platform/window_system.h"

namespace tovrel {

// Titles of this many characters or more (after doubling "&") are refused.
constexpr size_t kTitleCapacity = 100;

// The window that shows the title; null until the shell makes it.
void SetTitleWindow(platform::WindowHandle window);
platform::WindowHandle GetTitleWindow();

// text with every "&" doubled becomes the title, unless that is 100
// characters or longer (the title is then unchanged); null empties it. The
// strip is redrawn in every case.
void SetTitleStrip(const char* text);
// The title as drawn ("&" doubled).
const std::string& GetTitleText();

}  // namespace tovrel
