// Local files as replies: a file named where a URL could stand is read
// whole into the reply record.
#pragma once

#include <string_view>

namespace tovrel {

// Whether a local file is taken as picture data whatever its name.
enum class ImageForce { kByName, kForced };

// Reads a whole file into PlainReply; 0 on success, 1 on failure (no message).
int ReadLocalFile(std::string_view path, ImageForce force);

}  // namespace tovrel
