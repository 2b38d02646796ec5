/*
 * Checks how request parameters are encoded and gathered into one shared text, and what happens
 * when space runs out. UrlEncode writes into a caller's buffer, while AddRequestParam and
 * AppendRequestText extend the text that GetRequestParams returns and ClearRequestParams empties.
 * A piece that does not fit is dropped whole and reported by an error number. The tests count on
 * starting with an empty text and no recorded errors.
 */
#include "net/request_params.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/message_box.h"
#include "tests/script/recorded_boxes.h"

namespace tovrel {
namespace {

using testing::ErrorNumbers;

class RequestParamsTest : public ::testing::Test {
 protected:
  static const std::string& Text() { return GetRequestParams().text; }
};

struct EncodeCase {
  const char* name;
  std::string input;
  std::string encoded;
};

TEST_F(RequestParamsTest, UrlEncodeTable) {
  const EncodeCase cases[] = {
      {"space_is_plus", "x y", "x+y"},
      {"unreserved_kept", "az09AZ*-._", "az09AZ*-._"},
      {"slash", "/", "%2F"},
      {"plus", "+", "%2B"},
      {"percent", "%", "%25"},
      {"high_byte_upper_hex", "\xE9", "%E9"},
      {"controls_and_tilde", "\n~", "%0A%7E"},
      {"every_byte_escaped", "&=?", "%26%3D%3F"},
      {"stops_at_zero_byte", std::string("a\0b", 3), "a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char out[64];
    const size_t n = UrlEncode(c.input, out, sizeof out);
    EXPECT_EQ(n, c.encoded.size());
    // Reads up to the zero byte, which the returned length does not count.
    EXPECT_EQ(std::string(out), c.encoded);
  }
  EXPECT_TRUE(platform::RecordedMessages().empty());
}

TEST_F(RequestParamsTest, UrlEncodeKeepsRoomForTheZeroByte) {
  char out[4];
  // Three characters fit exactly with the zero byte after them.
  EXPECT_EQ(UrlEncode("abc", out, sizeof out), 3u);
  EXPECT_STREQ(out, "abc");
  EXPECT_TRUE(ErrorNumbers().empty());
  // An escape that would take the last byte fails as a whole.
  EXPECT_EQ(UrlEncode("a/", out, sizeof out), 0u);
  // Both inputs need 5 bytes, "a%2F" or "abcd" and the zero byte, but out has 4. Each refusal
  // reports 5829 once.
  EXPECT_EQ(UrlEncode("abcd", out, sizeof out), 0u);
  EXPECT_EQ(ErrorNumbers(), (std::vector<int>{5829, 5829}));
}

TEST_F(RequestParamsTest, PairsAreJoinedAndValuesEncoded) {
  AddRequestParam("a", "1");
  AddRequestParam("b", "x y");
  AddRequestParam("n&=m", "");
  AddRequestParam("s", "/");
  // Only values are encoded: the name "n&=m" goes in as it is. An empty value still leaves
  // "name=".
  EXPECT_EQ(Text(), "a=1&b=x+y&n&=m=&s=%2F");
  ClearRequestParams();
  EXPECT_EQ(Text(), "");
  AddRequestParam("first", "v");
  EXPECT_EQ(Text(), "first=v");
}

TEST_F(RequestParamsTest, RawPieceReachingTheLimitIsRefused) {
  // 34,998 characters: one more raw character gives 34,999, which is allowed.
  AppendRequestText(std::string(kRequestParamsBytes - 2, 'x'), ParamEncoding::kRaw);
  AppendRequestText("y", ParamEncoding::kRaw);
  EXPECT_EQ(Text().size(), kRequestParamsBytes - 1);
  EXPECT_TRUE(ErrorNumbers().empty());
  // Would bring the text to 35,000 characters, leaving no byte for the end.
  AppendRequestText("z", ParamEncoding::kRaw);
  EXPECT_EQ(Text().size(), kRequestParamsBytes - 1);
  EXPECT_EQ(Text().back(), 'y');
  EXPECT_EQ(ErrorNumbers(), std::vector<int>{5560});
}

TEST_F(RequestParamsTest, DroppedValueLeavesItsNameAndLaterPairsKeepTheirAmpersand) {
  AppendRequestText(std::string(kRequestParamsBytes - 10, 'x'), ParamEncoding::kRaw);
  // "&k=" fits (34,993), the encoded value "%2F%2F%2F" (9) would reach 35,002.
  AddRequestParam("k", "///");
  // A refused encoded value has its own number, unlike the 5560 of a raw piece.
  EXPECT_EQ(ErrorNumbers(), std::vector<int>{5558});
  EXPECT_EQ(Text().substr(Text().size() - 3), "&k=");
  AddRequestParam("v", "1");
  EXPECT_EQ(Text().substr(Text().size() - 7), "&k=&v=1");
}

}  // namespace
}  // namespace tovrel
