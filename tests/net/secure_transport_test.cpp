#include "net/secure_transport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/document_download.h"
#include "net/http_client.h"
#include "net/socket_transport.h"
#include "platform/message_box.h"
#include "platform/network_settings.h"
#include "tests/deflated_text.h"
#include "tests/net/loopback_server.h"
#include "tests/net/tls_server.h"
#include "tests/script/recorded_boxes.h"

namespace tovrel {
namespace {

using testing::Boxes;
using testing::CertificateFile;
using testing::ErrorNumbers;
using testing::LoopbackServer;
using testing::ServerMode;
using testing::TlsServer;

class SecureTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(OpenNetwork(), 0);
    platform::NetworkSettings& settings = platform::MutableNetworkSettings();
    // The authority behind the servers' good certificate. Without it even that certificate is
    // refused, as CertificatesAreAlwaysVerified shows.
    settings.caFile = CertificateFile("ca.pem");
    settings.connectTimeoutMs = 2'000;
    settings.receiveTimeoutMs = 5'000;
  }
  // The secure kind goes to port 443 whatever the URL says: tests redirect
  // it to their server.
  static int Exchange(const TlsServer& server, const std::string& path, const std::string& body) {
    // Set anew for each exchange because every server has a port of its own. Port 81 in the URL is
    // a decoy: a request that arrives proves that the URL's port was ignored.
    platform::MutableNetworkSettings().securePortForTests = server.Port();
    return FetchUrl(FetchKind::kSecure, "http://127.0.0.1:81" + path, body);
  }
  static std::string PlainBody() {
    const PlainReply& reply = GetPlainReply();
    return std::string(reply.Body(), reply.size);
  }
  // A port nobody listens on: bound, noted, closed.
  static int ClosedPort() {
    // The port is read before the destructor closes the listener, so the caller gets a number with
    // nobody behind it.
    LoopbackServer probe("");
    return probe.Port();
  }
};

