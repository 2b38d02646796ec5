// Where the reader finds its own files and keeps the user's: the installed
// data directory beside the program, the document store's default place, and
// configuration locations made independent of the working directory.
#pragma once

#include <string>

namespace tovrel {

// The directory of the reader's shipped files (samples, the start
// application's replacement file), with a final "/": PREFIX/share/tovrel/
// when the program runs as PREFIX/bin/tovrel of an installed package, else
// the program's own directory (a build tree). "" when programDirectory is "".
std::string DataDirectoryFor(const std::string& programDirectory);

// The store directory used when neither --cache-dir nor TOVREL_CACHE_DIR
// names one: "cache" when the working directory has one (the reader's old
// default, so nothing installed is lost), else $XDG_DATA_HOME/tovrel/cache,
// else $HOME/.local/share/tovrel/cache. XDG_DATA_HOME counts only when
// absolute; with no usable HOME either, "cache".
std::string DefaultCacheDirectory(const char* xdgDataHome, const char* home);

// A configuration location as the running reader must see it: URLs and
// absolute paths unchanged, a relative path joined to workingDirectory.
std::string AbsoluteLocation(const std::string& location, const std::string& workingDirectory);

}  // namespace tovrel
