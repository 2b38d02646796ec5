/*
 * Fetches an application document by name from a root, which is a loopback HTTP server in one test
 * and a scratch directory in another, and checks the result code and the text left as the current
 * reply. One table of cases drives both, and its rows with a compressed copy also drive the
 * inflating of bytes in memory. The compressed copy is tried first; the plain one is used when the
 * compressed one is absent, not when it is present but unreadable. The reply is shared state, so a
 * case reads it right after its fetch.
 */
#include "net/document_download.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "net/http_client.h"
#include "net/socket_transport.h"
#include "platform/message_box.h"
#include "tests/deflated_text.h"
#include "tests/net/loopback_server.h"
#include "tests/scratch_directory.h"

namespace tovrel {
namespace {

using testing::LoopbackServer;

constexpr char kDocument[] = "<app name=\"Orders\"><frame name=\"f\"/></app>";


// Keeps the first two bytes, where a zlib stream has its header, and changes the rest, so that the
// damage lies behind the header.
std::string Damaged(std::string compressed) {
  for (size_t i = 2; i < compressed.size(); ++i) compressed[i] = static_cast<char>(compressed[i] ^ 0x5A);
  return compressed;
}

// A reply whose text pointer is null gives a marker instead, so a comparison fails readably rather
// than building a string from null.
std::string CurrentText() {
  const HttpResponse response = GetCurrentResponse();
  if (response.text == nullptr) return "<image>";
  return std::string(response.text, response.size);
}

// What the server or the directory holds under "<name>.xml.gz" and "<name>.xml".
struct Holdings {
  // No value means the copy is absent: the server answers 404, or the file is not written.
  std::optional<std::string> compressed;
  std::optional<std::string> plain;
};

struct DownloadCase {
  const char* name;
  Holdings holdings;
  int result;
  std::string text;  // document text on success
  // 2 where the compressed copy is absent; a damaged one ends the search after 1.
  int attempts;      // requests made (or files tried)
};

std::vector<DownloadCase> Cases() {
  const std::string big(100'000, 'a');  // inflates far beyond 20 times its compressed size
  return {
      {"zlib_found", {DeflatedText(kDocument), "<plain/>"}, 0, kDocument, 1},
      {"gzip_found", {DeflatedText(kDocument, DeflateWrapper::kGzip), std::nullopt}, 0, kDocument, 1},
      {"compressed_missing_falls_back", {std::nullopt, kDocument}, 0, kDocument, 2},
      {"both_missing", {std::nullopt, std::nullopt}, 1, "", 2},
      {"damaged_no_fallback", {Damaged(DeflatedText(kDocument)), kDocument}, 1, "", 1},
      {"plain_text_under_gz_name", {std::string(kDocument), kDocument}, 1, "", 1},
      {"over_inflation_ceiling", {DeflatedText(big), kDocument}, 1, "", 1},
  };
}

class DocumentDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(OpenNetwork(), 0); }
};

TEST_F(DocumentDownloadTest, FromServer) {
  for (const auto& c : Cases()) {
    SCOPED_TRACE(c.name);
    const Holdings holdings = c.holdings;
    LoopbackServer server([holdings](const std::string& request) {
      const std::optional<std::string>* held = nullptr;
      if (request.starts_with("GET /apps/Orders.xml.gz ")) held = &holdings.compressed;
      // The space ends the path, so this does not also match a request for the .gz name.
      if (request.starts_with("GET /apps/Orders.xml ")) held = &holdings.plain;
      if (held == nullptr || !held->has_value()) return std::string("HTTP/1.0 404 Not Found\r\n\r\nnothing");
      return "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n" + **held;
    });
    EXPECT_EQ(FetchApplicationDocument("Orders", server.Url("/apps")), c.result);
    const auto requests = server.Requests();
    ASSERT_EQ(static_cast<int>(requests.size()), c.attempts);
    EXPECT_EQ(requests[0], "GET /apps/Orders.xml.gz HTTP/1.0\n\n");
    if (c.attempts == 2) {
      EXPECT_EQ(requests[1], "GET /apps/Orders.xml HTTP/1.0\n\n");
    }
    if (c.result == 0) {
      EXPECT_EQ(CurrentText(), c.text);
    }
  }
  // Failed fetches are silent too: the table includes four of them.
  EXPECT_TRUE(platform::RecordedMessages().empty());
}

TEST_F(DocumentDownloadTest, FromLocalDirectory) {
  const std::string scratch = MakeScratchDirectory("download");
  ASSERT_FALSE(scratch.empty());
  const std::filesystem::path root = std::filesystem::path(scratch) / "apps";
  for (const auto& c : Cases()) {
    SCOPED_TRACE(c.name);
    // Starts from an empty directory, or a file of the case before could answer for one that this
    // case leaves absent.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    // The unnamed stream closes at the end of the statement, so the bytes are written out before
    // the fetch.
    if (c.holdings.compressed) std::ofstream(root / "Orders.xml.gz", std::ios::binary) << *c.holdings.compressed;
    if (c.holdings.plain) std::ofstream(root / "Orders.xml", std::ios::binary) << *c.holdings.plain;
    EXPECT_EQ(FetchApplicationDocument("Orders", root.string()), c.result);
    if (c.result == 0) {
      EXPECT_EQ(CurrentText(), c.text);
    }
  }
  std::filesystem::remove_all(scratch);
  EXPECT_TRUE(platform::RecordedMessages().empty());
}

// The same rule on bytes at hand (what --watch checks), leaving the reply alone.
TEST_F(DocumentDownloadTest, BytesInflateAsADownloadedCompressedCopyDoes) {
  ASSERT_EQ(StoreReplyBytes("kept", 4), 0);
  for (const auto& c : Cases()) {
    // In the remaining rows success depends on the compressed copy alone, so the download's result
    // applies to the bytes as well.
    if (!c.holdings.compressed) continue;
    SCOPED_TRACE(c.name);
    std::string text;
    const bool inflated = InflateDocument(*c.holdings.compressed, &text);
    EXPECT_EQ(inflated, c.result == 0);
    if (inflated) {
      EXPECT_EQ(text, c.text);
    }
  }
  std::string text;
  EXPECT_FALSE(InflateDocument("", &text));
  EXPECT_EQ(CurrentText(), "kept");
}

TEST_F(DocumentDownloadTest, RootsThatAreNotRemote) {
  EXPECT_NE(FetchApplicationDocument("Orders", ""), 0);
  // Exactly "http://" is a local directory of that name: nothing is contacted
  // and no transport message appears.
  EXPECT_NE(FetchApplicationDocument("Orders", "http://"), 0);
  EXPECT_TRUE(platform::RecordedMessages().empty());
}

TEST_F(DocumentDownloadTest, InflatedTextReplacesAnImageReply) {
  const std::string compressed = DeflatedText(kDocument);
  ASSERT_EQ(StoreReplyBytes(compressed.data(), compressed.size()), 0);
  // Puts the inflated text in place of the stored bytes; CurrentText would give its marker if the
  // reply still had no text.
  EXPECT_EQ(InflateReply(), 0);
  const HttpResponse response = GetCurrentResponse();
  EXPECT_FALSE(response.isImage);
  EXPECT_EQ(CurrentText(), kDocument);
  // The inflated text is itself not a compressed stream.
  EXPECT_NE(InflateReply(), 0);
}

}  // namespace
}  // namespace tovrel
