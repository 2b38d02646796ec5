// The rpc object from script against an HTTP server on 127.0.0.1 whose
// replies are host instructions: what is sent, and what the reply does to
// the running application's screen before Execute returns.
#include "net/rpc_object.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/http_client.h"
#include "tests/runtime/host_app_fixture.h"
#include "tools/demo_server/line_end_relay.h"

namespace tovrel {
namespace {

using testing::Backend;
using testing::HostAppTest;
using Strings = std::vector<std::string>;

// Answers each path with the status, content type and body the test set,
// and logs "GET /path" or "POST /path body" for every request. The reader
// ends request lines with bare line feeds, so a relay mends them first.
class ReplyServer {
 public:
  // Both ports are bound before either thread starts, so Url is valid as soon as the constructor
  // returns. The wait at the end keeps a first request from arriving before the HTTP server runs.
  ReplyServer() {
    auto handler = [this](const httplib::Request& request, httplib::Response& response) {
      // The handler runs on the server's threads while the test sets answers and reads the log, so
      // both members are touched only under the lock.
      std::lock_guard lock(mutex_);
      log_.push_back(request.method + " " + request.path + (request.body.empty() ? "" : " " + request.body));
      auto answer = answers_.find(request.path);
      // A path without an answer is logged all the same and gets a 404 with no body.
      if (answer == answers_.end()) {
        response.status = 404;
        return;
      }
      response.status = answer->second.status;
      response.set_content(answer->second.body, answer->second.contentType);
    };
    server_.Get(".*", handler);
    server_.Post(".*", handler);
    backendPort_ = server_.bind_to_any_port("127.0.0.1");
    if (backendPort_ <= 0 || !relay_.Bind(0)) std::abort();
    serverThread_ = std::thread([this] { server_.listen_after_bind(); });
    relayThread_ = std::thread([this] { relay_.Run(backendPort_); });
    // Bounded: the socket is bound already, so listening starts at once.
    for (int i = 0; i < 500 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The relay goes first, so that it forwards nothing to a server already stopped. Both threads
  // use members of this object and must be joined before those are destroyed.
  ~ReplyServer() {
    relay_.Stop();
    relayThread_.join();
    server_.stop();
    serverThread_.join();
  }

  // Replaces an earlier answer for the same path. This may be done while the server runs, as the
  // table of cases below does.
  void Answer(const std::string& path, std::string body, int status = 200,
              std::string contentType = "text/plain") {
    std::lock_guard lock(mutex_);
    answers_[path] = {status, std::move(body), std::move(contentType)};
  }
  // Gives the relay's port, not that of the HTTP server behind it, which could not read the bare
  // line feeds.
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(relay_.Port()) + path; }
  Strings Log() {
    std::lock_guard lock(mutex_);
    return log_;
  }

 private:
  struct Reply {
    int status;
    std::string body;
    std::string contentType;
  };
  httplib::Server server_;
  demo::LineEndRelay relay_;
  int backendPort_ = 0;
  std::thread serverThread_;
  std::thread relayThread_;
  std::mutex mutex_;
  std::map<std::string, Reply> answers_;
  Strings log_;
};

class RpcObjectTest : public HostAppTest {
 protected:
  // "rpc.SetURL(<url of path>);" for script text.
  std::string SetUrl(const std::string& path) { return "rpc.SetURL(\"" + server_.Url(path) + "\");"; }

