// Reading the status and header lines of a received HTTP reply in place.
#pragma once

#include <cstdint>
#include <string_view>

#include "net/reply_buffer.h"

namespace tovrel {

// Cuts the first total bytes of reply.buffer (which must hold a zero byte at
// [total]) into header lines and body, and sets success, isImage, bodyOffset
// and size. The size never reaches past the bytes held; a header block that
// never ends in an empty line leaves an empty body.
void ParseReply(PlainReply& reply, uint32_t total);

// The byte count of the whole reply once its header block has arrived and
// names a Content-Length, read as ParseReply reads it: header block, empty
// line and that many body bytes. 0 while the block is incomplete or names no
// length; such a reply ends when the server closes the connection.
uint64_t ExpectedReplyBytes(std::string_view received);

}  // namespace tovrel
