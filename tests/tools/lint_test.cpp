/*
 * Checks the linter's findings and its command, and the script scanner on its own. Many cases wrap
 * a frame body and a script into a small document with App, pass it to Lint in memory and look for
 * findings by file, line, severity and part of the message, with line numbers worked out from the
 * layout App gives. Other tests call RunLint on real files for the exit status, compressed
 * documents and folders. The scanner tests at the end feed bare scripts to ScanScript and PlaceOf
 * and compare counts, names and offsets.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell/host_catalog.h"
#include "tools/lint/lint.h"
#include "tools/lint/script_scan.h"
#include "tests/deflated_text.h"
#include "tests/scratch_directory.h"

namespace tovrel::lint {
namespace {

// A document around a frame body and a script.
std::string App(const std::string& frame, const std::string& script,
                const std::string& appAttributes = "initTasklist=\"init\"") {
  return "<app name=\"T\" " + appAttributes + ">\n<frame name=\"fMain\">\n" + frame + "</frame>\n<script><![CDATA[\n" +
         script + "\n]]></script>\n</app>\n";
}

const std::string kInit = "function init() {\n  fMain.SetVisible(true);\n}";

// Lints texts in memory under the fixed names t.xml and t.cfg. An empty config stands for no
// configuration at all: the input's fields stay unset, and no missing key is reported.
std::vector<Diagnostic> Lint(const std::string& document, const std::string& config = "") {
  LintInput input;
  input.documentFile = "t.xml";
  input.documentText = document;
  if (!config.empty()) {
    input.configFile = "t.cfg";
    input.configText = config;
  }
  return LintApplication(input, HostCatalog()).Sorted();
}

// One finding a case must produce. The words are searched for as they stand, so capitals and
// blanks have to match the message.
struct Expected {
  std::string file;
  int line;
  Severity severity;
  std::string words;  // a part of the message
};

// The expected list is a minimum and a limit: an entry without a finding fails the case, and so
// does a warning or error that no entry covers. An empty list demands a document without either.
struct Case {
  const char* what;
  std::string document;
  std::string config;
  std::vector<Expected> expected;
};

// Gives the findings as "t.xml:8:9: warning: ...", for failure texts and for tests that search for
// a position.
std::string Show(const std::vector<Diagnostic>& diagnostics) { return FormatText(diagnostics); }

TEST(LintTest, EachDocumentGetsItsMessagesOnItsLines) {
  const std::string ok = "<label name=\"lA\" text=\"a\"><gbc/></label>\n";
  const Case cases[] = {
      {"a tab between attributes stops the reader",
       "<app name=\"T\">\n<frame>\n<label name=\"l\"\ttext=\"a\"/>\n</frame></app>", "",
       {{"t.xml", 3, Severity::kError, "Parsing error# 2"}}},
      {"a single-quoted value stops the reader",
       "<app name=\"T\">\n\n<frame name='f'/></app>", "", {{"t.xml", 3, Severity::kError, "Parsing error# 4"}}},
      {"an unterminated tag", "<app name=\"T\">\n<frame name=\"f\"", "",
       {{"t.xml", 2, Severity::kError, "Parsing error# 1"}}},
      {"nesting past the reader's stack",
       "<app><frame><panel><panel><panel><panel><panel>\n<label name=\"deep\"><gbc/></label>"
       "</panel></panel></panel></panel></panel></frame></app>",
       "", {{"t.xml", 2, Severity::kError, "8 levels"}}},
      {"no app element", "<frame name=\"f\"/>", "", {{"t.xml", 1, Severity::kError, "7410"}}},
      {"the script is not the last child",
       "<app initTasklist=\"init\">\n<script>function init() {}</script>\n<frame name=\"f\"/>\n</app>", "",
       {{"t.xml", 3, Severity::kError, "follows the script"}}},
      {"an unknown element kind in a frame", App("<slider name=\"s\"><gbc/></slider>\n", kInit), "",
       {{"t.xml", 3, Severity::kWarning, "no element kind \"slider\""}}},
      {"a control outside every frame",
       "<app initTasklist=\"init\">\n<label name=\"lost\"><gbc/></label>\n<script>function init() {}</script>\n</app>", "",
       {{"t.xml", 2, Severity::kWarning, "directly in the app"}}},
      {"a control without gbc", App("<button name=\"b\" label=\"Go\"/>\n", kInit), "",
       {{"t.xml", 3, Severity::kError, "has no gbc"}}},
      {"numbers and booleans the reader misreads",
       App("<textfield name=\"t\" columns=\"12px\" isVisible=\"yes\"><gbc/></textfield>\n"
           "<checkbox name=\"c\" selected=\"TRUE\"><gbc gridY=\"1\" weightX=\"0.5\"/></checkbox>\n",
           kInit),
       "",
       {{"t.xml", 3, Severity::kWarning, "reads it as 12"},
        {"t.xml", 3, Severity::kWarning, "takes it as false"},
        {"t.xml", 4, Severity::kWarning, "selected=\"TRUE\""},
        {"t.xml", 4, Severity::kWarning, "reads it as 0"}}},
      {"constraints the layout clamps and ignores",
       App("<label name=\"l\" text=\"a\"><gbc gridX=\"11\" gridW=\"3\" anchor=\"9\" gridWidth=\"2\"/></label>\n", kInit),
       "",
       {{"t.xml", 3, Severity::kWarning, "gridW 3"},
        {"t.xml", 3, Severity::kWarning, "anchor 9"},
        {"t.xml", 3, Severity::kWarning, "ignores gridWidth"}}},
      {"a name of 35 characters", App("<label name=\"lAbcdefghijAbcdefghijAbcdefghijAbcd\"><gbc/></label>\n", kInit),
       "", {{"t.xml", 3, Severity::kError, "35 characters"}}},
      {"an element that hides a host object", App("<label name=\"http\" text=\"x\"><gbc/></label>\n", kInit), "",
       {{"t.xml", 3, Severity::kError, "http.SetURL"}}},
      {"a used duplicate name (unused ones are fine)",
       App(ok + "<label name=\"lA\" text=\"b\"><gbc gridY=\"1\"/></label>\n"
                "<label name=\"lB\"><gbc gridY=\"2\"/></label>\n<label name=\"lB\"><gbc gridY=\"3\"/></label>\n",
           "function init() {\n  lA.SetText(\"x\");\n  fMain.SetVisible(true);\n}"),
       "", {{"t.xml", 4, Severity::kWarning, "second element named lA (the first is on line 3)"}}},
      {"component entries past 50",
       App([] {
             std::string frame = "<panel name=\"p\"><property name=\"border\"><border borderType=\"2\" lineWidth=\"1\"/>"
                                 "</property><gbc/>\n";
             for (int i = 0; i < 49; ++i) frame += "<label><gbc gridY=\"" + std::to_string(i % 24) + "\"/></label>\n";
             return frame + "</panel>\n";
           }(),
           kInit),
       "", {{"t.xml", 52, Severity::kError, "component entry 51"}}},
      {"tasks that name no function", App("<button name=\"b\"><gbc/><ActionEvent taskNames=\"Go,Stop\"/></button>\n"
                                          "<button name=\"c\"><gbc gridY=\"1\"/><ActionEvent taskNames=\"go\"/></button>\n",
                                          kInit + "\nfunction Go() {}", "initTasklist=\"start\""),
       "",
       {{"t.xml", 1, Severity::kError, "initTasklist=\"start\""},
        {"t.xml", 3, Severity::kError, "\"Go,Stop\""},
        {"t.xml", 4, Severity::kError, "taskNames=\"go\""},
        {"t.xml", 7, Severity::kWarning, "function init is never called"},
        {"t.xml", 10, Severity::kWarning, "function Go is never called"}}},
      {"a syntax error on its document line", App(ok, "function init() {\n  var x = ;\n}"), "",
       {{"t.xml", 7, Severity::kError, "does not compile"}}},
      {"host calls outside the method table",
       App(ok, "function init() {\n  fMain.SetVisible(true, 1);\n  lA.SetText();\n  fMain.SetText(\"x\");\n"
               "  http.AddParam(\"a\", f(1, 2), \"c\", [4, 5]);\n  sys.MessageBox(\"a, b\");\n}\nfunction f(a, b) {}"),
       "",
       {{"t.xml", 7, Severity::kError, "called with 2 arguments but takes 1 argument"},
        {"t.xml", 8, Severity::kError, "lA.SetText is called with 0 arguments"},
        {"t.xml", 9, Severity::kError, "no method SetText"},
        {"t.xml", 10, Severity::kError, "called with 4 arguments but takes 2 to 3 arguments"}}},
      {"element objects no element defines, and objects of elements without one",
       App("<property name=\"layout\"/>\n" + ok,
           "var list = new Array();\nfunction init() {\n  fMissing.SetVisible(true);\n  layout.SetVisible(true);\n"
           "  list.push(Math.max(1, 2));\n  fMain.SetVisible(true);\n}"),
       "",
       {{"t.xml", 9, Severity::kError, "fMissing is no element"},
        {"t.xml", 10, Severity::kError, "5164"}}},
      {"a configuration the reader refuses, and a key the script lacks",
       App(ok, "function init() {\n  preference.GetPreference(\"ServerUrl\");\n  fMain.SetVisible(true);\n}"),
       "# settings\nappname = T\nMediaRootDir=x\n",
       {{"t.xml", 7, Severity::kWarning, "t.cfg has no such key"},
        {"t.cfg", 2, Severity::kError,
         "read as \"appname \" = \"T\": the key keeps its blank before \"=\", so it does not name the application"},
        {"t.cfg", 1, Severity::kError, "no AppRootDir"}}},
      {"an end tag that names another element",
       App("<panel name=\"pA\"><gbc/>\n" + ok + "</pannel>\n", kInit), "",
       {{"t.xml", 5, Severity::kWarning, "</pannel> ends <panel> (opened on line 3)"}}},
      {"an object nothing defines, written to", App(ok, "function init() {\n  undefinedThing.x = 1;\n"
                                                        "  fMain.SetVisible(true);\n}"),
       "", {{"t.xml", 7, Severity::kError, "undefinedThing is no element"}}},
      {"a quote left open before the next attribute",
       "<app name=\"T\">\n<frame name=\"f\">\n<label name=\"lA text=\"a\"><gbc/></label>\n</frame>\n</app>\n", "",
       {{"t.xml", 3, Severity::kError, "a quote is not closed: the value that opens here runs on to the quote at line 3"}}},
      {"a quote left open to the next line",
       "<app name=\"T\">\n<frame name=\"f\">\n<label name=\"lA><gbc/></label>\n<label name=\"lB\"><gbc/></label>\n"
       "</frame>\n</app>\n", "",
       {{"t.xml", 3, Severity::kError, "a quote is not closed: the value that opens here runs on to the quote at line 4"}}},
      {"a name the store refuses", App(ok, kInit), "appname=a/b\nAppRootDir=x\n",
       {{"t.cfg", 1, Severity::kError, "store refuses"}}},
      {"top-level code after the script's last }, which the reader drops",
       App(ok, kInit + "\n// counts the orders\nvar count = 0;\nfMain.SetVisible(true);"), "",
       {{"t.xml", 10, Severity::kWarning, "\"var count = 0;\" comes after the script's last \"}\""}}},
      {"code after the last } on its line, in a script without CDATA",
       "<app name=\"T\" initTasklist=\"init\">\n<frame name=\"fMain\">\n" + ok +
           "</frame>\n<script>\nfunction init() { fMain.SetVisible(true); } /* shown */ init();\n</script>\n</app>\n",
       "", {{"t.xml", 6, Severity::kWarning, "\"init();\" comes after"}}},
      {"blanks and comments after the last } are no code", App(ok, kInit + " // init\n\t/* the end\n*/\n// x"), "", {}},
      {"a } in a // comment is the last one: the code after that comment's line is dropped",
       App(ok, kInit + "\n// init ends at } (see below)\nvar count = 0;"), "",
       {{"t.xml", 10, Severity::kWarning,
         "\"var count = 0;\" comes after the script's last \"}\", the one in the comment on line 9 (\"// init ends "
         "at } (see below)\")"}}},
      {"the rest of a // comment holding the last } is no code",
       App(ok, kInit + "\n// init ends at } (above)"), "", {}},
  };
  for (const Case& c : cases) {
    std::vector<Diagnostic> got = Lint(c.document, c.config);
    // First direction: an entry needs a finding that agrees in file, line and severity and holds
    // the words. The whole list is searched, so entries may stand in a different order from the
    // findings.
    for (const Expected& e : c.expected) {
      bool found = false;
      for (const Diagnostic& d : got) {
        found = found || (d.file == e.file && d.line == e.line && d.severity == e.severity &&
                          d.message.find(e.words) != std::string::npos);
      }
      EXPECT_TRUE(found) << c.what << ": no " << e.file << ":" << e.line << " \"" << e.words << "\" in\n" << Show(got);
    }
    // Nothing beyond what the case expects, other than the configuration's notes.
    size_t extra = 0;
    // Second direction: a finding that no entry covers is extra. Severity is left out of this
    // comparison, since a wrong one has failed the first pass already.
    for (const Diagnostic& d : got) {
      if (d.severity == Severity::kNote) continue;
      bool expected = false;
      for (const Expected& e : c.expected) {
        expected = expected || (d.file == e.file && d.line == e.line && d.message.find(e.words) != std::string::npos);
      }
      if (!expected) ++extra;
    }
    EXPECT_EQ(extra, 0u) << c.what << ":\n" << Show(got);
  }
}

