// Fetching an application document from its root location: the compressed
// copy "<name>.xml.gz" first, the plain "<name>.xml" when that cannot be had.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tovrel {

// A compressed document may inflate to at most this many times its size.
constexpr size_t kInflationCeiling = 20;

// Leaves the document text in the plain reply record; 0 on success. A
// compressed copy that was obtained but does not inflate is a failure (the
// plain copy is then not tried). rootDir is an http:// location or a local
// directory; names are joined with "/".
int FetchApplicationDocument(std::string_view name, std::string_view rootDir);

// Inflates the current response (zlib or gzip format) into the plain reply
// record as a text body; 0 on success, 1 when it does not inflate in full
// within kInflationCeiling times its size.
int InflateReply();

// The same inflation of a compressed document held in bytes, into *text;
// false when InflateReply would fail on them. The reply record is not touched.
bool InflateDocument(std::string_view bytes, std::string* text);

}  // namespace tovrel
