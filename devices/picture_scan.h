// Reads the bar code or QR code in a picture file (PNG, JPEG, GIF, BMP ...).
#pragma once

#include <optional>
#include <string>

namespace tovrel {

// The text of the first code found in the picture at path, as the reader's
// 8-bit text; none when the file is no picture or shows no code.
std::optional<std::string> ReadCodeInPicture(const std::string& path);

}  // namespace tovrel