  ReplyServer server_;
};

INSTANTIATE_TEST_SUITE_P(Backends, RpcObjectTest, ::testing::ValuesIn(testing::Backends()),
                         testing::BackendName);

// Three instructions whose effects the tests look for: "Anna" in tfName, cbExpress no longer
// selected, and "Served" as the title of fMain.
constexpr char kScreenReply[] =
    "1|0|tfName|DI|Anna\n"
    "0|cbExpress|DI\n"
    "3|012|Util|invoke|setTitle|x|Served\n";

// Without pairs the request is a GET. The stale status message must have given way to "Ready" by
// the end, and the two Display calls must open no box.
TEST_P(RpcObjectTest, ExecuteWithoutPairsGetsTheUrlAndAppliesTheReply) {
  RunShop();
  server_.Answer("/screen", kScreenReply);
  SetStatusMessage("stale");
  Eval(SetUrl("/screen") + "rpc.Execute(); rpc.DisplayURL(); rpc.DisplayParams();");
  EXPECT_EQ(server_.Log(), Strings{"GET /screen"});
  EXPECT_EQ(Eval("tfName.GetText()"), "Anna");
  EXPECT_EQ(Eval("cbExpress.IsSelected()"), "false");
  EXPECT_EQ(Attribute("fMain", "title"), "Served");
  EXPECT_STREQ(GetStoredStatusMessage(), "Ready");
  EXPECT_EQ(Boxes(), Strings{});
}

// Of the four pairs only two are sent: a null value and a name that is an object are dropped, the
// number 5 becomes text, and a third argument has no effect. Execute does not use the pairs up, so
// the second request equals the first.
TEST_P(RpcObjectTest, PairsArePostedFormEncodedAndKeptAfterwards) {
  RunShop();
  server_.Answer("/screen", kScreenReply);
  Eval(SetUrl("/screen") +
       "rpc.AddNameValuePair(\"a\", \"1 2\"); rpc.AddNameValuePair(\"n\", 5, \"third\");"
       "rpc.AddNameValuePair(\"o\", null); rpc.AddNameValuePair({}, \"v\");"
       "rpc.Execute(); rpc.Execute();");
  EXPECT_EQ(server_.Log(), (Strings{"POST /screen a=1+2&n=5", "POST /screen a=1+2&n=5"}));
  EXPECT_EQ(Eval("tfName.GetText()"), "Anna");
}

// SetURL(5) changes neither the URL nor the pairs, so the first request still posts x=1. The
// SetURL that follows takes a string and empties the pairs, even those added through
// http.AddParam, which turns the second request into a GET.
TEST_P(RpcObjectTest, SetUrlTakesOnlyStringsAndEmptiesTheSharedPairs) {
  RunShop();
  server_.Answer("/screen", kScreenReply);
  Eval(SetUrl("/screen") + "http.AddParam(\"x\", \"1\"); rpc.SetURL(5); rpc.Execute();" + SetUrl("/screen") +
       "rpc.Execute();");
  EXPECT_EQ(server_.Log(), (Strings{"POST /screen x=1", "GET /screen"}));
}

// Both cases carry the working screen reply as their body, so an unchanged screen shows that the
// status or the content type alone kept it from being applied.
TEST_P(RpcObjectTest, RepliesThatAreNoInstructionsChangeNothing) {
  struct Case {
    const char* what;
    int status;
    const char* contentType;
    Strings boxes;
  } cases[] = {
      {"a 404 is only reported", 404, "text/plain", {"Error #5791: HTTP request failed."}},
      {"a picture has no text", 200, "image/gif", {}},
  };
  RunShop();
  for (const Case& c : cases) {
    // Boxes pile up over the loop, and each case compares only its own.
    platform::ClearRecordedMessages();
    server_.Answer("/screen", kScreenReply, c.status, c.contentType);
    Eval(SetUrl("/screen") + "rpc.Execute();");
    EXPECT_EQ(Boxes(), c.boxes) << c.what;
    EXPECT_EQ(Eval("tfName.GetText()"), "old") << c.what;
    EXPECT_EQ(Attribute("fMain", "title"), "Shop") << c.what;
  }
}

TEST_P(RpcObjectTest, AnUnreachableServerEndsWithTheRequestFailure) {
  RunShop();
  // A port that was just free: nothing listens there any more.
  std::string url;
  {
    // Lives only for this block: its destructor gives the port up before the request is made.
    ReplyServer gone;
    url = gone.Url("/screen");
  }
  Eval("rpc.SetURL(\"" + url + "\"); rpc.Execute();");
  // Stops the test here when there is no box, since back() needs at least one. Only the last box
  // is compared, so others may come before it.
  ASSERT_FALSE(Boxes().empty());
  EXPECT_EQ(Boxes().back(), "Error #5791: HTTP request failed.");
  EXPECT_EQ(Eval("tfName.GetText()"), "old");
}

// The rpc reply lands in the plain record. A flag left over from a secure request must not make
// Execute, or the later GetResponseData, read the secure record instead.
TEST_P(RpcObjectTest, TheReplyIsAppliedAlsoAfterASecureRequest) {
  RunShop();
  server_.Answer("/screen", kScreenReply);
  GetHttpClientState().secureCurrent = true;  // as http.SendRequestSSL leaves it
  Eval(SetUrl("/screen") + "rpc.Execute();");
  EXPECT_EQ(Eval("tfName.GetText()"), "Anna");
  // The text is still whole after its instructions were carried out, so processing must not cut it
  // up in place.
  EXPECT_EQ(Eval("http.GetResponseData()"), kScreenReply);
}

// The first line of the outer reply calls Nested, which runs a complete second Execute while the
// line for tfName is still waiting. That line must be read from the outer reply even though the
// inner one has taken over the reply buffer by then.
TEST_P(RpcObjectTest, ARequestMadeWhileAReplyIsProcessedLeavesTheRestOfThatReplyIntact) {
  RunShop();
  // The inner reply is large enough to need a new reply buffer.
  server_.Answer("/inner", "1|0|pfPin|DI|inner\n1|0|taNotes|DI|" + std::string(20000, 'x') + "\n");
  server_.Answer("/outer", "2|01|Util|IN|Shop|Nested\n1|0|tfName|DI|outer\n");
  Eval("Nested = function() { " + SetUrl("/inner") + " rpc.Execute(); };" + SetUrl("/outer") + "rpc.Execute();");
  EXPECT_EQ(server_.Log(), (Strings{"GET /outer", "GET /inner"}));
  EXPECT_EQ(Eval("pfPin.GetText()"), "inner");
  EXPECT_EQ(Eval("tfName.GetText()"), "outer");
  EXPECT_EQ(Eval("taNotes.GetText()").size(), 20000u);
}

}  // namespace
}  // namespace tovrel
