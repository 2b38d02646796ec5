/*
 * Drives the http object from script and checks what the script reads back, which messages are
 * posted and which boxes appear. The fixture opens the network, installs a recording host, starts
 * the script engine and loads a small application, in that order; the tests then run snippets in
 * that application's scope. Requests go to loopback servers, a TLS server or local files. Since
 * posted messages are recorded and not delivered, a test calls NotifyScript itself to have the
 * notify function run. URL, parameters, reply and tokens last from one snippet to the next, so the
 * order of snippets matters.
 */
#include "net/http_object.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "documents/dom_tree.h"
#include "documents/xml_reader.h"
#include "net/http_client.h"
#include "net/request_params.h"
#include "net/socket_transport.h"
#include "platform/message_box.h"
#include "platform/network_settings.h"
#include "platform/window_system.h"
#include "net/net_host.h"
#include "script/engine.h"
#include "tests/net/loopback_server.h"
#include "tests/net/tls_server.h"
#include "tests/scratch_directory.h"
#include "tests/script/recorded_boxes.h"

namespace tovrel {
namespace {

using testing::LoopbackServer;
using testing::Boxes;

// done records how often it ran and what the reply was at that moment, so a test can tell a call
// made too early from one made after the request.
constexpr char kShopApp[] = R"(<?xml version="1.0"?>
<app name="Shop">
<script><![CDATA[
var notified = 0;
var seen = "";
function done() { notified = notified + 1; seen = http.GetSuccess() + ":" + http.GetResponseData(); }
]]></script>
</app>)";

// Records the messages posted to the content window instead of delivering them.
class PostRecorder : public NetHost {
 public:
  void PostToContent(int message) override { posted.push_back(message); }
  std::vector<int> posted;
};

class HttpObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(OpenNetwork(), 0);
    SetNetHost(&host_);
    static const HostTable* const tables[] = {&AppClassTable(), &HttpObjectTable()};
    ASSERT_EQ(StartScriptEngine(tables), 0);
    LoadShop();
    platform::ClearRecordedMessages();
  }
  // The host is the fixture's; the test's Reader puts the rest back.
  void TearDown() override {
    SetNetHost(nullptr);
    if (!scratch_.empty()) std::filesystem::remove_all(scratch_);
  }

  void LoadShop() {
    // A writable copy; sizeof takes in the terminating zero, which matters because the parser is
    // given a pointer and no length.
    std::vector<char> text(kShopApp, kShopApp + sizeof kShopApp);
    DomNode* root = nullptr;
    ParseResult result;
    ASSERT_EQ(ParseDocument("Shop", text.data(), &root, &result), 0);
    DomNode* app = FindChild(root, "app");
    ASSERT_NE(app, nullptr);
    // The application object comes before the program, which is then run in its scope by name.
    ASSERT_EQ(CreateAppObject("Shop", app), 0);
    // Relies on the script element being the last child of app.
    const DomNode* source = FindText(GetLastChild(app));
    ASSERT_NE(source, nullptr);
    std::vector<char> code;
    ASSERT_EQ(CompileProgram(source->textView(), &code), 0);
    ASSERT_EQ(RunProgram(code, "Shop"), 0);
  }

  // Runs code in the application's scope; its value as text.
  std::string Run(const std::string& code) {
    // The value is that of the last expression in code, so a snippet may end with a bare variable
    // such as s.
    std::string result;
    EXPECT_TRUE(EvaluateText("Shop", code, &result)) << code;
    return result;
  }

  std::vector<int> Posted() const { return host_.posted; }

  // A file of the test's own scratch folder.
  std::string WriteFile(const std::string& name, const std::string& contents) {
    // The folder is made for the first file, so tests without files create none; TearDown removes
    // it.
    if (scratch_.empty()) scratch_ = MakeScratchDirectory("http-object");
    EXPECT_FALSE(scratch_.empty());
    const std::string path = scratch_ + "/" + name;
    std::ofstream(path, std::ios::binary) << contents;
    return path;
  }

  PostRecorder host_;
  std::string scratch_;
};

