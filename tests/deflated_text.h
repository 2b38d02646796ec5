// Texts deflated as tovrel-pack and servers send them, for the tests of what
// reads packed documents and compressed replies.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace tovrel {

enum class DeflateWrapper { kZlib, kGzip };

// text at the best compression, in a zlib (tovrel-pack's) or a gzip wrapper.
inline std::string DeflatedText(const std::string& text, DeflateWrapper wrapper = DeflateWrapper::kZlib) {
  z_stream stream{};
  const int windowBits = wrapper == DeflateWrapper::kGzip ? MAX_WBITS + 16 : MAX_WBITS;
  EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&stream, text.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

}  // namespace tovrel
