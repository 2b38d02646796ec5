// Reading the status and header lines of a received HTTP reply in place.
#pragma once

#include <cstdint>

#include "net/socket_transport.h"

namespace tovrel {

// Cuts the first total bytes of reply.buffer (which must hold a zero byte at
// [total]) into header lines and body, and sets success, isImage, bodyOffset
// and size. The size never reaches past the bytes held; a header block that
// never ends in an empty line leaves an empty body.
void ParseReply(PlainReply& reply, uint32_t total);

}  // namespace tovrel
