// Reads the bar code or QR code in a picture file (PNG, JPEG, GIF, BMP ...).
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace tovrel {

// Longest picture file read for a scan: twice the decoder's 64 MB pixel
// budget, room for an uncompressed picture that fits the budget with its headers.
constexpr size_t kMaxPictureFileBytes = 128u * 1024 * 1024;

// The text of the first code found in the picture at path, as the reader's
// 8-bit text; none when the file is no picture or shows no code, or when the
// window system decodes no pictures (the core's own tests without a toolkit).
std::optional<std::string> ReadCodeInPicture(const std::string& path);

}  // namespace tovrel