TEST_F(SecureTransportTest, PostGoesToTheSecurePortWithTheFormBody) {
  TlsServer server;
  server.Answer("/form", "thanks");
  EXPECT_EQ(Exchange(server, "/form?x=1", "a=1&b=x+y"), 0);
  const auto seen = server.Seen();
  // The lines below index the list, so a wrong count has to stop the test here.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/form?x=1");
  EXPECT_EQ(seen[0].contentType, "application/x-www-form-urlencoded");
  EXPECT_EQ(seen[0].userAgent, "Tovrel Reader");
  EXPECT_EQ(seen[0].body, "a=1&b=x+y");
  // The secure record is the current response.
  EXPECT_TRUE(GetHttpClientState().secureCurrent);
  const HttpResponse response = GetCurrentResponse();
  EXPECT_EQ(std::string(response.text, response.size), "thanks");
  EXPECT_TRUE(SecureFailureCause().empty());
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(SecureTransportTest, LaterRequestsReuseTheConnection) {
  TlsServer server;
  server.Answer("/a", "one");
  EXPECT_EQ(FetchUrl(FetchKind::kDocument, server.Url("/a"), {}), 0);
  EXPECT_EQ(SecureConnectionsOpened(), 1);
  EXPECT_EQ(FetchUrl(FetchKind::kDocument, server.Url("/a"), {}), 0);
  EXPECT_EQ(Exchange(server, "/a", "k=v"), 0);
  EXPECT_EQ(SecureConnectionsOpened(), 0);
  EXPECT_EQ(server.Seen().size(), 3u);
}

// The outcome changes with each setenv, so the environment has to be consulted per exchange and
// not once at the start.
TEST_F(SecureTransportTest, ProxiesFollowTheEnvironment) {
  TlsServer server;
  server.Answer("/a", "one");
  // A proxy nobody runs: a request that goes through it cannot succeed.
  const std::string proxy = "http://127.0.0.1:" + std::to_string(ClosedPort());
  setenv("https_proxy", proxy.c_str(), 1);
  EXPECT_EQ(Exchange(server, "/a", "k=v"), 1);
  EXPECT_EQ(SecureFailureCause(), "The server refused the connection.");
  // The host is now exempt and reached directly, although https_proxy is still set.
  setenv("no_proxy", "127.0.0.1", 1);
  EXPECT_EQ(Exchange(server, "/a", "k=v"), 0);
  // The environment outlives the test, and later ones would be sent to the dead proxy.
  unsetenv("https_proxy");
  unsetenv("no_proxy");
  // Only the direct request arrived. The one through the proxy did not fall back to a direct
  // connection.
  EXPECT_EQ(server.Seen().size(), 1u);
}

TEST_F(SecureTransportTest, OnlyStatus200Succeeds) {
  TlsServer server;
  const std::string big(300'000, 'r');
  server.Answer("/ok", "fine");
  server.Answer("/moved", "elsewhere", 302);
  server.Answer("/big", big);
  const struct Case {
    const char* path;
    int result;
    std::string text;
    std::string cause;
  } cases[] = {
      {"/ok", 0, "fine", ""},
      {"/moved", 1, "", "The server answered with status 302."},
      {"/missing", 1, "", "The server answered with status 404."},
      // Whole: no cut at any fixed size.
      {"/big", 0, big, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Exchange(server, c.path, "k=v"), c.result);
    // A failing status leaves no text even though "/moved" sends some, and nothing of the "fine"
    // before it remains.
    EXPECT_EQ(GetSecureReply().text, c.text);
    EXPECT_EQ(GetSecureReply().size, c.text.size());
    // The last case expects an empty cause, so a success must clear what the 404 before it left.
    EXPECT_EQ(SecureFailureCause(), c.cause);
  }
  EXPECT_TRUE(Boxes().empty());
}

// The same 200,000 bytes against a limit of 100,000 end differently in the two records. The secure
// one fails and stays empty, while the plain one counts as fetched, reports 5778 and keeps a body
// below the limit.
TEST_F(SecureTransportTest, ReplyPastTheCeilingFailsClearly) {
  TlsServer server;
  server.Answer("/huge", std::string(200'000, 'h'));
  SetReplyCapacityLimit(100'000);
  EXPECT_EQ(Exchange(server, "/huge", "k=v"), 1);
  EXPECT_EQ(GetSecureReply().size, 0u);
  EXPECT_EQ(SecureFailureCause(), "The reply is larger than the reader accepts.");
  // An https:// URL into the plain record: reported as the plain transport does.
  EXPECT_EQ(FetchUrl(FetchKind::kDocument, server.Url("/huge"), {}), 0);
  EXPECT_EQ(ErrorNumbers(), std::vector<int>{5778});
  EXPECT_LT(GetPlainReply().size, 100'000u);
}

// Each certificate is tried through both paths. The good one is in the table because it must fail
// as well when its issuer is not trusted.
TEST_F(SecureTransportTest, CertificatesAreAlwaysVerified) {
  const struct Case {
    const char* certificate;
    bool trustTestAuthority;
    std::string cause;
  } cases[] = {
      {"good", false, "The server's certificate comes from an unknown issuer."},
      {"untrusted", true, "The server's certificate comes from an unknown issuer."},
      {"wrong_host", true, "The server's certificate is for another host name."},
      {"expired", true, "The server's certificate has expired."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.certificate);
    platform::MutableNetworkSettings().caFile = c.trustTestAuthority ? CertificateFile("ca.pem") : "";
    TlsServer server(c.certificate);
    server.Answer("/x", "secret");
    EXPECT_EQ(Exchange(server, "/x", "k=v"), 1);
    EXPECT_EQ(SecureFailureCause(), c.cause);
    // The exchange ends in the handshake, so the form body was not sent to a server that could not
    // prove itself.
    EXPECT_TRUE(server.Seen().empty());
    // The same through an https:// URL: 5774 with the cause beneath.
    platform::ClearRecordedMessages();
    EXPECT_EQ(FetchUrl(FetchKind::kDocument, server.Url("/x"), {}), 1);
    // The cause that the secure kind only stores appears here as the second line of the box.
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Error #5774: Socket error.\n" + c.cause});
    EXPECT_TRUE(server.Seen().empty());
  }
}

// An authority file that cannot be read must end the exchange. Going on without verification, or
// with other authorities, would hide the wrong setting.
TEST_F(SecureTransportTest, UnreadableAuthorityFileFailsEveryExchange) {
  TlsServer server;
  server.Answer("/x", "secret");
  platform::MutableNetworkSettings().caFile = CertificateFile("no-such-file.pem");
  EXPECT_EQ(Exchange(server, "/x", "k=v"), 1);
  EXPECT_EQ(SecureFailureCause(), "The certificate authorities of TOVREL_CA_FILE cannot be read.");
  EXPECT_TRUE(server.Seen().empty());
}

TEST_F(SecureTransportTest, ServersThatFailToConnect) {
  // Keeps the silent case short, as it has to sit out the time-out once for each fetch.
  platform::MutableNetworkSettings().connectTimeoutMs = 300;
  // Takes the connection but sends no byte, so the handshake cannot finish. It holds its first
  // connection until it is stopped, which leaves the second fetch waiting in the listen queue,
  // equally unanswered.
  LoopbackServer silent("", ServerMode::kNeverAnswer);
  const struct Case {
    const char* name;
    int port;
    std::string cause;
  } cases[] = {
      {"accepts_and_never_answers", silent.Port(), "The server did not answer in time."},
      {"refused", ClosedPort(), "The server refused the connection."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::MutableNetworkSettings().securePortForTests = c.port;
    EXPECT_EQ(FetchUrl(FetchKind::kSecure, "http://127.0.0.1/x", "k=v"), 1);
    EXPECT_EQ(SecureFailureCause(), c.cause);
    platform::ClearRecordedMessages();
    EXPECT_EQ(FetchUrl(FetchKind::kDocument, "https://127.0.0.1:" + std::to_string(c.port) + "/x", {}), 1);
    EXPECT_EQ(ErrorNumbers(), std::vector<int>{5774});
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Error #5774: Socket error.\n" + c.cause});
  }
}

TEST_F(SecureTransportTest, SilenceAfterConnectingEndsTheExchange) {
  // The handshake completes, the reply never comes: the silence time-out ends it.
  platform::MutableNetworkSettings().receiveTimeoutMs = 300;
  // A server that stalls inside its handler.
  httplib::SSLServer stalling(CertificateFile("good.pem").c_str(), CertificateFile("good.key").c_str());
  stalling.Get(".*", [](const httplib::Request&, httplib::Response& response) {
    // Much longer than the 300 ms allowed, so the client has given up well before the late answer.
    std::this_thread::sleep_for(std::chrono::milliseconds(2'500));
    response.set_content("late", "text/plain");
  });
  const int port = stalling.bind_to_any_port("127.0.0.1");
  std::thread thread([&] { stalling.listen_after_bind(); });
  EXPECT_EQ(FetchUrl(FetchKind::kDocument, "https://127.0.0.1:" + std::to_string(port) + "/", {}), 1);
  // Silence after the handshake has its own number, 5777, and no cause beneath, unlike the 5774 of
  // a failed connection.
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Error #5777: Server did not answer in time."});
  // Makes listen_after_bind return. Without it the join would wait for ever.
  stalling.stop();
  thread.join();
}

TEST_F(SecureTransportTest, HttpsUrlsFillThePlainRecordOnTheirOwnPort) {
  TlsServer server;
  server.Answer("/page", "hello");
  server.Answer("/dot.gif", "GIF89a", 200, "image/gif");
  EXPECT_EQ(FetchUrl(FetchKind::kHttpObject, server.Url("/page?q=1"), {}), 0);
  // The scheme alone does not make the secure record current: later readers of the response must
  // get the plain one.
  EXPECT_FALSE(GetHttpClientState().secureCurrent);
  EXPECT_EQ(PlainBody(), "hello");
  // rfind from position 0 is a test for a prefix. The header lines must be there just as after a
  // plain request.
  EXPECT_EQ(std::string(GetPlainReply().HeaderLine(0)).rfind("HTTP/1.1 200", 0), 0u);
  // A body makes the request a POST, while the empty ones around it give GETs.
  EXPECT_EQ(FetchUrl(FetchKind::kRpc, server.Url("/page"), "a=1"), 0);
  EXPECT_EQ(FetchUrl(FetchKind::kDocument, server.Url("/dot.gif"), {}), 0);
  EXPECT_TRUE(GetPlainReply().isImage);
  EXPECT_EQ(PlainBody(), "GIF89a");
  // A failing status keeps the error page, as on the plain transport.
  EXPECT_EQ(FetchUrl(FetchKind::kDocument, server.Url("/gone"), {}), 1);
  // Differs from the secure kind, which drops the text of a failing status.
  EXPECT_EQ(PlainBody(), "not here");
  const auto seen = server.Seen();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].method + " " + seen[0].target, "GET /page?q=1");
  EXPECT_EQ(seen[1].method + " " + seen[1].body + " " + seen[1].contentType,
            "POST a=1 application/x-www-form-urlencoded");
  EXPECT_TRUE(Boxes().empty());
  // URLs the request could be bent by are refused before anything is sent.
  for (const std::string& url : {server.Url("/a\r\nX: 1"), std::string("https://user@127.0.0.1/"),
                                std::string("https:///x")}) {
    SCOPED_TRACE(url);
    platform::ClearRecordedMessages();
    EXPECT_EQ(FetchUrl(FetchKind::kDocument, url, {}), 1);
    // Covers a line break in the path, a user name before the host and a missing host, all refused
    // with 5771.
    EXPECT_EQ(ErrorNumbers(), std::vector<int>{5771});
  }
  // Still the four from before, so none of the refused URLs reached the server.
  EXPECT_EQ(server.Seen().size(), 4u);
}

// The compressed name is asked for first and the plain one only when that fails. "Packed" takes
// one request and "Plain" two, a 404 for Plain.xml.gz and then Plain.xml, which makes three.
TEST_F(SecureTransportTest, DocumentsDownloadCompressedAndPlain) {
  TlsServer server;
  server.Answer("/apps/Packed.xml.gz", DeflatedText("<app name=\"Packed\"/>"), 200, "application/octet-stream");
  server.Answer("/apps/Plain.xml", "<app name=\"Plain\"/>", 200, "text/xml");
  const std::string root = server.Url("/apps");
  ASSERT_EQ(FetchApplicationDocument("Packed", root), 0);
  // The record holds the inflated text, so readers of the document need not know how it travelled.
  EXPECT_EQ(PlainBody(), "<app name=\"Packed\"/>");
  ASSERT_EQ(FetchApplicationDocument("Plain", root), 0);
  EXPECT_EQ(PlainBody(), "<app name=\"Plain\"/>");
  const auto seen = server.Seen();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].target, "/apps/Plain.xml.gz");
  EXPECT_EQ(seen[2].target, "/apps/Plain.xml");
  // The 404 on the way to Plain.xml is an expected step and must not open a box.
  EXPECT_TRUE(Boxes().empty());
}

}  // namespace
}  // namespace tovrel