// The parameters choose the method: none gives GET, some give POST. They survive a request, and
// setting a URL with text drops them, so the four requests are GET, POST, POST, GET.
TEST_F(HttpObjectTest, GetThenPostWithTheSameParametersUntilTheUrlChanges) {
  LoopbackServer server("HTTP/1.0 200 OK\r\n\r\nhello");
  Run("http.SetURL('" + server.Url("/q") + "'); http.SendRequest();");
  // A URL argument without text changes neither the URL nor the parameters.
  Run("http.AddParam('a', 'x y', 'ignored'); http.AddParam('b', '/'); http.SetURL(null);"
      "http.SendRequest(); http.SendRequest(0);");
  EXPECT_EQ(Run("http.GetSuccess() + ':' + http.GetResponseSize() + ':' + http.GetResponseData()"), "true:5:hello");
  Run("http.SetURL('" + server.Url("/r") + "'); http.SendRequest();");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0], "GET /q HTTP/1.0\n\n");
  // The body has 5 + 1 + 5 = 11 characters: the space becomes a plus and the slash becomes %2F.
  const std::string post = "Content-length: 11\n\na=x+y&b=%2F";
  EXPECT_TRUE(requests[1].starts_with("POST /q HTTP/1.0\n"));
  EXPECT_TRUE(requests[1].ends_with(post)) << requests[1];
  EXPECT_EQ(requests[2], requests[1]);
  EXPECT_EQ(requests[3], "GET /r HTTP/1.0\n\n");
  EXPECT_EQ(Posted(), std::vector<int>(4, platform::kMsgRequestDone));
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(HttpObjectTest, NotifyFunctionSeesTheFinishedRequest) {
  LoopbackServer server("HTTP/1.1 200 OK\r\n\r\nall done");
  Run("http.SetNotifyProc('Shop', 'done'); http.SetURL('" + server.Url("/") + "'); http.SendRequest();");
  // The request has finished, but it just posts a message, so the function has not run yet.
  EXPECT_EQ(Run("notified"), "0");
  NotifyScript();
  EXPECT_EQ(Run("notified + '|' + seen"), "1|true:all done");
}

TEST_F(HttpObjectTest, NotifyWithoutNamesOrWithAWrongNameIsReported) {
  NotifyScript();
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Error #5481: App not loaded."});
  platform::ClearRecordedMessages();
  // Names are not checked against the script when stored, only when called.
  Run("http.SetNotifyProc('Shop', 'missing')");
  EXPECT_TRUE(Boxes().empty());
  NotifyScript();
  EXPECT_EQ(Boxes(),
            std::vector<std::string>{"Error #5482: Function not found.\nmissing, named by http.SetNotifyProc"});
}

// Both names are checked before either is stored: a valid 'o' with a bad function name leaves the
// old object name in place. The object name takes 1 to 35 characters and the function name 1 to
// 64; a value without text has an error number of its own, apart from that for a bad length.
TEST_F(HttpObjectTest, SetNotifyProcChecksBothNames) {
  const std::string name35(35, 'o');
  const std::string name64(64, 'f');
  struct Case {
    const char* name;
    std::string call;
    int error;  // 0: accepted
  } cases[] = {
      {"longest_names", "'" + name35 + "', '" + name64 + "'", 0},
      {"object_too_long", "'" + name35 + "o', 'f'", 5823},
      {"object_empty", "'', 'f'", 5823},
      {"object_without_text", "null, 'f'", 5822},
      {"object_checked_first", "null, null", 5822},
      {"function_too_long", "'o', '" + name64 + "f'", 5825},
      {"function_empty", "'o', ''", 5825},
      {"function_without_text", "'o', undefined", 5824},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GetHttpClientState().notifyObject = "Before";
    GetHttpClientState().notifyFunction = "before";
    platform::ClearRecordedMessages();
    Run("http.SetNotifyProc(" + c.call + ")");
    if (c.error == 0) {
      EXPECT_TRUE(Boxes().empty());
      EXPECT_EQ(GetHttpClientState().notifyObject, name35);
      EXPECT_EQ(GetHttpClientState().notifyFunction, name64);
    } else {
      ASSERT_EQ(platform::RecordedMessages().size(), 1u);
      EXPECT_EQ(platform::RecordedMessages()[0].errorNumber, c.error);
      EXPECT_EQ(GetHttpClientState().notifyObject, "Before");
      EXPECT_EQ(GetHttpClientState().notifyFunction, "before");
    }
  }
}

