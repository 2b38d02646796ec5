// Where scripts' local files live, and how a script's file name is resolved.
//
// A downloaded application must not reach any other file of the user: a name
// is taken relative to the application's own directory `APPNAME/` under the
// files directory (`files/` beside the document store, or one the shell
// names). The name is checked as text first, then opened one component at a
// time from a directory handle without following symbolic links, so neither
// "..", an absolute name nor a link placed in the directory leads outside.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrel {

// File names are texts of at most 259 characters.
constexpr size_t kMaxFileNameChars = 259;

// The files directory; empty restores the default, `files` beside the store directory.
void SetFilesDirectory(std::string path);
// The files directory in use now.
std::string GetFilesDirectory();

// The components of a script's relative file name without its "." parts, or
// none when the name is refused: empty, longer than kMaxFileNameChars,
// absolute, with an empty or ".." component, with nothing but "." parts, or
// with a character the store refuses in names ("\", NUL).
std::optional<std::vector<std::string>> SplitFileName(std::string_view name);

// True for an application name that can be a directory of its own.
bool IsFilesApplicationName(std::string_view appName);

enum class DirectoryCreation { kCreate, kExisting };

// A descriptor of the application's directory opened for resolving names
// (created first with kCreate), or -1. The caller closes it.
int OpenApplicationDirectory(std::string_view appName, DirectoryCreation creation);

// Opens name, checked with SplitFileName, below the directory descriptor: every
// component but the last must be a directory and none may be a symbolic link.
// flags are those of openat for the last component (O_NOFOLLOW and O_CLOEXEC
// are added). A descriptor, or -1.
int OpenBelow(int directory, std::string_view name, int flags, unsigned mode = 0);

}  // namespace tovrel
