/*
 * Feeds reply texts to ParseReply and ExpectedReplyBytes and checks what they make of them,
 * without a network. Parse lays the bytes into a fresh record as a receiver would, the parser
 * fills in the outcome, the header line table and the body's place, and BodyOf reads the body back
 * through those fields. ExpectedReplyBytes works on the bare text and has to agree with the parser
 * about where a reply ends. Two tests also go through the prefixes of a reply, since one can
 * arrive in pieces.
 */
#include "net/reply_parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace tovrel {
namespace {

// A reply record holding raw, parsed as a received reply.
PlainReply Parse(const std::string& raw) {
  PlainReply reply;
  // One byte more than the reply, for the zero byte written behind it. An empty reply therefore
  // still gets a block of one byte.
  reply.capacity = static_cast<uint32_t>(raw.size() + 1);
  reply.buffer = AllocateReplyBlock(reply.capacity);
  std::memcpy(reply.buffer.get(), raw.data(), raw.size());
  reply.buffer[raw.size()] = '\0';
  // The count leaves out the added zero byte, so the parser must not take it for part of the body.
  ParseReply(reply, static_cast<uint32_t>(raw.size()));
  return reply;
}

// Takes the length from the record instead of looking for a zero byte, so a body such as "a\0b"
// comes back with all 3 bytes.
std::string BodyOf(const PlainReply& reply) { return std::string(reply.Body(), reply.size); }

struct ReplyCase {
  const char* name;
  std::string raw;
  bool success;
  bool isImage;
  std::string body;
};

// Covers the outcome for each kind of status line, length and type. A usable length shortens the
// body: 12 cuts the 15 bytes "0123456789abXYZ" to "0123456789ab", while 500 yields only the 5
// bytes held. A malformed length counts as none and the rest is taken. 4294967298 is 2^32 + 2, so
// a 32-bit value would wrap to 2 and cut "abcd" to "ab".
TEST(ReplyParserTest, Table) {
  const ReplyCase cases[] = {
      {"http10_ok", "HTTP/1.0 200 OK\r\nServer: x\r\n\r\nhello", true, false, "hello"},
      {"http11_ok", "HTTP/1.1 200 OK\r\n\r\nabc", true, false, "abc"},
      {"not_found_keeps_body", "HTTP/1.1 404 Not Found\r\n\r\n<h1>gone</h1>", false, false, "<h1>gone</h1>"},
      {"lower_case_length_with_spaces", "HTTP/1.0 200 OK\r\ncontent-length:   12\r\n\r\n0123456789abXYZ", true,
       false, "0123456789ab"},
      {"capitalised_length", "HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabcdef", true, false, "abc"},
      {"no_length_takes_rest", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nrest of it", true, false,
       "rest of it"},
      {"image_gif", "HTTP/1.0 200 OK\r\nContent-Type: image/gif\r\n\r\nGIF89a", true, true, "GIF89a"},
      {"image_lower_case", "HTTP/1.0 200 OK\r\ncontent-type: image/jpeg\r\n\r\n\xFF\xD8", true, true, "\xFF\xD8"},
      {"length_beyond_bytes_held", "HTTP/1.0 200 OK\r\nContent-Length: 500\r\n\r\nshort", true, false, "short"},
      {"negative_length_ignored", "HTTP/1.0 200 OK\r\nContent-Length: -2\r\n\r\nabcd", true, false, "abcd"},
      {"signed_length_ignored", "HTTP/1.0 200 OK\r\nContent-Length: +2\r\n\r\nabcd", true, false, "abcd"},
      {"non_decimal_length_ignored", "HTTP/1.0 200 OK\r\nContent-Length: 2x\r\n\r\nabcd", true, false, "abcd"},
      {"hex_length_ignored", "HTTP/1.0 200 OK\r\nContent-Length: 0x2\r\n\r\nabcd", true, false, "abcd"},
      {"length_over_32_bits_ignored", "HTTP/1.0 200 OK\r\nContent-Length: 4294967298\r\n\r\nabcd", true, false,
       "abcd"},
      {"bare_lf_fails", "HTTP/1.0 200 OK\nContent-Length: 2\n\nabcd", false, false, ""},
      {"status_302", "HTTP/1.0 302 Found\r\nLocation: /x\r\n\r\n", false, false, ""},
      {"header_block_never_ends", "HTTP/1.0 200 OK\r\nServer: x\r\n", true, false, ""},
      {"empty_reply", "", false, false, ""},
      {"binary_body_kept", std::string("HTTP/1.0 200 OK\r\n\r\na\0b", 22), true, false, std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PlainReply reply = Parse(c.raw);
    EXPECT_EQ(reply.success, c.success);
    EXPECT_EQ(reply.isImage, c.isImage);
    EXPECT_EQ(BodyOf(reply), c.body);
    // Holds for failed replies too. For the empty one it leaves offset and size no value but 0.
    EXPECT_LE(reply.bodyOffset + reply.size, c.raw.size());
  }
}

TEST(ReplyParserTest, HeaderLinesAreCutInPlace) {
  const PlainReply reply = Parse("HTTP/1.0 200 OK\r\nA: 1\r\nB: 2\r\n\r\nbody");
  ASSERT_EQ(reply.headerLineCount, 3);
  // Compared as C strings, so each line needs a zero byte directly after its text, where the
  // carriage return stood.
  EXPECT_STREQ(reply.HeaderLine(0), "HTTP/1.0 200 OK");
  EXPECT_STREQ(reply.HeaderLine(1), "A: 1");
  EXPECT_STREQ(reply.HeaderLine(2), "B: 2");
  EXPECT_EQ(BodyOf(reply), "body");
}

TEST(ReplyParserTest, OnlyTwentyLinesAreExaminedButTheBodyIsStillFound) {
  std::string raw = "HTTP/1.0 200 OK\r\n";
  // With the status line this makes 20 lines, which fills the table.
  for (int i = 0; i < 19; ++i) raw += "X-" + std::to_string(i) + ": y\r\n";
  // The 21st line would make the reply an image; it is past the table.
  raw += "Content-Type: image/gif\r\n\r\npayload";
  const PlainReply reply = Parse(raw);
  EXPECT_EQ(reply.headerLineCount, kMaxHeaderLines);
  EXPECT_FALSE(reply.isImage);
  EXPECT_TRUE(reply.success);
  // The search for the empty line has to go on past the table, or the remaining header would end
  // up in the body.
  EXPECT_EQ(BodyOf(reply), "payload");
}

// A reply cut anywhere never yields a body that reaches past what was held.
TEST(ReplyParserTest, TruncatedRepliesStayInsideTheBytesHeld) {
  const std::string full = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\ncontent-type: image/png\r\n\r\n0123456789";
  // Runs from the empty reply to the whole one. The header takes 64 bytes, so a cut of 67 holds 3
  // body bytes although the length line promises 10.
  for (size_t cut = 0; cut <= full.size(); ++cut) {
    SCOPED_TRACE(cut);
    const PlainReply reply = Parse(full.substr(0, cut));
    EXPECT_LE(reply.bodyOffset + reply.size, cut);
  }
  // Shows that the bound above is not met merely by finding no body at all.
  const PlainReply whole = Parse(full);
  EXPECT_EQ(BodyOf(whole), "0123456789");
  EXPECT_TRUE(whole.isImage);
}

// Where a reply on a connection the server keeps open ends: known once the
// header block is complete and names a length ParseReply would take.
TEST(ReplyParserTest, ExpectedReplyBytesAgreesWithTheParser) {
  // The status line and 19 others, so that a length line added behind them is the 21st and goes
  // unexamined.
  std::string twentyLines = "HTTP/1.0 200 OK\r\n";
  for (int i = 0; i < 19; ++i) twentyLines += "X-" + std::to_string(i) + ": y\r\n";
  const struct Case {
    const char* name;
    std::string header;  // through the empty line
    uint64_t bodyBytes;  // 0 together with known == false: read until closed
    bool known;
  } cases[] = {
      {"capitalised", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n", 10, true},
      {"lower_case_spaces", "HTTP/1.1 200 OK\r\nServer: x\r\ncontent-length:   7  \r\n\r\n", 7, true},
      {"zero", "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n", 0, true},
      {"last_one_counts", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\nContent-Length: 3\r\n\r\n", 3, true},
      {"no_length", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n", 0, false},
      {"malformed", "HTTP/1.0 200 OK\r\nContent-Length: 2x\r\n\r\n", 0, false},
      {"type_line_is_not_a_length", "HTTP/1.0 200 OK\r\nContent-Type: a; length: 4\r\n\r\n", 0, false},
      {"past_the_twentieth_line", twentyLines + "Content-Length: 4\r\n\r\n", 0, false},
      {"bare_line_feeds", "HTTP/1.0 200 OK\nContent-Length: 4\n\n", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Five bytes more than the header names, so the answer must come from the length line and not
    // from the size of the text.
    const std::string body(c.bodyBytes + 5, 'b');
    const std::string raw = c.header + body;
    const uint64_t expected = ExpectedReplyBytes(raw);
    // The count includes the header, so a known length of 0 gives the header's size and stays
    // distinct from 0 for "not known".
    EXPECT_EQ(expected, c.known ? c.header.size() + c.bodyBytes : 0);
    if (c.known && c.bodyBytes > 0) {
      EXPECT_EQ(BodyOf(Parse(raw.substr(0, expected))).size(), c.bodyBytes);
    }
    // Until the empty line has arrived nothing is known.
    for (size_t cut = 0; cut < c.header.size(); ++cut) EXPECT_EQ(ExpectedReplyBytes(raw.substr(0, cut)), 0u) << cut;
  }
}

}  // namespace
}  // namespace tovrel
