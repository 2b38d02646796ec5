// The C escapes the reader's tools print texts with, and read them back in:
// \n \r \t \\ \" and \xHH for every other byte below 0x20 or above 0x7E.
// tovrel-dump and the headless runner's dump print with EscapeBytes; actions
// files read the same escapes with UnescapeBytes, so a printed text can be
// pasted back and any byte written.
#pragma once

#include <string>
#include <string_view>

namespace tovrel {

// bytes with the escapes above (hex digits in capitals), without quotes.
std::string EscapeBytes(std::string_view bytes);

// Decodes the escapes of text into *out (hex digits in either case). False,
// with a reason in *error, for any other backslash sequence.
[[nodiscard]] bool UnescapeBytes(std::string_view text, std::string* out, std::string* error);

}  // namespace tovrel
