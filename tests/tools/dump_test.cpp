/*
 * Runs the dump command on files in a scratch directory and checks its status, its output and its
 * error text. A test makes its input with Write or through the document store, calls Run, and
 * reads out_ and err_ before the next Run empties them. The status is 0 for success, 1 for a file
 * that cannot be read, parsed whole or written, and 2 for a bad command line.
 */
#include "tools/dump/dump_command.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "documents/document_store.h"
#include "documents/dom_tree.h"
#include "tests/scratch_directory.h"

namespace tovrel::dump {
namespace {

namespace fs = std::filesystem;

class DumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string scratch = MakeScratchDirectory("dump");
    // A fatal failure here keeps the test body from running with an empty dir_.
    ASSERT_FALSE(scratch.empty());
    dir_ = scratch;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& bytes) {
    fs::path path = dir_ / name;
    // The temporary stream closes at the end of the statement, so the bytes are written before the
    // path is used. Binary mode keeps them as given.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  int Run(std::vector<std::string> arguments) {
    out_.clear();
    err_.clear();
    return RunDump(arguments, out_, err_);
  }

  fs::path dir_;
  std::string out_;
  std::string err_;
};

// The document is named after the file without its extension. Characters are escaped anew for the
// output, so &quot; prints as \" and the byte E9 as \xE9. Blanks between tags give no T lines.
TEST_F(DumpTest, PrintsAnApplicationDocument) {
  std::string file = Write("Orders.xml",
                           "<?xml version=\"1.0\"?>\n"
                           "<app name=\"Orders\" note=\"tab\there &quot;q&quot; back\\slash\nnext \xe9\">\n"
                           "  <frame title=\"F\"><label>Line\r\ntwo</label></frame>\n"
                           "</app>\n");
  EXPECT_EQ(Run({file}), 0);
  EXPECT_EQ(out_,
            "result 0 line 2\n"
            "D Orders\n"
            "  E app\n"
            "    A name \"Orders\"\n"
            "    A note \"tab\\there \\\"q\\\" back\\\\slash\\nnext \\xE9\"\n"
            "    E frame\n"
            "      A title \"F\"\n"
            "      E label\n"
            "        T content \"Line\\r\\ntwo\"\n");
  EXPECT_EQ(err_, "");
}

// Nodes read before the fault are still printed: b appears, but without x, whose blank before the
// equals sign stops the reader.
TEST_F(DumpTest, AFailedParseShowsItsResultNodesAndBoxes) {
  std::string file = Write("bad.txt", "<app>\n<a/>\n<b x =\"1\"/></app>");
  EXPECT_EQ(Run({file}), 1);
  EXPECT_EQ(out_, "result 3 line 1\nD bad\n  E app\n    E a\n    E b\n");
  EXPECT_EQ(err_, "Error #7521: Can't parse document\nError #7522: Parsing error# 3, Line# 1\n");
}

TEST_F(DumpTest, PrintsAStoreFileWithDecodedHiddenRecords) {
  OpenDocumentHeap();
  DomNode* root = CreateDocument("Stored");
  DomNode* app = InsertChild(root, -1, NodeKind::kElement, "app", ValueType::kContainer, 0, nullptr);
  // Four values fill the 16 bytes that the dump decodes. The last prints as 16777216 with the
  // stored number behind it; the button's 8 bytes print as a size alone.
  const int32_t bounds[4] = {-5, 10, 240, 2147483647};
  const int32_t content[4] = {0, 0, 240, 280};
  SetBinaryAttribute(app, "CompBounds!", bounds, sizeof bounds);
  SetBinaryAttribute(app, "ContentBounds", content, sizeof content);
  SetBinaryAttribute(app, "!byte_code", "\x00\x01\x02", 3);
  DomNode* short_ = InsertChild(app, -1, NodeKind::kElement, "button", ValueType::kContainer, 0, nullptr);
  SetBinaryAttribute(short_, "CompBounds!", bounds, 8);  // not the shape of a rectangle
  // The 4 bytes are a, 0, b and the literal's closing 0, which the output leaves out.
  InsertChild(app, -1, NodeKind::kText, "content", ValueType::kText, 4, "a\0b");
  std::string path = (dir_ / "Stored.dom").string();
  ASSERT_EQ(SaveDocumentTo(root, path), 0);
  CloseDocumentHeap();

  EXPECT_EQ(Run({path}), 0);
  EXPECT_EQ(out_,
            "store 0\n"
            "D Stored\n"
            "  E app\n"
            "    B CompBounds! 16 = -5 10 240 16777216 (stored 2147483647)\n"
            "    B ContentBounds 16 = 0 0 240 280\n"
            "    B !byte_code 3\n"
            "    E button\n"
            "      B CompBounds! 8\n"
            "    T content \"a\\x00b\"\n");
}

TEST_F(DumpTest, SaveWritesTheStoreFileOfWhatWasRead) {
  std::string xml = Write("App.xml", "<app name=\"x\"><frame/><script>function f() {}</script></app>");
  std::string dom = (dir_ / "copy.dom").string();
  ASSERT_EQ(Run({"--save", dom, xml}), 0);
  // The first line differs between a parsed text and a store file ("result" or "store"), so it is
  // cut off before the rest is compared.
  std::string parsed = out_.substr(out_.find('\n') + 1);
  ASSERT_EQ(Run({dom}), 0);
  EXPECT_EQ(out_, "store 0\n" + parsed);

  EXPECT_EQ(Run({"--save", (dir_ / "no" / "such" / "dir.dom").string(), xml}), 1);
  EXPECT_NE(err_.find("cannot write"), std::string::npos);
}

TEST_F(DumpTest, DamagedStoreFilesAndBadCommandLines) {
  std::string header(44, '\0');
  header[0] = 3;
  std::string root = std::string("\0\0\0\0" "\0\0\0\0" "\2\0\0\0" "\2\0\0\0" "\0\0\0\0", 20) + std::string("d\0", 2);
  std::string orphan = std::string("\x63\0\0\0" "\1\0\0\0" "\2\0\0\0" "\2\0\0\0" "\0\0\0\0", 20) + std::string("e\0", 2);
  std::string path = Write("broken.dom", header + root + orphan);
  // The first record still prints although the file is reported as damaged.
  EXPECT_EQ(Run({path}), 1);
  EXPECT_EQ(out_, "store 1\nD d\n");

  // A missing document, and a folder that has a document's name.
  fs::create_directory(dir_ / "folder.xml");
  for (const char* name : {"missing.xml", "folder.xml"}) {
    EXPECT_EQ(Run({(dir_ / name).string()}), 1) << name;
    EXPECT_NE(err_.find("cannot read"), std::string::npos) << name << ": " << err_;
  }
  EXPECT_EQ(Run({}), 2);
  EXPECT_EQ(Run({"--bogus", path}), 2);
  EXPECT_EQ(Run({path, path}), 2);
  EXPECT_EQ(Run({"--save"}), 2);
}

TEST_F(DumpTest, HeapCeilingCanBeRaised) {
  std::string big = "<app>";
  for (int i = 0; i < 60000; ++i) big += "<e a=\"1234567890\"/>";
  big += "</app>";
  std::string file = Write("big.xml", big);
  // The same file runs twice, so the ceiling is the one difference between failure and success.
  EXPECT_EQ(Run({file}), 1);  // the device's heap cannot hold it
  EXPECT_NE(err_.find("Box: Out of memory"), std::string::npos);
  EXPECT_EQ(Run({"--heap-ceiling", "100000000", file}), 0);
  EXPECT_EQ(err_, "");
}

}  // namespace
}  // namespace tovrel::dump