// The script the reader keeps then ends inside that comment or string: it
// does not compile, and the warning says why.
TEST(LintTest, ALastBraceInsideACommentOrAStringIsShownWhereItIs) {
  const struct {
    const char* tail;  // after init, on line 8
    const char* words;
  } cases[] = {
      {"/* was: } */",
       "t.xml:8:9: warning: the script's last \"}\" is inside a comment (\"/* was: } */\"): the reader ends a script "
       "at its last \"}\", whatever holds it, and drops \"*/\" and all after it, so the comment is never closed and "
       "the script does not compile; take this \"}\" out of the comment"},
      {"var close = \"}\";\nfMain.SetVisible(false);",
       "t.xml:8:14: warning: the script's last \"}\" is inside a string (\"var close = \"}\";\"): the reader ends a "
       "script at its last \"}\", whatever holds it, and drops \"\";\" and all after it, so the string is never "
       "closed"},
      {"var pattern = /}/;", "t.xml:8:16: warning: the script's last \"}\" is inside a regular expression"},
  };
  for (const auto& c : cases) {
    std::vector<Diagnostic> got = Lint(App("", kInit + "\n" + c.tail));
    const std::string text = Show(got);
    EXPECT_NE(text.find(c.words), std::string::npos) << c.tail << ":\n" << text;
    // Cutting the script at that brace leaves the comment, string or expression open, so the
    // compile error has to come along with the warning that explains it.
    EXPECT_NE(text.find("error: the script does not compile"), std::string::npos) << c.tail << ":\n" << text;
    // Exactly one warning: in the string case the call on the next line is dropped too, but must
    // not bring a second warning about code after the last brace.
    int warnings = 0;
    for (const Diagnostic& d : got) warnings += d.severity == Severity::kWarning ? 1 : 0;
    EXPECT_EQ(warnings, 1) << c.tail << ":\n" << text;
  }
}

