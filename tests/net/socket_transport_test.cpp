/*
 * Runs the plain-socket transport against small servers on the loopback address and checks URL
 * parsing, the exact bytes sent, the reply that is kept and the error numbers that are reported.
 * The fixture empties the name tables, puts in a resolver of its own and opens the network before
 * each test. Exchanges, local file reads and stored bytes all leave their result in the one reply
 * that GetPlainReply() returns, so a test looks at it before the next call replaces it. The return
 * value and the error numbers are checked apart, because a reply that was cut short can still
 * return 0.
 */
#include "net/socket_transport.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "net/http_client.h"
#include "net/socket.h"
#include "platform/message_box.h"
#include "platform/network_settings.h"
#include "tests/net/loopback_server.h"
#include "tests/scratch_directory.h"
#include "tests/script/recorded_boxes.h"

namespace tovrel {
namespace {

using testing::LoopbackServer;
using testing::ServerMode;
using testing::ErrorNumbers;

// The names the tests' resolver knows, and those it was asked for: no test
// looks a name up anywhere but here.
std::map<std::string, uint32_t> gKnownNames;
std::vector<std::string> gAskedNames;

// The name is noted before the lookup, so a name that is not found is recorded too. On a miss the
// address is left untouched and only the return value tells.
bool TestResolve(const std::string& name, uint32_t* address) {
  gAskedNames.push_back(name);
  const auto known = gKnownNames.find(name);
  if (known == gKnownNames.end()) return false;
  *address = known->second;
  return true;
}

class SocketTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gKnownNames.clear();
    gAskedNames.clear();
    SetHostResolverForTests(TestResolve);
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without an
    // open network.
    ASSERT_EQ(OpenNetwork(), 0);
  }
  // Copies by pointer and size, not up to the first zero, so a zero byte inside a body would
  // count. The copy also stays valid when the next exchange reuses the reply.
  static std::string Body() {
    const PlainReply& reply = GetPlainReply();
    return std::string(reply.Body(), reply.size);
  }
};

// For a refused URL (ok is false) the host, path and port given here are not compared.
struct UrlCase {
  const char* url;
  bool ok;
  std::string host;
  std::string path;
  int port;
};

TEST(ParseHttpUrlTest, Table) {
  const std::string longPath(300, 'p');
  // A port is read up to its first character that is not a digit: "12ab" gives 12, "1:2" gives 1,
  // and nothing after the colon gives 0, not 80. A colon behind the first slash belongs to the
  // path. Without a port the result is 80, without a path "/".
  const UrlCase cases[] = {
      {"http://h/a/b?x=1", true, "h", "/a/b?x=1", 80},
      {"http://h:81/x", true, "h", "/x", 81},
      {"http://h:81", true, "h", "/", 81},
      {"http://h", true, "h", "/", 80},
      {"h:8080/p/q", true, "h", "/p/q", 8080},
      {"http://h:12ab/x", true, "h", "/x", 12},
      {"http://h:/x", true, "h", "/x", 0},
      {"http://h:1:2/x", true, "h", "/x", 1},
      {"http://h/a:b", true, "h", "/a:b", 80},
      {"", false, "", "", 80},
      // A line break would end the request line and start header lines of the URL's choosing.
      {"http://h/a\r\nX-Injected: 1", false, "", "", 80},
      {"http://h/a\nHost: elsewhere", false, "", "", 80},
      {"http://h\r/a", false, "", "", 80},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // Start values that no case expects: an output that a successful parse forgot to write shows
    // up as a mismatch.
    std::string host = "old";
    std::string path = "old";
    int port = -1;
    EXPECT_EQ(ParseHttpUrl(c.url, &host, &path, &port), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(path, c.path);
    EXPECT_EQ(port, c.port);
  }
}

TEST(ParseHttpUrlTest, LengthLimits) {
  std::string host;
  std::string path;
  int port = 0;
  // 255 characters in all are accepted, 256 are refused.
  const std::string prefix = "http://h/";
  // The prefix has 9 characters, so 246 letters make 255 and 247 make 256. The limit counts the
  // scheme along with the rest.
  EXPECT_TRUE(ParseHttpUrl(prefix + std::string(255 - prefix.size(), 'p'), &host, &path, &port));
  EXPECT_FALSE(ParseHttpUrl(prefix + std::string(256 - prefix.size(), 'p'), &host, &path, &port));
  // A host of 255 characters fits only without the scheme; its path is cut to 254 characters.
  EXPECT_FALSE(ParseHttpUrl(std::string(256, 'h'), &host, &path, &port));
  EXPECT_TRUE(ParseHttpUrl(std::string(255, 'h'), &host, &path, &port));
  EXPECT_EQ(host.size(), 255u);
  // 2 + 253 = 255 characters, the longest URL accepted. Its path is the slash and 253 letters, 254
  // in all, and must come back whole.
  ASSERT_TRUE(ParseHttpUrl("h/" + std::string(253, 'p'), &host, &path, &port));
  EXPECT_EQ(path, "/" + std::string(253, 'p'));
}

TEST_F(SocketTransportTest, GetRequestBytesAreExact) {
  LoopbackServer server("HTTP/1.0 200 OK\r\n\r\nok");
  // An empty request body makes this a GET. It consists of the request line and an empty line,
  // both ended by bare line feeds, and the query stays part of the target.
  EXPECT_EQ(FetchUrl(FetchKind::kHttpObject, server.Url("/a/b?x=1"), {}), 0);
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0], "GET /a/b?x=1 HTTP/1.0\n\n");
  EXPECT_EQ(Body(), "ok");
  EXPECT_TRUE(ErrorNumbers().empty());
}

