// A bold face made from a bitmap-only font file.
//
// The device face ships as a TrueType file that holds only bitmap strikes,
// in one weight, and the toolkit emboldens outlines only: its bold draws the
// very pixels of the normal face. The device draws bold from such a face by
// widening every glyph by one pixel, each pixel also set one to its right,
// and advancing one pixel more. MakeBoldBitmapFont does that to every strike
// and marks the result bold, so that it can be loaded beside the original
// as the same family's bold weight.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tovrel::platform {

// The bold font file, or nothing when the bytes are not a font whose bitmap
// strikes this reads (any damage, other bitmap formats, no strikes).
std::optional<std::string> MakeBoldBitmapFont(std::string_view font);

}  // namespace tovrel::platform
