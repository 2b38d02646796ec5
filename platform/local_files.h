// Files of the local file system as every part of the reader reads and names
// them: whole files read at once, and a file named inside a folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tovrel::platform {

// The file's bytes, all of them; none when it cannot be opened or read (a
// folder cannot).
std::optional<std::string> ReadWholeFile(const std::string& path);

// The path of name inside directory: one "/" between them, and the working
// folder (".") when directory is empty.
std::string JoinPath(std::string_view directory, std::string_view name);

}  // namespace tovrel::platform
