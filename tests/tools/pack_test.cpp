/*
 * Runs the packing tool in-process through RunPack and checks the files it leaves: a plain copy of
 * the document, a compressed copy and a configuration template. Each fixture test works in its own
 * scratch directory, so a run sees only the files that test put there. Packed output is then
 * opened again through the download path, which tries the compressed copy before the plain one.
 * The expected exit status is 0 for files written, 1 for a refused document and 2 for unusable
 * arguments or an unreadable input.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "net/document_download.h"
#include "platform/local_files.h"
#include "shell/host_catalog.h"
#include "tools/lint/lint.h"
#include "tools/pack/pack.h"
#include "tests/scratch_directory.h"

namespace tovrel::pack {
namespace {
namespace fs = std::filesystem;

const char kOrders[] = TOVREL_SOURCE_DIR "/samples/orders/Orders.xml";

class PackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeScratchDirectory("pack");
    // A fatal failure here makes gtest skip the test body, so no test writes to paths built on an
    // empty directory name.
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Returns the tool's exit status. Both streams are emptied first, so out_ and err_ hold the text
  // of the latest run only, even when a test packs several times.
  int Pack(std::vector<std::string> arguments) {
    out_.clear();
    err_.clear();
    return RunPack(arguments, out_, err_);
  }
  // A file that cannot be read gives an empty string, the same as an empty file, so callers must
  // check size or content.
  std::string Read(const fs::path& path) { return platform::ReadWholeFile(path.string()).value_or(""); }
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // next call reads it. An existing file is replaced.
  void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

  fs::path dir_;
  std::string out_;
  std::string err_;
};

TEST_F(PackTest, OutputLoadsThroughTheDownloadPathCompressedAndPlain) {
  const fs::path out = dir_ / "out";
  ASSERT_EQ(Pack({kOrders, "-o", out.string()}), 0) << out_ << err_;
  const std::string document = Read(kOrders);
  EXPECT_EQ(Read(out / "Orders.xml"), document);
  const std::string compressed = Read(out / "Orders.xml.gz");
  // Fatal, because the next check indexes the first byte and a missing copy reads as empty.
  ASSERT_GT(compressed.size(), 2u);
  EXPECT_EQ(static_cast<unsigned char>(compressed[0]), 0x78) << "a zlib stream, not a gzip file";
  // The whole document must fit within the inflation limit: a 10,000-byte copy at a ceiling of 20
  // allows at most 200,000 bytes of document.
  EXPECT_LE(document.size(), compressed.size() * kInflationCeiling);
  EXPECT_LT(compressed.size(), document.size());

  std::string problem;
  EXPECT_TRUE(OpensThroughDownload("Orders", out.string(), document, &problem)) << problem;
  // With the compressed copy gone, the second open can succeed only from the plain file, so both
  // routes get tested.
  fs::remove(out / "Orders.xml.gz");
  EXPECT_TRUE(OpensThroughDownload("Orders", out.string(), document, &problem)) << problem;

  // The template names the application and its directory, and the document
  // lints clean beside it but for the key the author must fill in.
  const std::string config = Read(out / "Orders.cfg");
  EXPECT_NE(config.find("appname=Orders\n"), std::string::npos) << config;
  EXPECT_NE(config.find("AppRootDir=" + out.string() + "\n"), std::string::npos) << config;
  EXPECT_NE(config.find("#ServerUrl=\n"), std::string::npos) << config;
  std::string lintOut;
  std::string lintErr;
  EXPECT_EQ(lint::RunLint(HostCatalog(), {(out / "Orders.xml").string(), (out / "Orders.cfg").string()}, lintOut,
                          lintErr),
            0)
      << lintOut;
}

TEST_F(PackTest, ADamagedCompressedCopyIsNoCopyAtAll) {
  const fs::path out = dir_ / "out";
  ASSERT_EQ(Pack({kOrders, "-o", out.string()}), 0) << err_;
  // The intact Orders.xml still lies beside the damaged copy, yet the open has to fail: a bad
  // compressed file is not passed over in favour of the plain one.
  Write(out / "Orders.xml.gz", "not a zlib stream");
  std::string problem;
  EXPECT_FALSE(OpensThroughDownload("Orders", out.string(), Read(kOrders), &problem));
  EXPECT_NE(problem.find("cannot load"), std::string::npos) << problem;
}

TEST_F(PackTest, ADocumentThatInflatesPastTheCeilingGetsNoCompressedCopy) {
  // Long runs of blanks deflate far beyond 20 to 1 at every level.
  std::string document = "<app name=\"Blank\" initTasklist=\"init\">\n<frame name=\"f\">\n<!--" +
                         std::string(400'000, ' ') +
                         "-->\n<label name=\"l\" text=\"x\"><gbc/></label>\n</frame>\n"
                         "<script><![CDATA[\nfunction init() {\n  f.SetVisible(true);\n}\n]]></script>\n</app>\n";
  // The document exceeds 400,000 bytes, so at 20 to 1 a permitted copy would need more than 20,000
  // bytes. The function reports that as no value, and the run below shows how the tool handles it.
  EXPECT_FALSE(CompressForReader(document).has_value());
  const fs::path source = dir_ / "Blank.xml";
  Write(source, document);
  const fs::path out = dir_ / "out";
  // The stream in Write does not create directories, so the output directory must exist before the
  // stale copy goes in.
  fs::create_directories(out);
  Write(out / "Blank.xml.gz", "a stale copy");
  ASSERT_EQ(Pack({source.string(), "-o", out.string()}), 0) << out_ << err_;
  EXPECT_FALSE(fs::exists(out / "Blank.xml.gz")) << "a stale copy would be fetched first and fail";
  EXPECT_NE(out_.find("wrote no Blank.xml.gz"), std::string::npos) << out_;
  EXPECT_NE(out_.find("20-fold"), std::string::npos) << out_;
  EXPECT_NE(out_.find("Blank.xml (plain) loads through"), std::string::npos) << out_;
}

TEST_F(PackTest, ADocumentWithErrorsIsRefusedUnlessForced) {
  const fs::path source = dir_ / "Broken.xml";
  Write(source,
        "<app name=\"Broken\" initTasklist=\"init\">\n<frame name=\"f\">\n<button name=\"b\" label=\"Go\"/>\n</frame>\n"
        "<script><![CDATA[\nfunction init() {\n  f.SetVisible(true);\n}\n]]></script>\n</app>\n");
  const fs::path out = dir_ / "out";
  EXPECT_EQ(Pack({source.string(), "-o", out.string()}), 1);
  EXPECT_NE(err_.find("Broken.xml:3:2: error:"), std::string::npos) << err_;
  EXPECT_NE(err_.find("nothing written"), std::string::npos) << err_;
  EXPECT_FALSE(fs::exists(out / "Broken.xml"));

  EXPECT_EQ(Pack({"--force", source.string(), "-o", out.string()}), 0) << err_;
  EXPECT_TRUE(fs::exists(out / "Broken.xml"));

  // A script that does not compile does not open, forced or not.
  Write(source, "<app name=\"Broken\" initTasklist=\"init\">\n<frame name=\"f\"/>\n"
                "<script><![CDATA[\nfunction init() {\n  var x = ;\n}\n]]></script>\n</app>\n");
  // Broken.xml from the forced run above is still in the output directory, so this case checks the
  // status and message, not whether the file exists.
  EXPECT_EQ(Pack({"--force", source.string(), "-o", out.string()}), 1);
  EXPECT_NE(err_.find("does not parse and compile"), std::string::npos) << err_;
}

TEST_F(PackTest, CommandLine) {
  EXPECT_EQ(Pack({}), 2);
  EXPECT_EQ(Pack({"a.xml", "b.xml"}), 2);
  EXPECT_EQ(Pack({(dir_ / "missing.xml").string()}), 2);
  EXPECT_NE(err_.find("cannot read"), std::string::npos);
}

TEST(PackNameTest, TheAppNameUnlessTheStoreRefusesIt) {
  // The name attribute wins over the file name. When it is unusable, as with the slash in a/b, or
  // absent, the file name without directory and extension is taken: x/Shop.xml gives Shop.
  EXPECT_EQ(ApplicationName("<app name=\"Orders\" initTasklist=\"init\">", "x/orders-draft.xml"), "Orders");
  EXPECT_EQ(ApplicationName("<app name=\"a/b\">", "x/Shop.xml"), "Shop");
  EXPECT_EQ(ApplicationName("<app initTasklist=\"init\">", "Shop.xml"), "Shop");
}

}  // namespace
}  // namespace tovrel::pack