// A script that does not compile is shown on the document line the engine
// names, also when the engine ran out of text: then the line is where it
// stopped reading, not the script's first line.
TEST(LintTest, ASyntaxErrorIsShownOnTheLineTheEngineNames) {
  const std::string head = "<app name=\"T\" initTasklist=\"init\">\n<frame name=\"fMain\"/>\n";
  const struct {
    const char* what;
    std::string document;
    int line;
    bool endOfInput;
  } cases[] = {
      {"a block left open", head + "<script><![CDATA[\nfunction init() {\n  if (a) {\n    b();\n}\n]]></script></app>",
       7, true},
      {"a call left open", head + "<script><![CDATA[\nfunction init() {\n  g(1,\n\n}\n]]></script></app>", 7, true},
      {"one brace too many at the end",
       head + "<script><![CDATA[\nfunction init() {\n  return 1;\n}}\n]]></script></app>", 6, true},
      {"a comment left open after code",
       head + "<script><![CDATA[\nfunction init() {}\n\n/* open\n  }\n]]></script></app>", 6, true},
      {"a missing expression", head + "<script><![CDATA[\nfunction init() {\n  var x = ;\n}\n]]></script></app>", 5,
       false},
      {"a fault on the script's first line", head + "<script><![CDATA[function init( {\n}\n]]></script></app>", 3,
       false},
      {"a string left open", head + "<script><![CDATA[\nfunction init() {\n  var s = \"abc;\n}\n]]></script></app>", 5,
       false},
      {"blank lines before the script, without CDATA",
       head + "<script>\n\n  \nfunction init() {\n  var x = ;\n}\n</script></app>", 7, false},
      {"blank lines before the script, a block left open",
       head + "<script><![CDATA[\n\n\nfunction init() {\n  if (a) {\n\n}\n]]></script></app>", 9, true},
  };
  for (const auto& c : cases) {
    const std::vector<Diagnostic> got = Lint(c.document);
    const Diagnostic* error = nullptr;
    for (const Diagnostic& d : got) {
      if (d.severity == Severity::kError && d.message.find("does not compile") != std::string::npos) error = &d;
    }
    // A fatal check, because error is dereferenced below.
    ASSERT_NE(error, nullptr) << c.what << ":\n" << Show(got);
    EXPECT_EQ(error->line, c.line) << c.what << ":\n" << Show(got);
    // The engine counts lines within the script. Left in the message, that number would contradict
    // the document line shown in front of it.
    EXPECT_EQ(error->message.find("(line "), std::string::npos) << c.what << ": the script's own line is no help\n"
                                                                << Show(got);
    // Two truth values are compared, so the words are required where endOfInput is set and
    // forbidden where it is not.
    EXPECT_EQ(error->message.find("end of the script") != std::string::npos, c.endOfInput) << c.what << ":\n"
                                                                                           << Show(got);
  }
}