TEST_F(SocketTransportTest, PostRequestBytesAreExact) {
  LoopbackServer server("HTTP/1.1 200 OK\r\n\r\n");
  const std::string body = "a=1&b=x+y";
  // A request body that is not empty turns the exchange into a POST. The body goes out as given,
  // with "+" and "&" unchanged, and the content length of 9 counts only its characters.
  EXPECT_EQ(SocketExchange(server.Url("/form"), body), 0);
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0],
            "POST /form HTTP/1.0\n"
            "Connection: Keep-AliveUser-Agent: Mozilla/3.01 (X11; I; AIX 2)\n"
            "ACCEPT: ?/?\n"
            "Content-type: application/x-www-form-urlencoded\n"
            "Content-length: 9\n"
            "\n"
            "a=1&b=x+y");
}

struct WireCase {
  const char* name;
  std::string answer;
  int result;
  bool isImage;
  std::string body;
};

// The result and the body are independent. A 404 returns 1 yet keeps its page, and a body that
// ends before its stated 1000 bytes still returns 0 with what came. A stated length of 4 cuts
// "eleven" to "elev". Header lines ended by bare line feeds are not accepted as a header, so that
// case fails with an empty body.
TEST_F(SocketTransportTest, RepliesOverTheWire) {
  const WireCase cases[] = {
      {"http10", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nten", 0, false, "ten"},
      {"http11", "HTTP/1.1 200 OK\r\ncontent-length:   4\r\n\r\neleven", 0, false, "elev"},
      {"not_found_with_body", "HTTP/1.1 404 Not Found\r\n\r\nno such page", 1, false, "no such page"},
      {"image", "HTTP/1.0 200 OK\r\nContent-Type: image/gif\r\n\r\nGIF89a", 0, true, "GIF89a"},
      {"bare_lf", "HTTP/1.0 200 OK\nContent-Type: text/plain\n\nbody", 1, false, ""},
      {"closes_before_answering", "", 1, false, ""},
      {"closes_inside_the_body", "HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\npart", 0, false, "part"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server(c.answer);
    EXPECT_EQ(SocketExchange(server.Url("/"), {}), c.result);
    EXPECT_EQ(GetPlainReply().isImage, c.isImage);
    EXPECT_EQ(Body(), c.body);
  }
  // Even the cases that return 1 show no error box: a bad status or an unusable answer is told by
  // the result alone.
  EXPECT_TRUE(ErrorNumbers().empty());
}

TEST_F(SocketTransportTest, LargeReplyDoublesTheBuffer) {
  std::string payload(12'000, 'x');
  // A repeating alphabet in place of equal letters: a piece lost or misplaced while the buffer
  // grows would otherwise go unnoticed.
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>('a' + i % 26);
  LoopbackServer server("HTTP/1.0 200 OK\r\n\r\n" + payload);
  EXPECT_EQ(SocketExchange(server.Url("/big"), {}), 0);
  EXPECT_EQ(Body(), payload);
  // The reply is 19 header bytes and 12,000 of body. An exact fit would be 12,020 with the closing
  // zero, so 20,000 shows growth by doubling when no length is stated.
  EXPECT_EQ(GetPlainReply().capacity, 20'000u);
  // A second download of the same size needs no further growth.
  EXPECT_EQ(SocketExchange(server.Url("/big"), {}), 0);
  EXPECT_EQ(GetPlainReply().capacity, 20'000u);
  EXPECT_EQ(Body(), payload);
}

// A stated length sizes the buffer in one step, to the whole reply and its
// zero; a length past the ceiling sizes it to the ceiling and no further.
TEST_F(SocketTransportTest, StatedLengthSizesTheBufferOnce) {
  const std::string header = "HTTP/1.0 200 OK\r\nContent-Length: 12000\r\n\r\n";
  LoopbackServer server(header + std::string(12'000, 'y'));
  EXPECT_EQ(SocketExchange(server.Url("/"), {}), 0);
  EXPECT_EQ(Body(), std::string(12'000, 'y'));
  // The header has 42 bytes, so the capacity is 42 + 12,000 + 1 = 12,043. Growth by doubling would
  // leave the 20,000 of the test above.
  EXPECT_EQ(GetPlainReply().capacity, header.size() + 12'000 + 1);

  SetReplyCapacityLimit(30'000);
  // The stated length is beyond a signed 32-bit number but fits an unsigned one. It must neither
  // be allocated nor turn negative, and the five bytes that really come are still a good reply.
  LoopbackServer liar("HTTP/1.0 200 OK\r\nContent-Length: 4000000000\r\n\r\nshort");
  EXPECT_EQ(SocketExchange(liar.Url("/"), {}), 0);
  EXPECT_EQ(Body(), "short");
  EXPECT_EQ(GetPlainReply().capacity, 30'000u);
  EXPECT_TRUE(ErrorNumbers().empty());
}

TEST_F(SocketTransportTest, ReplyOutgrowingItsCeilingStopsWithWhatArrived) {
  SetReplyCapacityLimit(8'000);
  LoopbackServer server("HTTP/1.0 200 OK\r\n\r\n" + std::string(20'000, 'z'));
  // Reaching the ceiling is reported as 5778, but the exchange returns 0 and the part that fitted
  // can be used.
  EXPECT_EQ(SocketExchange(server.Url("/"), {}), 0);
  EXPECT_EQ(ErrorNumbers(), std::vector<int>{5778});
  EXPECT_EQ(GetPlainReply().capacity, 8'000u);
  // Of the 8,000 bytes one is for the closing zero and 19 hold the header, which shares the buffer
  // with the body. That leaves 7,980.
  EXPECT_EQ(Body(), std::string(8'000 - 1 - 19, 'z'));
}

TEST_F(SocketTransportTest, ReplyEndsAtItsContentLengthWhenTheServerKeepsTheConnection) {
  // A long silence time-out: reading on after the body would stall the test and report 5777.
  platform::MutableNetworkSettings().receiveTimeoutMs = 20'000;
  const std::string big(300'000, 'b');
  const struct Case {
    const char* name;
    std::string answer;
    int byteDelayMs;
    int result;
    std::string body;
  } cases[] = {
      {"capitalised", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: keep-alive\r\n\r\nhello", 0, 0,
       "hello"},
      {"lower_case_with_spaces", "HTTP/1.1 200 OK\r\ncontent-length:   3\r\n\r\nabc", 0, 0, "abc"},
      {"empty_body", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", 0, 0, ""},
      {"error_page", "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone", 0, 1, "gone"},
      {"large_body", "HTTP/1.1 200 OK\r\nContent-Length: 300000\r\n\r\n" + big, 0, 0, big},
      // Every byte in a read of its own: the empty line and the length arrive in pieces.
      {"byte_by_byte", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", 1, 0, "ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server(c.answer, ServerMode::kKeepOpen, c.byteDelayMs);
    EXPECT_EQ(SocketExchange(server.Url("/"), "a=1"), c.result);
    EXPECT_EQ(Body(), c.body);
  }
  // No 5777 here means that no case ran into the silence time-out, so each reply ended at its
  // stated length.
  EXPECT_TRUE(ErrorNumbers().empty());
}

TEST_F(SocketTransportTest, ReplyWithoutLengthOnAnOpenConnectionWaitsForTheServer) {
  // Nothing tells where such a body ends: the bytes so far, after the silence time-out.
  platform::MutableNetworkSettings().receiveTimeoutMs = 150;
  LoopbackServer server("HTTP/1.0 200 OK\r\n\r\nabc", ServerMode::kKeepOpen);
  // Once the header is complete, silence counts as the end of the body: 5777 is reported but the
  // result is 0. In SilentServerTimesOut nothing arrives and the same number comes with result 1.
  EXPECT_EQ(SocketExchange(server.Url("/"), {}), 0);
  EXPECT_EQ(ErrorNumbers(), std::vector<int>{5777});
  EXPECT_EQ(Body(), "abc");
}

TEST_F(SocketTransportTest, TricklingServerMeetsTheExchangeDeadline) {
  // One byte every 40 ms never trips the silence time-out; the deadline ends it.
  platform::MutableNetworkSettings().receiveTimeoutMs = 5'000;
  platform::MutableNetworkSettings().exchangeDeadlineMs = 400;
  // At 40 ms a byte the 2,019 bytes would take about 80 seconds. The deadline of 400 ms passes
  // after about ten of them, still inside the 19-byte header.
  const std::string answer = "HTTP/1.0 200 OK\r\n\r\n" + std::string(2'000, 't');
  LoopbackServer server(answer, ServerMode::kAnswer, 40);
  EXPECT_EQ(SocketExchange(server.Url("/"), {}), 1);
  EXPECT_EQ(ErrorNumbers(), std::vector<int>{5777});
  ASSERT_EQ(platform::RecordedMessages().size(), 1u);
  // The deadline and the silence time-out share the number 5777, so the message text is what tells
  // them apart.
  EXPECT_NE(platform::RecordedMessages()[0].text.find("too long"), std::string::npos);
  EXPECT_LT(GetPlainReply().size, 2'000u);
}

TEST_F(SocketTransportTest, SilentServerTimesOut) {
  platform::MutableNetworkSettings().receiveTimeoutMs = 150;
  LoopbackServer server("", ServerMode::kNeverAnswer);
  EXPECT_EQ(SocketExchange(server.Url("/"), {}), 1);
  EXPECT_EQ(ErrorNumbers(), std::vector<int>{5777});
  EXPECT_EQ(GetPlainReply().size, 0u);
}

// Each stage before the exchange has its own number: 5771 for a refused URL, 5772 for an unknown
// name, 5774 for a failed connection and 5776 for a request that is too large. A port above 65,535
// passes the URL parser and is reported as a failed connection. The long URL has 17 + 300 = 317
// characters, over the limit of 255.
TEST_F(SocketTransportTest, FailuresBeforeTheExchange) {
  const std::string refused = "http://127.0.0.1:" + std::to_string(testing::ClosedLoopbackPort()) + "/";
  struct Case {
    const char* name;
    std::string url;
    std::string body;
    int error;
  } cases[] = {
      {"unknown_host", "http://no-such-host.invalid/x", "", 5772},
      {"connection_refused", refused, "", 5774},
      {"port_out_of_range", "http://127.0.0.1:70000/", "", 5774},
      {"url_too_long", "http://127.0.0.1/" + std::string(300, 'a'), "", 5771},
      {"url_with_line_break", refused + "x\r\nX-Injected: 1", "", 5771},
      {"request_too_large", "http://127.0.0.1/", std::string(34'999, 'b'), 5776},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case expects exactly one number, so the boxes of the case before it must be gone first.
    platform::ClearRecordedMessages();
    EXPECT_EQ(SocketExchange(c.url, c.body), 1);
    EXPECT_EQ(ErrorNumbers(), std::vector<int>{c.error});
    EXPECT_FALSE(GetPlainReply().success);
  }
  // Dotted numbers are never looked up.
  EXPECT_EQ(gAskedNames, std::vector<std::string>{"no-such-host.invalid"});
}

TEST_F(SocketTransportTest, ANameIsConnectedAtTheAddressItResolvesTo) {
  LoopbackServer server("HTTP/1.0 200 OK\r\n\r\nfound");
  in_addr loopback{};
  ASSERT_EQ(inet_pton(AF_INET, "127.0.0.1", &loopback), 1);
  // inet_pton leaves the address in network byte order, and the resolver hands it on in that form
  // without converting it.
  gKnownNames["orders.example"] = loopback.s_addr;
  EXPECT_EQ(SocketExchange("http://orders.example:" + std::to_string(server.Port()) + "/list", {}), 0);
  EXPECT_EQ(Body(), "found");
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_TRUE(server.Requests()[0].starts_with("GET /list HTTP/1.0")) << server.Requests()[0];
  EXPECT_EQ(gAskedNames, std::vector<std::string>{"orders.example"});
}

TEST_F(SocketTransportTest, SecureKindGoesToTheSecureTransport) {
  LoopbackServer server("HTTP/1.0 200 OK\r\n\r\nplain");
  {
    // The probe server is there only to get a port number. It is gone at the end of the block, so
    // nothing listens on that port when the secure transport tries it.
    LoopbackServer probe("");
    platform::MutableNetworkSettings().securePortForTests = probe.Port();  // closed: never port 443
  }
  EXPECT_NE(FetchUrl(FetchKind::kSecure, server.Url("/"), "a=1"), 0);
  // The URL names a plain server that would have answered. That it saw no request shows that a
  // failed secure fetch does not fall back to the plain transport.
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_TRUE(GetHttpClientState().secureCurrent);
}

// Adds a scratch directory for each test, made in SetUp and removed with all its files in
// TearDown.
class LocalFileTest : public SocketTransportTest {
 protected:
  void SetUp() override {
    // The override replaces the base fixture's SetUp, so it has to be called here for the resolver
    // and the network.
    SocketTransportTest::SetUp();
    scratch_ = MakeScratchDirectory("local-file");
    ASSERT_FALSE(scratch_.empty());
  }
  void TearDown() override { std::filesystem::remove_all(scratch_); }
  std::string Write(const std::string& name, const std::string& contents) {
    const std::string path = scratch_ + "/" + name;
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // file is complete before its path is returned.
    std::ofstream(path, std::ios::binary) << contents;
    return path;
  }
  std::string scratch_;
};

// With kByName a picture is known by its name: ".gif" counts even in the middle, as in
// "picture.gif.bin", and case matters, so "photo.JPG" is no image. kForced makes an image of a
// file whatever its name.
TEST_F(LocalFileTest, FilesAreReadInFullAndNamedPicturesAreImages) {
  struct Case {
    const char* name;
    size_t length;
    ImageForce force;
    bool isImage;
  } cases[] = {
      {"plain.txt", 10, ImageForce::kByName, false},
      {"exact_capacity.txt", kInitialReplyCapacity, ImageForce::kByName, false},
      {"picture.gif.bin", 3, ImageForce::kByName, true},
      {"photo.jpg", 3, ImageForce::kByName, true},
      {"photo.JPG", 3, ImageForce::kByName, false},
      {"forced.dat", 3, ImageForce::kForced, true},
      {"grown.txt", 3 * kInitialReplyCapacity, ImageForce::kByName, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string contents(c.length, 'q');
    // Different first and last bytes show a body that lost or shifted its ends.
    contents[0] = 'A';
    contents[c.length - 1] = 'Z';
    const std::string path = Write(c.name, contents);
    EXPECT_EQ(ReadLocalFile(path, c.force), 0);
    EXPECT_EQ(Body(), contents);
    // The byte behind the body must be zero and belong to the buffer. A file of exactly
    // kInitialReplyCapacity bytes therefore needs one byte more than the first buffer has.
    EXPECT_EQ(GetPlainReply().Body()[c.length], '\0');
    EXPECT_EQ(GetPlainReply().isImage, c.isImage);
    EXPECT_TRUE(GetPlainReply().success);
  }
  EXPECT_TRUE(ErrorNumbers().empty());
}

TEST_F(LocalFileTest, MissingFileFailsSilentlyAndOversizedFileReports) {
  EXPECT_EQ(ReadLocalFile(scratch_ + "/does-not-exist.xml", ImageForce::kByName), 1);
  // A directory is not a file that can be read: as silent as a missing one.
  EXPECT_EQ(ReadLocalFile(scratch_, ImageForce::kByName), 1);
  EXPECT_EQ(ReadLocalFile(".", ImageForce::kByName), 1);
  EXPECT_TRUE(ErrorNumbers().empty());
  SetReplyCapacityLimit(100);
  // 100 bytes and the closing zero need 101, one over the ceiling of 100. Unlike a missing file,
  // this one is reported.
  EXPECT_EQ(ReadLocalFile(Write("big.txt", std::string(100, 'b')), ImageForce::kByName), 1);
  EXPECT_EQ(ErrorNumbers(), std::vector<int>{5779});
  EXPECT_FALSE(GetPlainReply().success);
}

TEST_F(SocketTransportTest, StoredBytesReplaceTheReplyAsText) {
  // The image reply comes first so that its isImage mark is set and StoreReplyBytes has something
  // to clear.
  LoopbackServer server("HTTP/1.0 200 OK\r\nContent-Type: image/gif\r\n\r\nGIF");
  ASSERT_EQ(SocketExchange(server.Url("/"), {}), 0);
  const std::string text(9'000, 't');
  EXPECT_EQ(StoreReplyBytes(text.data(), text.size()), 0);
  EXPECT_EQ(Body(), text);
  EXPECT_FALSE(GetPlainReply().isImage);
  SetReplyCapacityLimit(9'000);
  // The same 9,000 bytes that were stored above now fail, because with their closing zero they
  // need 9,001.
  EXPECT_EQ(StoreReplyBytes(text.data(), text.size()), 1);
  EXPECT_EQ(ErrorNumbers(), std::vector<int>{5779});
}

}  // namespace
}  // namespace tovrel
