// The reader's own shared objects, opened when something first needs them.
//
// What only some runs use (the secure transport with its TLS chain, the
// picture scanner's decoder) lives in shared objects of its own, so that a
// start maps and relocates none of it. An installed reader finds them in
// PREFIX/lib/tovrel/ beside PREFIX/bin/; a program inside the build tree it
// was built in finds them in that tree's lib/tovrel/. Nothing else is looked
// at: neither the working directory nor the library search path.
#pragma once

#include <string>
#include <string_view>

namespace tovrel::platform {

// The directory the shared objects are looked for in, with a final "/",
// for a program in programDirectory; "" when there is none.
std::string OwnLibraryDirectoryFor(const std::string& programDirectory);

// Opens the shared object fileName (a bare file name such as
// "tovrel-secure.so") and returns the address of its symbol entry; null
// when either fails, with *error naming the file and why (no final stop).
// A library once opened stays for the run.
void* OpenOwnLibrary(std::string_view fileName, const char* entry, std::string* error);

}  // namespace tovrel::platform