TEST(LintTest, ABlankBeforeTheEqualsSignIsSaidOnce) {
  std::vector<Diagnostic> got = Lint(App("", kInit), "appname = Parts\nAppRootDir=x\n");
  int onTheLine = 0;
  // Counts findings of whatever severity, so a note on the same line would also fail the test.
  for (const Diagnostic& d : got) onTheLine += d.file == "t.cfg" && d.line == 1 ? 1 : 0;
  EXPECT_EQ(onTheLine, 1) << Show(got);  // no second "no appname recognised"
  // Counts over the whole list, so the message may not be repeated under another line or file
  // either.
  int readAs = 0;
  for (const Diagnostic& d : got) readAs += d.message.find("read as \"appname") != std::string::npos ? 1 : 0;
  EXPECT_EQ(readAs, 1) << Show(got);
}

// Pictures an image names, against a media folder on this machine.
TEST(LintTest, APictureMissingFromALocalMediaFolder) {
  const std::string media = MakeScratchDirectory("lint-media");
  ASSERT_FALSE(media.empty());
  // The temporary stream closes at the end of the statement, so the picture is in the folder
  // before Lint looks for it.
  std::ofstream(media + "/here.gif") << "GIF89a";
  const std::string document =
      App("<image name=\"iHere\" fileSpec=\"here.gif\"><gbc/></image>\n"
          "<image name=\"iGone\" fileSpec=\"gone.gif\"><gbc gridY=\"1\"/></image>\n",
          kInit);
  std::vector<Diagnostic> got = Lint(document, "appname=T\nAppRootDir=x\nMediaRootDir=" + media + "\n");
  std::vector<std::string> pictures;
  for (const Diagnostic& d : got) {
    if (d.message.find("media folder") != std::string::npos) pictures.push_back(d.file + ":" + std::to_string(d.line) + " " + d.message);
  }
  ASSERT_EQ(pictures.size(), 1u) << Show(got);
  EXPECT_NE(pictures[0].find("t.xml:4 image iGone names \"gone.gif\""), std::string::npos) << pictures[0];
  // Of two MediaRootDir lines the reader reads the first.
  int missing = 0;
  // The second folder does not exist, and such a folder gives no finding, as the loop further down
  // shows. One finding therefore proves that the first line was used; the second would give 0.
  for (const Diagnostic& d : Lint(document, "appname=T\nAppRootDir=x\nMediaRootDir=" + media +
                                                "\nMediaRootDir=no/such/folder\n")) {
    missing += d.message.find("media folder") != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(missing, 1);
  // A media folder not found from here, or one on a server, says nothing of pictures.
  for (const std::string& root : {std::string("no/such/folder"), std::string("http://127.0.0.1:1/media")}) {
    for (const Diagnostic& d : Lint(document, "appname=T\nAppRootDir=x\nMediaRootDir=" + root + "\n")) {
      EXPECT_EQ(d.message.find("media folder"), std::string::npos) << root << ": " << d.message;
    }
  }
  std::filesystem::remove_all(media);
}

TEST(LintTest, SamplesLintClean) {
  // A sample with an empty config is passed to RunLint as a document alone.
  const struct {
    std::string document;
    std::string config;
  } samples[] = {
      {TOVREL_SOURCE_DIR "/samples/orders/Orders.xml", TOVREL_SOURCE_DIR "/samples/orders/orders.cfg"},
      {TOVREL_SOURCE_DIR "/resources/ApplicationMenu.xml", ""},
  };
  for (const auto& sample : samples) {
    std::vector<std::string> arguments{sample.document};
    if (!sample.config.empty()) arguments.push_back(sample.config);
    std::string out;
    std::string err;
    EXPECT_EQ(RunLint(HostCatalog(), arguments, out, err), 0) << out << err;
    // Notes are allowed, so the output is searched for errors and warnings instead of being
    // compared with an empty text.
    EXPECT_EQ(out.find("error:"), std::string::npos) << out;
    EXPECT_EQ(out.find("warning:"), std::string::npos) << out;
  }
}

TEST(LintTest, OutputIsSortedByLineAndErrorsSetTheStatus) {
  std::string out;
  std::string err;
  // Status 2 stands for a run that had no document to check, because it could not be read or was
  // not named. A document with errors gives 1 instead.
  EXPECT_EQ(RunLint(HostCatalog(), {"--format", "json", "/no/such/file.xml"}, out, err), 2);
  EXPECT_NE(err.find("cannot read"), std::string::npos);
  EXPECT_EQ(RunLint(HostCatalog(), {}, out, err), 2);
  // A folder is no document, under either name.
  const std::string folder = MakeScratchDirectory("lint-folder");
  ASSERT_FALSE(folder.empty());
  // The name ends in .xml.gz, so the rule for compressed documents meets a folder too.
  std::filesystem::create_directory(folder + "/T.xml.gz");
  for (const std::string& path : {folder, folder + "/T.xml.gz"}) {
    // Emptied so that the search below cannot find the message of an earlier call.
    err.clear();
    EXPECT_EQ(RunLint(HostCatalog(), {path}, out, err), 2) << path;
    EXPECT_NE(err.find("cannot read " + path), std::string::npos) << err;
  }
  std::filesystem::remove_all(folder);

  std::vector<Diagnostic> got = Lint(App("<widget><gbc/></widget>\n<button name=\"b\"/>\n", kInit, ""));
  ASSERT_GE(got.size(), 3u) << Show(got);
  for (size_t i = 1; i < got.size(); ++i) EXPECT_LE(got[i - 1].line, got[i].line);
  std::string text = FormatText(got);
  // Cutting at the first ": error:" leaves the position of the first finding. Column 2 is the
  // character after the "<" of the app tag.
  EXPECT_EQ(text.substr(0, text.find(": error:")), "t.xml:1:2") << text;
  std::string json = FormatJson({{"a\"b.xml", 3, 4, Severity::kWarning, "x\n\xE9"}});
  EXPECT_EQ(json, "[\n  {\"file\": \"a\\\"b.xml\", \"line\": 3, \"column\": 4, \"severity\": \"warning\", "
                  "\"message\": \"x\\u000a\xC3\xA9\"}\n]\n");
}


// A packed NAME.xml.gz is checked as the reader opens it: inflated by the
// download's rule, or refused when the reader would refuse it.
TEST(LintTest, ACompressedCopyIsCheckedInflated) {
  const std::string folder = MakeScratchDirectory("lint-packed");
  ASSERT_FALSE(folder.empty());
  // The fault is on line 6 of the text: "var x = ;".
  const std::string faulty = App("", "function init() {\n  var x = ;\n}");
  // The absent text would betray the wrong path: a parse error means that packed bytes were read
  // as a document, and a compile error means that a file due to be refused was linted after all.
  const struct {
    const char* what;
    std::string bytes;
    int status;
    std::vector<std::string> words;  // in the output, in this order
    const char* absent;
  } cases[] = {
      {"zlib",
       DeflatedText(faulty),
       1,
       {"T.xml.gz:1:1: note: checked the document inflated from this file",
        "T.xml.gz:6:1: error: the script does not compile"},
       "Parsing error"},
      {"gzip",
       DeflatedText(faulty, DeflateWrapper::kGzip),
       1,
       {"note: checked the document inflated", "T.xml.gz:6:1: error"},
       "Parsing error"},
      {"a clean document", DeflatedText(App("", kInit)), 0, {"note: checked the document inflated"}, "error:"},
      {"plain text under the compressed name",
       faulty,
       1,
       {"T.xml.gz:1:1: error: the file does not inflate as the reader inflates a compressed document"},
       "does not compile"},
      {"past the inflation ceiling",
       DeflatedText(faulty + std::string(200'000, ' ')),
       1,
       {"at most 20 times its size"},
       "does not compile"},
  };
  // In the ceiling case the 200,000 blanks pack to far less than a twentieth of their size, so the
  // text inflates past 20 times the file. The document in front of them is the one from the first
  // case, so its size alone gets it refused.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = folder + "/T.xml.gz";
    // Opening the stream cuts the file to nothing first, so no bytes of the case before remain.
    std::ofstream(path, std::ios::binary) << c.bytes;
    std::string out;
    std::string err;
    EXPECT_EQ(RunLint(HostCatalog(), {path}, out, err), c.status) << out << err;
    size_t at = 0;
    for (const std::string& words : c.words) {
      // The search goes on from the last hit, which checks the order of the words. A miss leaves
      // npos in at, and the words after it then fail as well.
      at = out.find(words, at);
      EXPECT_NE(at, std::string::npos) << "no \"" << words << "\" in\n" << out;
    }
    EXPECT_EQ(out.find(c.absent), std::string::npos) << out;
  }

  // The plain copy beside a compressed one: checked, with a word that the reader opens the other.
  std::ofstream(folder + "/T.xml", std::ios::binary) << App("", kInit);
  std::string out;
  std::string err;
  // The packed file of the last case is still in the folder and would be refused. Status 0 shows
  // that T.xml alone is linted and that its neighbour is just named in a note.
  EXPECT_EQ(RunLint(HostCatalog(), {folder + "/T.xml"}, out, err), 0) << out << err;
  EXPECT_NE(out.find("T.xml:1:1: note: " + folder + "/T.xml.gz is beside this file, and the reader opens it first"),
            std::string::npos)
      << out;
  std::filesystem::remove(folder + "/T.xml.gz");
  // Emptied because it still holds the note from the run before, which must be gone together with
  // the packed copy.
  out.clear();
  EXPECT_EQ(RunLint(HostCatalog(), {folder + "/T.xml"}, out, err), 0) << out << err;
  EXPECT_EQ(out.find("note:"), std::string::npos) << out;
  std::filesystem::remove_all(folder);
}

// A comma separates arguments when it stands at the call's own depth, outside nested brackets,
// strings, regular expressions and comments. a.B(f(1, 2), [3, 4], {x: 1, y: 2}) has five commas,
// two of them at that depth, which makes 3 arguments. The slash in x / 2 must be read as a
// division, or it would swallow the comma after it.
TEST(ScriptScanTest, CallsAreCountedAtTheirOwnDepth) {
  const struct {
    const char* script;
    const char* object;
    const char* method;
    int argCount;
  } cases[] = {
      {"a.B()", "a", "B", 0},
      {"a.B( )", "a", "B", 0},
      {"a.B(1)", "a", "B", 1},
      {"a.B(f(1, 2), [3, 4], {x: 1, y: 2})", "a", "B", 3},
      {"a.B(\"x, y\", 'p, q')", "a", "B", 2},
      {"a.B(/,/g, 2) // c.D(1, 2)", "a", "B", 2},
      {"a.B(1 /* , */, x / 2, y)", "a", "B", 3},
      {"if (x) a.B(c.D(1, 2), 3)", "c", "D", 2},
      {"x.y.Z(1, 2); a.B(1)", "a", "B", 1},
  };
  for (const auto& c : cases) {
    ScriptScan scan = ScanScript(c.script);
    const MemberCall* found = nullptr;
    for (const MemberCall& call : scan.calls) {
      // Object and method pick the call, since a script may hold several: in a.B(c.D(1, 2), 3) the
      // inner c.D is wanted, with its own 2 arguments.
      if (call.object == c.object && call.method == c.method) found = &call;
    }
    ASSERT_NE(found, nullptr) << c.script;
    EXPECT_EQ(found->argCount, c.argCount) << c.script;
    // In x.y.Z(1, 2) the name before Z belongs to x. Taken as an object of its own, it would be
    // looked up among the elements.
    for (const MemberCall& call : scan.calls) EXPECT_NE(call.object, "y") << c.script << ": y is a member";
  }
}

TEST(ScriptScanTest, ThePlaceOfTheLastBrace) {
  // For code the start is the brace itself, 15 in "function f() { }". Otherwise it is where the
  // enclosing comment, string or expression opens. In s = 'x' // '}' the string at 4 has ended, so
  // the brace belongs to the comment at 8, quotes or not. The escaped quote in s = "a\"}" does not
  // end its string.
  const struct {
    const char* script;
    ScriptPlace place;
    size_t start;  // of the comment, string or expression holding the last "}"
  } cases[] = {
      {"function f() { }", ScriptPlace::kCode, 15},
      {"f(); // }", ScriptPlace::kLineComment, 5},
      {"// a\n}", ScriptPlace::kCode, 5},
      {"/* a\n } */", ScriptPlace::kBlockComment, 0},
      {"/* a */ }", ScriptPlace::kCode, 8},
      {"s = '}'", ScriptPlace::kString, 4},
      {"s = \"a\\\"}\"", ScriptPlace::kString, 4},
      {"r = /}/", ScriptPlace::kRegExp, 4},
      {"x = a / b; }", ScriptPlace::kCode, 11},
      {"s = 'x' // '}'", ScriptPlace::kLineComment, 8},
  };
  for (const auto& c : cases) {
    const std::string_view text = c.script;
    // The last brace is the one at which the reader ends a script.
    const PlaceInScript place = PlaceOf(text, text.rfind('}'));
    EXPECT_EQ(place.place, c.place) << c.script;
    EXPECT_EQ(place.start, c.start) << c.script;
  }
}

// A name counts as a function when it gets one by declaration, var or assignment: f, b and h. The
// declared names add variables, parameters, the catch name e and the target of a plain assignment,
// s. The comparisons t == 1 and u === 2 declare nothing, although they contain equals signs.
TEST(ScriptScanTest, DeclarationsUsesAndTexts) {
  ScriptScan scan = ScanScript(
      "var a = 1, b = function () {}, c;\n"
      "function f(p, q) { try { g(p); } catch (e) { h = function() {}; } }\n"
      "preference.GetPreference(\"Key\"); s = \"f\"; if (t == 1 || u === 2) {}");
  // Keeps the order of the scan, so the comparisons of whole lists below test the order too.
  auto names = [](const std::vector<ScriptName>& list) {
    std::vector<std::string> out;
    for (const ScriptName& n : list) out.emplace_back(n.name);
    return out;
  };
  EXPECT_EQ(names(scan.functions), (std::vector<std::string>{"b", "f", "h"}));
  EXPECT_EQ(names(scan.declared), (std::vector<std::string>{"a", "b", "c", "f", "p", "q", "e", "h", "s"}));
  std::vector<std::string> uses = names(scan.uses);
  EXPECT_NE(std::find(uses.begin(), uses.end(), "g"), uses.end());
  // GetPreference follows a dot, so it is a member and no use of a global name.
  EXPECT_EQ(std::find(uses.begin(), uses.end(), "GetPreference"), uses.end());
  // g(p) has no object in front of it, which leaves preference.GetPreference as the one member
  // call.
  ASSERT_EQ(scan.calls.size(), 1u);
  EXPECT_EQ(scan.calls[0].firstArgText, std::optional<std::string_view>("Key"));
  // Texts come without their quotes and in script order, whether they are arguments or assigned
  // values.
  EXPECT_EQ(names(scan.strings), (std::vector<std::string>{"Key", "f"}));
}

}  // namespace
}  // namespace tovrel::lint
