// Eight-bit texts from a script to the wire and back: a character is one
// byte in a form-encoded request and in a reply, as servers of the device expect.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "documents/dom_tree.h"
#include "net/http_client.h"
#include "net/http_object.h"
#include "net/request_params.h"
#include "net/socket_transport.h"
#include "platform/message_box.h"
#include "script/engine.h"
#include "tests/net/loopback_server.h"
#include "tests/script/recorded_boxes.h"
#include "tests/script/script_fixture.h"

namespace tovrel {
namespace {

using testing::Boxes;
using testing::LoopbackServer;

// A Latin-1 document: the literal in AddParam is the single byte 0xE9.
constexpr const char* kOrderApp =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
    "<app name=\"Order\">\n"
    "<script><![CDATA[\n"
    "var reply = '';\n"
    "function ask(url) {\n"
    "  http.SetURL(url); http.SendRequest();\n"
    "  reply = http.GetResponseData();\n"
    "  http.AddParam('lit', 'caf\xE9'); http.AddParam('echo', reply); http.AddParam('wide', '\\u0152');\n"
    "  http.SendRequest();\n"
    "}\n"
    "]]></script>\n"
    "</app>";

class EightBitWireTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(OpenNetwork(), 0);
    static const HostTable* const tables[] = {&AppClassTable(), &HttpObjectTable()};
    ASSERT_EQ(StartScriptEngine(tables), 0);
  }
};

TEST_F(EightBitWireTest, LiteralsAndReplyCharactersAreSentAsTheirBytes) {
  LoopbackServer server("HTTP/1.0 200 OK\r\n\r\n\xE9");
  DomNode* root = testing::ParseFixture("Order", kOrderApp);
  ASSERT_NE(root, nullptr);
  DomNode* app = FindChild(root, "app");
  ASSERT_NE(app, nullptr);
  ASSERT_EQ(CreateAppObject("Order", app), 0);
  std::vector<char> code;
  const DomNode* source = FindText(GetLastChild(app));
  ASSERT_NE(source, nullptr);
  ASSERT_EQ(CompileProgram(source->textView(), &code), 0);
  ASSERT_EQ(RunProgram(code, "Order"), 0);

  std::string result;
  ASSERT_TRUE(EvaluateText("Order", "ask('" + server.Url("/o") + "'); reply.length + ':' + reply.charCodeAt(0)",
                           &result));
  // The reply byte reached the script as the one character U+00E9.
  EXPECT_EQ(result, "1:233");
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0], "GET /o HTTP/1.0\n\n");
  // A character beyond U+00FF has no byte: it goes out as "?".
  EXPECT_TRUE(requests[1].ends_with("\n\nlit=caf%E9&echo=%E9&wide=%3F")) << requests[1];
  EXPECT_TRUE(Boxes().empty());
}

}  // namespace
}  // namespace tovrel