TEST_F(HttpObjectTest, SecureRequestsChooseTheirTransportByParameters) {
  LoopbackServer server("HTTP/1.0 200 OK\r\n\r\nplain");
  const std::string url = server.Url("/s");
  // The secure transport's port 443 becomes one where nobody listens.
  int closedPort = 0;
  {
    LoopbackServer probe("");
    closedPort = probe.Port();
  }
  // These settings outlast the test, so they are saved here and put back at the end for the tests
  // that follow.
  const platform::NetworkSettings saved = platform::GetNetworkSettings();
  platform::MutableNetworkSettings().securePortForTests = closedPort;
  // Without parameters even SendRequestSSL is a plain GET on the URL's own port.
  Run("http.SetURL('" + url + "'); http.SendRequestSSL();");
  EXPECT_EQ(Run("http.GetSuccess() + ':' + http.GetResponseData()"), "true:plain");
  // With parameters both secure forms go to the secure transport, which
  // fails here; its cause follows the URL.
  Run("http.AddParam('k', 'v'); http.SendRequestSSL(); http.SendRequest(1);");
  EXPECT_EQ(Run("http.GetSuccess()"), "false");
  // Still the one plain GET: the two secure attempts did not fall back to the plain server.
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(Boxes(), std::vector<std::string>(
                         2, "Error #5792: HTTP request failed.\n" + url + "\nThe server refused the connection."));
  // The message follows the method called, not the transport: SendRequestSSL posts kMsgSecureDone
  // even for its plain GET, and SendRequest(1) posts kMsgRequestDone although it went the secure
  // way.
  EXPECT_EQ(Posted(), (std::vector<int>{platform::kMsgSecureDone, platform::kMsgSecureDone,
                                        platform::kMsgRequestDone}));
  // SendRequest(0) with the same parameters is a plain POST again.
  Run("http.SendRequest(0)");
  EXPECT_EQ(server.Requests().size(), 2u);
  EXPECT_EQ(Run("http.GetSuccess()"), "true");
  platform::MutableNetworkSettings() = saved;
}

TEST_F(HttpObjectTest, SecureRepliesReachTheScript) {
  const platform::NetworkSettings saved = platform::GetNetworkSettings();
  platform::MutableNetworkSettings().caFile = testing::CertificateFile("ca.pem");
  testing::TlsServer server;
  // Six characters and one byte of value 1 make 7, the length that both forms of the reply must
  // show.
  server.Answer("/pic", std::string("GIF89a\x01", 7), 200, "image/gif");
  server.Answer("/page", "over tls");
  // The first URL below names no port, so the secure transport would use 443; this sends it to the
  // test server.
  platform::MutableNetworkSettings().securePortForTests = server.Port();
  // The secure record: an image reply is still a string, its size the byte count.
  Run("http.SetURL('http://127.0.0.1/pic'); http.AddParam('k', 'v'); http.SendRequestSSL();");
  EXPECT_EQ(Run("var d = http.GetResponseData(); typeof d + ':' + d.length + ':' + http.GetResponseSize()"),
            "string:7:7");
  // An https:// URL without parameters: the plain record, as an http:// GET fills it.
  Run("http.SetURL('" + server.Url("/pic") + "'); http.SendRequest();");
  // Setting the new URL dropped k, so this was a request without parameters.
  EXPECT_EQ(Run("var d = http.GetResponseData(); typeof d + ':' + d.length"), "object:7");
  Run("http.SetURL('" + server.Url("/page") + "'); http.AddParam('a', 'b c'); http.SendRequest();");
  EXPECT_EQ(Run("http.GetSuccess() + ':' + http.GetResponseData()"), "true:over tls");
  const auto seen = server.Seen();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].method + " " + seen[2].body, "POST a=b+c");
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(Posted(), (std::vector<int>{platform::kMsgSecureDone, platform::kMsgRequestDone,
                                        platform::kMsgRequestDone}));
  platform::MutableNetworkSettings() = saved;
}

