/*
 * Tests the runner at two levels: its functions for configuration lookup, option parsing and
 * reports are called directly, and the built program is run through the shell on a copied folder
 * of cases. Files live in a ScratchFolder that each such test owns. Program output is read back as
 * text and reports through a real XML parser, so checks see what a consumer would. The steps of
 * the folder test build on each other: a run without references, one that writes them, one that
 * matches, and one against an altered picture.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QXmlStreamReader>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/test/test_runner.h"
#include "tests/scratch_directory.h"

namespace tovrel::testrun {
namespace {
namespace fs = std::filesystem;

// Owns one test's directory from construction to destruction. Tests assert that the path is not
// empty before writing, since a relative name joined to an empty path would land in the working
// directory.
class ScratchFolder {
 public:
  ScratchFolder() {
    path_ = MakeScratchDirectory("test-test");
  }
  ~ScratchFolder() {
    std::error_code ignored;
    // The error_code overload reports a failed removal instead of throwing, because an exception
    // leaving a destructor would end the whole test program.
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  // Parent folders are made first, so files can be written in any order. The stream is a temporary
  // that closes at the end of its statement, so the file is complete on return.
  void Write(const fs::path& relative, const std::string& text) const {
    fs::create_directories((path_ / relative).parent_path());
    std::ofstream(path_ / relative, std::ios::binary) << text;
  }

 private:
  fs::path path_;
};

TEST(TestRunnerTest, TheConfigurationOfAnActionsFile) {
  ScratchFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const fs::path& p = folder.path();
  folder.Write("named/a.actions", "# config: ../shared/app.cfg\nwait\n");
  folder.Write("shared/app.cfg", "appname=A\n");
  folder.Write("missing/a.actions", "# config: nowhere.cfg\nwait\n");
  folder.Write("url/a.actions", "# config: http://127.0.0.1:1/a.cfg\n");
  folder.Write("beside/orders.actions", "wait\n");
  folder.Write("beside/orders.cfg", "appname=Orders\n");
  folder.Write("beside/other.cfg", "appname=Other\n");
  folder.Write("beside/third.actions", "wait\n");
  folder.Write("only/run.actions", "wait\n");
  folder.Write("only/app.cfg", "appname=App\n");
  folder.Write("none/run.actions", "wait\n");
  folder.Write("later/run.actions", "wait\n# config: app.cfg\n");
  folder.Write("later/x.cfg", "appname=X\n");
  struct Case {
    const char* file;
    std::optional<std::string> config;
    const char* error;  // a part of the error
  };
  // Without a first-line name the choice goes by neighbours: orders.actions takes orders.cfg
  // although other.cfg is there too, a lone .cfg is taken whatever its name, two without a match
  // are an error, and none at all is not. A named file is resolved against the folder of the
  // actions file, so ../shared/app.cfg in named/ gives shared/app.cfg, while a URL comes back as
  // written.
  const std::vector<Case> cases = {
      {"named/a.actions", (p / "shared/app.cfg").string(), ""},
      {"missing/a.actions", std::nullopt, "does not exist"},
      {"url/a.actions", "http://127.0.0.1:1/a.cfg", ""},
      {"beside/orders.actions", (p / "beside/orders.cfg").string(), ""},
      {"beside/third.actions", std::nullopt, "holds 2 .cfg files and none is third.cfg"},
      {"only/run.actions", (p / "only/app.cfg").string(), ""},
      {"none/run.actions", std::nullopt, ""},
      {"later/run.actions", (p / "later/x.cfg").string(), ""},  // only the first line names one
  };
  for (const Case& c : cases) {
    ConfigChoice choice = FindConfiguration((p / c.file).string());
    EXPECT_EQ(choice.path, c.config) << c.file;
    // An empty expectation needs its own branch: find("") succeeds on any text, so the search
    // alone would accept an unexpected error.
    if (*c.error) {
      EXPECT_NE(choice.error.find(c.error), std::string::npos) << c.file << ": " << choice.error;
    } else {
      EXPECT_EQ(choice.error, "") << c.file;
    }
  }
}

TEST(TestRunnerTest, CommandLine) {
  struct Case {
    std::vector<std::string> words;
    const char* error;
  };
  // An empty error means the line was accepted. A lone -j also lacks a PATH, yet the missing
  // number is what gets reported, and --help is the one accepted row without a PATH.
  const std::vector<Case> cases = {
      {{"-j", "4", "--junit", "out.xml", "--tap", "tests"}, ""},
      {{"-j8", "tests"}, ""},
      {{"-j", "0", "tests"}, "-j takes a number from 1 to 256"},
      {{"-j"}, "-j needs a number"},
      {{"--junit"}, "--junit needs a file"},
      {{"--timeout", "soon", "x"}, "--timeout takes a number of seconds"},
      {{"--fast", "x"}, "unknown option --fast"},
      {{}, "no PATH given"},
      {{"--help"}, ""},
  };
  for (const Case& c : cases) {
    Options options;
    EXPECT_EQ(ParseOptions(c.words, &options), c.error) << ::testing::PrintToString(c.words);
  }
  Options options;
  ASSERT_EQ(ParseOptions({"-j", "3", "--junit", "r.xml", "--update-screenshots", "a", "b"}, &options), "");
  EXPECT_EQ(options.jobs, 3);
  EXPECT_EQ(options.junitFile, "r.xml");
  EXPECT_TRUE(options.updateScreenshots);
  EXPECT_EQ(options.paths, (std::vector<std::string>{"a", "b"}));
}

// What a JUnit parser reads back from a report.
struct JUnitCase {
  std::string name;
  bool failed = false;
  std::string message;
  std::string text;
};
// The counts start at -1 so that a report without a testsuite element differs from one that counts
// zero.
struct JUnitReadBack {
  std::string error;
  int tests = -1;
  int failures = -1;
  std::vector<JUnitCase> cases;
};

// Walks the start elements in document order and gives each failure to the testcase read last,
// which relies on failures being nested in their case. Malformed XML ends the loop, as atEnd turns
// true on an error, and the reason is then kept in error.
JUnitReadBack ReadJUnit(const std::string& xml) {
  JUnitReadBack back;
  QXmlStreamReader reader(QByteArray::fromStdString(xml));
  while (!reader.atEnd()) {
    reader.readNext();
    if (!reader.isStartElement()) continue;
    if (reader.name() == u"testsuite") {
      back.tests = reader.attributes().value("tests").toInt();
      back.failures = reader.attributes().value("failures").toInt();
    } else if (reader.name() == u"testcase") {
      back.cases.push_back({reader.attributes().value("file").toString().toStdString(), false, "", ""});
    } else if (reader.name() == u"failure" && !back.cases.empty()) {
      back.cases.back().failed = true;
      back.cases.back().message = reader.attributes().value("message").toString().toStdString();
      // readElementText moves the reader on to the closing tag, which has no attributes, so the
      // message has to be taken before it.
      back.cases.back().text = reader.readElementText().toStdString();
    }
  }
  if (reader.hasError()) back.error = reader.errorString().toStdString();
  return back;
}

TEST(TestRunnerTest, JUnitReportsReadBackWithAwkwardTexts) {
  FileResult passed;
  passed.file = "tests/a & b.actions";
  passed.passed = true;
  FileResult failed;
  failed.file = "tests/<odd>.actions";
  failed.status = 1;
  // The byte E9 alone is not valid UTF-8 and the character 01 is not allowed in XML 1.0, so either
  // one written raw would make the read-back fail. The final newline is absent from the expected
  // message.
  failed.errors = std::string("f.actions:2: expect failed: x.text: wanted \"<\", got \"\xE9\x01\"\n");
  JUnitReadBack back = ReadJUnit(JUnitReport({passed, failed}, 1.5));
  ASSERT_EQ(back.error, "");
  EXPECT_EQ(back.tests, 2);
  EXPECT_EQ(back.failures, 1);
  ASSERT_EQ(back.cases.size(), 2u);
  EXPECT_EQ(back.cases[0].name, passed.file);
  EXPECT_FALSE(back.cases[0].failed);
  EXPECT_EQ(back.cases[1].name, failed.file);
  EXPECT_TRUE(back.cases[1].failed);
  // The reader's 8-bit é arrives as UTF-8; the control character as an escape.
  EXPECT_EQ(back.cases[1].message, "f.actions:2: expect failed: x.text: wanted \"<\", got \"\xC3\xA9\\x01\"");
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct ProgramRun {
  int status = -1;
  std::string out;
};

// Standard output is redirected first and 2>&1 then follows it, so both streams end up in outFile,
// which each run overwrites. The arguments reach the shell unquoted, so paths in them must hold no
// spaces or shell characters.
ProgramRun RunProgram(const std::string& arguments, const fs::path& outFile) {
  const std::string command = std::string(TOVREL_TEST_PROGRAM) + " " + arguments + " > " + outFile.string() + " 2>&1";
  ProgramRun run;
  const int raw = std::system(command.c_str());
  // std::system returns a wait status, not the exit code. A run that did not exit normally becomes
  // -1, which matches no expected status.
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = ReadText(outFile);
  return run;
}

// The program on a folder of passing, failing and picture cases, then the
// reference pictures written, matched, and missed by one pixel.
TEST(TestRunnerTest, AFolderOfCasesWithAJUnitReport) {
  ScratchFolder scratch;
  ASSERT_FALSE(scratch.path().empty());
  const fs::path cases = scratch.path() / "cases";
  // The program writes pictures beside the cases, so it works on a copy and the source folder
  // stays as it was.
  fs::copy(TOVREL_RUNNER_CASES, cases, fs::copy_options::recursive);
  const fs::path junit = scratch.path() / "report.xml";
  const fs::path log = scratch.path() / "out.txt";

  ProgramRun first = RunProgram("-j 4 --junit " + junit.string() + " " + cases.string(), log);
  EXPECT_EQ(first.status, 1) << first.out;
  // Keys are paths below the folder without their extension. picture and tolerance fail in this
  // run because their references are only written further down.
  const std::map<std::string, bool> wanted = {
      {"fails", true}, {"named/other", false}, {"passes", false}, {"picture", true}, {"tolerance", true}};
  for (const auto& [name, fails] : wanted) {
    const std::string line = std::string(fails ? "FAIL " : "ok   ") + (cases / (name + ".actions")).string() + " (";
    EXPECT_NE(first.out.find(line), std::string::npos) << line << "\n" << first.out;
  }
  EXPECT_NE(first.out.find("5 files: 2 passed, 3 failed"), std::string::npos) << first.out;
  // The failing expectation shows its control's dump line and wanted against got.
  EXPECT_NE(first.out.find("expect failed: tfCount.text: wanted \"5\", got \"1\""), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("  > textfield tfCount "), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("- wanted \"5\""), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("+ got    \"1\""), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("no reference picture"), std::string::npos) << first.out;
  EXPECT_TRUE(fs::exists(cases / "picture.actual.png"));

  JUnitReadBack back = ReadJUnit(ReadText(junit));
  ASSERT_EQ(back.error, "");
  EXPECT_EQ(back.tests, 5);
  EXPECT_EQ(back.failures, 3);
  ASSERT_EQ(back.cases.size(), 5u);
  for (const JUnitCase& c : back.cases) {
    const std::string stem = fs::path(c.name).lexically_relative(cases).replace_extension().string();
    ASSERT_TRUE(wanted.count(stem)) << c.name;
    EXPECT_EQ(c.failed, wanted.at(stem)) << c.name;
  }

  // The reference is written, then matches.
  const std::string pictures = (cases / "picture.actions").string() + " " + (cases / "tolerance.actions").string();
  ProgramRun update = RunProgram("--update-screenshots " + pictures, log);
  EXPECT_EQ(update.status, 0) << update.out;
  ASSERT_TRUE(fs::exists(cases / "picture.png"));
  // The file left by the first run has to be gone once the reference is written.
  EXPECT_FALSE(fs::exists(cases / "picture.actual.png"));
  ProgramRun same = RunProgram(pictures, log);
  EXPECT_EQ(same.status, 0) << same.out;
  QImage reference(QString::fromStdString((cases / "picture.png").string()));
  EXPECT_EQ(reference.size(), QSize(352, 496));

  // One pixel off: the exact file fails and leaves the pictures, the one allowing a pixel passes.
  reference.setPixel(200, 150, reference.pixel(200, 150) ^ 0x00FFFFFFu);
  // The xor flipped all colour bits and kept alpha, so FFFFFFFF would become FF000000 and the
  // pixel differs whatever it held. PNG is lossless, so no other pixel changes.
  ASSERT_TRUE(reference.save(QString::fromStdString((cases / "picture.png").string())));
  ProgramRun off = RunProgram("--tap " + pictures, log);
  EXPECT_EQ(off.status, 1) << off.out;
  EXPECT_NE(off.out.find("not ok 1 - " + (cases / "picture.actions").string()), std::string::npos) << off.out;
  EXPECT_NE(off.out.find("ok 2 - " + (cases / "tolerance.actions").string()), std::string::npos) << off.out;
  EXPECT_NE(off.out.find("1 pixels differ from"), std::string::npos) << off.out;
  QImage diff(QString::fromStdString((cases / "picture.diff.png").string()));
  ASSERT_FALSE(diff.isNull());
  EXPECT_EQ(diff.pixel(200, 150), qRgba(255, 0, 0, 255));
  EXPECT_NE(diff.pixel(10, 10), qRgba(255, 0, 0, 255));
  EXPECT_TRUE(fs::exists(cases / "picture.actual.png"));
}

TEST(TestRunnerTest, NothingToRunIsAUsageError) {
  ScratchFolder scratch;
  ASSERT_FALSE(scratch.path().empty());
  // The shell creates out.txt in the folder before the program starts, so the folder is not quite
  // empty but still holds no case. Status 2 keeps this apart from 1, which failed cases give.
  EXPECT_EQ(RunProgram(scratch.path().string(), scratch.path() / "out.txt").status, 2);
  EXPECT_EQ(RunProgram((scratch.path() / "absent").string(), scratch.path() / "out2.txt").status, 2);
}

}  // namespace
}  // namespace tovrel::testrun