TEST_F(HttpObjectTest, WaitingForASecureServerIsNotScriptTime) {
  // A script time limit of 3 s and a server that takes 5 s to answer.
  StopScriptEngine();
  // Limits are handed over when the engine starts, so it is stopped and started again, and the
  // application is loaded anew into it.
  static const HostTable* const tables[] = {&AppClassTable(), &HttpObjectTable()};
  EngineLimits limits;
  limits.timeLimitMs = 3'000;
  ASSERT_EQ(StartScriptEngine(tables, limits), 0);
  LoadShop();
  const platform::NetworkSettings saved = platform::GetNetworkSettings();
  platform::MutableNetworkSettings().caFile = testing::CertificateFile("ca.pem");
  testing::TlsServer server;
  // The 5 s delay alone exceeds the 3 s limit; if waiting counted, the loop would be cut short and
  // the expected text not returned.
  server.Answer("/slow", "worth the wait", 200, "text/plain", 5'000);
  // The loop after the request runs long enough for the engine to look at its clock.
  EXPECT_EQ(Run("http.SetURL('" + server.Url("/slow") + "'); http.SendRequest();"
                "for (var i = 0; i < 100000; i++) {} http.GetResponseData()"),
            "worth the wait");
  EXPECT_TRUE(Boxes().empty());
  platform::MutableNetworkSettings() = saved;
}

TEST_F(HttpObjectTest, FailedRequestsAndLocalFiles) {
  LoopbackServer server("HTTP/1.0 404 Not Found\r\n\r\nmissing");
  Run("http.SetURL('" + server.Url("/gone") + "'); http.SendRequest();");
  // A 404 counts as failure, yet its body is kept as the reply.
  EXPECT_EQ(Run("http.GetSuccess() + ':' + http.GetResponseData()"), "false:missing");
  // The server's answer follows the URL.
  EXPECT_EQ(Boxes(),
            std::vector<std::string>{"Error #5792: HTTP request failed.\n" + server.Url("/gone") + "\n404 Not Found"});
  platform::ClearRecordedMessages();

  // Anything but http:// and https:// names a local file, and failing that is silent.
  Run("http.SetURL('ftp://127.0.0.1/x'); http.SendRequest();");
  EXPECT_EQ(Run("http.GetSuccess()"), "false");
  EXPECT_TRUE(Boxes().empty());

  // Two lines ending in CR LF give two tokens, not three: the final separator opens no further
  // token, and the CR is dropped.
  const std::string text = WriteFile("http_object_note.txt", "line one\r\nline two\r\n");
  Run("http.SetURL('" + text + "'); http.SendRequest();");
  EXPECT_EQ(Run("http.GetSuccess() + ':' + typeof http.GetResponseData() + ':' + http.Tokenize()"),
            "true:string:2");
  EXPECT_EQ(Run("http.GetToken(1)"), "line two");

  // The length is given because the fourth byte is zero, where a plain literal would end; d[3] and
  // d[4] below then read 0 and 1.
  const std::string picture = WriteFile("http_object_dot.gif", std::string("GIF\0\x01", 5));
  Run("http.SetURL('" + picture + "'); http.SendRequest();");
  EXPECT_EQ(Run("var d = http.GetResponseData(); typeof d + ':' + d.length + ':' + d[3] + ':' + d[4]"),
            "object:5:0:1");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(HttpObjectTest, ImageReplyIsABuffer) {
  LoopbackServer server("HTTP/1.0 200 OK\r\nContent-Type: image/jpeg\r\n\r\n\xFF\xD8\xFF");
  Run("http.SetURL('" + server.Url("/p.jpg") + "'); http.SendRequest();");
  // Elements read as unsigned bytes: 0xFF gives 255, not -1.
  EXPECT_EQ(Run("var d = http.GetResponseData(); typeof d + ':' + d.length + ':' + d[0]"), "object:3:255");
  EXPECT_EQ(Run("http.GetResponseSize()"), "3");
}

TEST_F(HttpObjectTest, ReplyLargerThanTheScriptHeapReadsAsEmpty) {
  // A heap of 4 MB and replies of 6 MB: the engine cannot hold them, and the
  // script gets an empty result of the reply's kind instead of an error.
  StopScriptEngine();
  static const HostTable* const tables[] = {&AppClassTable(), &HttpObjectTable()};
  EngineLimits limits;
  limits.heapLimitBytes = 4u * 1024 * 1024;
  ASSERT_EQ(StartScriptEngine(tables, limits), 0);
  LoadShop();
  // More than the 4,194,304 bytes of the heap, so neither a string nor a buffer of it fits, while
  // GetResponseSize still gives the full 6,000,000.
  const std::string big(6'000'000, 'x');
  const struct Case {
    const char* name;
    std::string contentType;
    // The tail :after shows that the snippet ran to its end instead of stopping at the reply it
    // could not hold.
    std::string expected;
  } cases[] = {
      {"text", "text/plain", "string:0:6000000:after"},
      {"image", "image/gif", "object:0:6000000:after"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server("HTTP/1.0 200 OK\r\nContent-Type: " + c.contentType + "\r\n\r\n" + big);
    EXPECT_EQ(Run("http.SetURL('" + server.Url("/big") + "'); http.SendRequest();"
                  "var d = http.GetResponseData(); typeof d + ':' + d.length + ':' + http.GetResponseSize() + ':after'"),
              c.expected);
  }
  // A reply that fits still arrives whole.
  LoopbackServer small("HTTP/1.0 200 OK\r\n\r\n" + std::string(100'000, 's'));
  EXPECT_EQ(Run("http.SetURL('" + small.Url("/") + "'); http.SendRequest(); http.GetResponseData().length"),
            "100000");
  EXPECT_TRUE(Boxes().empty());
}

// A separator at the start or right after another gives an empty token, one at the end gives none:
// ,a,,b, yields empty, a, empty, b, four tokens. A separator of two characters is matched as a
// whole.
TEST_F(HttpObjectTest, TokensFromScript) {
  struct Case {
    const char* name;
    std::string body;
    std::string tokenize;
    std::string expected;  // count, then each token in brackets
  } cases[] = {
      {"default_line_feed", "a\r\nb\r\n", "http.Tokenize()", "2[a][b]"},
      {"comma", ",a,,b,", "http.Tokenize(',')", "4[][a][][b]"},
      {"double_colon", "ab::cd", "http.Tokenize('::')", "2[ab][cd]"},
      {"no_separator_text", "a,b", "http.Tokenize(null)", "0"},
      {"empty_body", "", "http.Tokenize(',')", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the body in place as the current reply, so the splitting needs no server.
    ASSERT_EQ(StoreReplyBytes(c.body.data(), c.body.size()), 0);
    EXPECT_EQ(Run("var n = " + c.tokenize +
                  "; var s = '' + n; for (var i = 0; i < n; i++) s += '[' + http.GetToken(i) + ']'; s"),
              c.expected);
    // n is still the count set by the previous snippet. The three indexes lie outside 0 to n - 1,
    // n + 0.5 being cut to n, and the joined result is empty only if each part is.
    EXPECT_EQ(Run("http.GetToken(-1) + http.GetToken(n) + http.GetToken(n + 0.5)"), "");
  }
  ASSERT_EQ(StoreReplyBytes("x|y", 3), 0);
  // 1.9 is cut to 1, the index of the second token.
  EXPECT_EQ(Run("http.Tokenize('|'); http.GetToken(1.9)"), "y");
  Run("http.FreeTokens()");
  // Once the tokens are freed, an index that was valid before gives empty text.
  EXPECT_EQ(Run("http.GetToken(0)"), "");
}

}  // namespace
}  // namespace tovrel
