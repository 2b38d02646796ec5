// The tvrfile object from script: applications write their own files below
// files/APPNAME/, nothing outside it, and never into a file that an earlier
// application left open.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "media/files_directory.h"
#include "media/output_file.h"
#include "runtime/application.h"
#include "runtime/runtime_state.h"
#include "runtime/startup.h"
#include "script/engine.h"
#include "shell/host_catalog.h"
#include "tests/runtime/app_manager_fixture.h"

namespace tovrel {
namespace {

namespace fs = std::filesystem;

// Runs small applications in a started reader, calls tvrfile from script through Eval, and checks
// both the returned booleans and the bytes on disk. The fixture points the files directory into
// its scratch folder and makes Export the current application, so names resolve below files/Export
// until another application is invoked. One output file can be open at a time, and
// GetOutputFileState shows it outside script, so a test that opens a file closes it or ends its
// application before reading the bytes back. The FileNameTest cases need no running reader and
// call the name and directory functions directly.
std::string AppText(const std::string& name) {
  return "<app name=\"" + name + "\" initTasklist=\"init\"><script><![CDATA[\nfunction init() {}\n"
         "function Reopen() { sys.OpenApp(\"" + name + "\"); }\n]]></script></app>\n";
}

// name as a script string literal.
std::string Literal(const std::string& name) {
  std::string literal = "'";
  for (char c : name) {
    // Without the escape, the name back\slash.txt would reach the script as backslash.txt, a plain
    // name that would be accepted. Line breaks are not escaped, so names must not contain them.
    if (c == '\\' || c == '\'') literal += '\\';
    literal += c;
  }
  return literal + "'";
}

// A file that cannot be opened gives an empty text, so a missing file shows up as a failed
// comparison with the expected bytes.
std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class FileObjectTest : public testing::RunningReaderTest {
 protected:
  void SetUp() override {
    RunningReaderTest::SetUp();
    SetDocumentCacheEnabled(false);
    SetFilesDirectory((directory_ / "files").string());
    Run("Export");
  }

  // Parses (once) and invokes the application of that name.
  void Run(const std::string& name) {
    // A second Run of the same name within a test reuses the parsed document. A failed ASSERT here
    // leaves only this helper, and the calling test goes on.
    DomNode* document = FindDocument(name);
    if (document == nullptr) {
      ASSERT_EQ(ParseApplication(name, AppText(name), &document), 0);
    }
    ASSERT_EQ(InvokeApplication(document, name), 0);
  }

  // The value of code run in the current application, as text.
  static std::string Eval(const std::string& code) {
    std::string result;
    // The current application is looked up at each call, so after Run("Other") the same code acts
    // for Other. EXPECT is used because ASSERT cannot stand in a function that returns a value.
    EXPECT_TRUE(EvaluateText(GetCurrentAppName(), code, &result)) << code;
    return result;
  }

  fs::path AppDirectory(const std::string& name = "Export") const { return directory_ / "files" / name; }

  void Put(const fs::path& path, const std::string& bytes) const {
    fs::create_directories(path.parent_path());
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // the caller goes on.
    std::ofstream(path, std::ios::binary) << bytes;
  }
};

TEST_F(FileObjectTest, OpenEmptiesTheFileAndWritesAppendInOrder) {
  Put(AppDirectory() / "out.txt", "an older and longer content");
  // Array elements are evaluated from left to right, so the joined text lists the results in call
  // order. The old content is longer than the four bytes written, so a file that was not emptied
  // would show a leftover tail; the number 12 is written as its text.
  EXPECT_EQ(Eval("[tvrfile.Open('out.txt'), tvrfile.Write('a'), tvrfile.Write(''), tvrfile.Write('b'),"
                 " tvrfile.Write(12)].join()"),
            "true,true,true,true,true");
  Eval("tvrfile.Close()");
  EXPECT_EQ(ReadFile(AppDirectory() / "out.txt"), "ab12");
  // A text is written up to its terminating zero, and nothing is added.
  EXPECT_EQ(Eval("[tvrfile.Open('out.txt'), tvrfile.Write('x\\u0000y')].join()"), "true,true");
  Eval("tvrfile.Close()");
  EXPECT_EQ(ReadFile(AppDirectory() / "out.txt"), "x");
}

TEST_F(FileObjectTest, TheApplicationDirectoryIsMadeOnTheFirstOpen) {
  EXPECT_EQ(Eval("tvrfile.Exists('new.txt')"), "false");
  // Exists must not make the directory merely by asking; Open does that.
  EXPECT_FALSE(fs::exists(AppDirectory()));
  EXPECT_EQ(Eval("tvrfile.Open('new.txt') && tvrfile.Exists('new.txt')"), "true");
  EXPECT_TRUE(fs::is_regular_file(AppDirectory() / "new.txt"));
  Eval("tvrfile.Close()");
}

TEST_F(FileObjectTest, ASecondOpenFailsAndLeavesTheFirstFileOpen) {
  // The refused Open must neither replace the open file nor create two.txt, so the later Write
  // still lands in one.txt.
  EXPECT_EQ(Eval("[tvrfile.Open('one.txt'), tvrfile.Open('two.txt'), tvrfile.Write('later')].join()"),
            "true,false,true");
  Eval("tvrfile.Close()");
  EXPECT_EQ(ReadFile(AppDirectory() / "one.txt"), "later");
  EXPECT_FALSE(fs::exists(AppDirectory() / "two.txt"));
  EXPECT_EQ(Eval("tvrfile.Open('two.txt')"), "true");
  // The second Close finds no file open and must not raise a script error, which Eval would
  // report.
  Eval("tvrfile.Close(); tvrfile.Close()");
}

TEST_F(FileObjectTest, MissingArgumentsAndNoOpenFileGiveFalse) {
  // The file exists so that an object converted to the text there.txt would give true; false shows
  // that objects are not converted to names.
  Put(AppDirectory() / "there.txt", "x");
  EXPECT_EQ(Eval("[tvrfile.Write('a'), tvrfile.Write(), tvrfile.Exists(), tvrfile.Exists(''),"
                 " tvrfile.Open(), tvrfile.Open(''), tvrfile.Open(null), tvrfile.Exists({toString: function() {"
                 " return 'there.txt'; }})].join()"),
            "false,false,false,false,false,false,false,false");
  EXPECT_FALSE(GetOutputFileState().IsOpen());
  // A file is open here, so the false comes from the argument being an object and not from a
  // missing file.
  EXPECT_EQ(Eval("tvrfile.Open('w.txt') && tvrfile.Write({toString: function() { return 'x'; }})"), "false");
  Eval("tvrfile.Close()");
}

TEST_F(FileObjectTest, ExistsSeesFilesButNotDirectories) {
  Put(AppDirectory() / "sub" / "in.txt", "x");
  fs::create_directories(AppDirectory() / "folder");
  // Open makes the application's own directory but no folder named inside the file name, so
  // nosub/x.txt fails while nosub is missing.
  EXPECT_EQ(Eval("[tvrfile.Exists('sub/in.txt'), tvrfile.Exists('folder'), tvrfile.Exists('sub'),"
                 " tvrfile.Exists('none.txt'), tvrfile.Open('folder'), tvrfile.Open('nosub/x.txt')].join()"),
            "true,false,false,false,false,false");
}

TEST_F(FileObjectTest, EachApplicationHasItsOwnDirectory) {
  EXPECT_EQ(Eval("tvrfile.Open('shared.txt') && tvrfile.Write('from Export')"), "true");
  Eval("tvrfile.Close()");
  Run("Other");
  EXPECT_EQ(Eval("tvrfile.Exists('shared.txt')"), "false");
  EXPECT_EQ(Eval("tvrfile.Open('shared.txt') && tvrfile.Write('from Other')"), "true");
  Eval("tvrfile.Close()");
  EXPECT_EQ(ReadFile(AppDirectory("Export") / "shared.txt"), "from Export");
  EXPECT_EQ(ReadFile(AppDirectory("Other") / "shared.txt"), "from Other");
}

TEST_F(FileObjectTest, NamesLeadingOutsideTheDirectoryAreRefused) {
  // This folder lies beside files, so from files/Export the name ../../outside/secret.txt is the
  // one that reaches it by climbing.
  const fs::path outside = directory_ / "outside";
  Put(outside / "secret.txt", "keep");
  fs::create_directories(AppDirectory());
  fs::create_directory_symlink(outside, AppDirectory() / "out");
  fs::create_symlink(outside / "secret.txt", AppDirectory() / "link.txt");
  // An open that creates files would follow this link and make made.txt outside; the last check of
  // the test looks for exactly that.
  fs::create_symlink(outside / "made.txt", AppDirectory() / "dangling.txt");
  // One character more than the longest accepted name, 259.
  const std::string longName(260, 'n');
  const std::string cases[] = {
      (outside / "secret.txt").string(),  // absolute
      "../outside/secret.txt",
      "../../outside/secret.txt",
      "sub/../../outside/secret.txt",
      "./link.txt",
      "out/secret.txt",  // through a link to a directory outside
      "link.txt",        // a link to a file outside
      "dangling.txt",    // a link whose target does not exist yet
      "a//b.txt",
      "trailing/",
      "back\\slash.txt",
      longName,
  };
  for (const std::string& name : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Eval("[tvrfile.Exists(" + Literal(name) + "), tvrfile.Open(" + Literal(name) + ")].join()"),
              "false,false");
    EXPECT_FALSE(GetOutputFileState().IsOpen());
  }
  EXPECT_EQ(ReadFile(outside / "secret.txt"), "keep");
  EXPECT_FALSE(fs::exists(outside / "made.txt"));
}

// "." stays in the directory it names, so such a name is the same file
// without it; ".." next to it is still refused (above).
TEST_F(FileObjectTest, DotPartsOfANameStayInsideTheDirectory) {
  fs::create_directories(AppDirectory() / "sub");
  const struct {
    const char* name;
    const char* file;
  } cases[] = {{"./dot.txt", "dot.txt"}, {"sub/./in.txt", "sub/in.txt"}, {"././sub/./x.txt", "sub/x.txt"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Eval(std::string("tvrfile.Open('") + c.name + "') && tvrfile.Write('w')"), "true");
    Eval("tvrfile.Close()");
    EXPECT_EQ(ReadFile(AppDirectory() / c.file), "w");
    EXPECT_EQ(Eval(std::string("tvrfile.Exists('") + c.name + "')"), "true");
  }
}

TEST_F(FileObjectTest, NamesOfUpTo259CharactersAreTaken) {
  // The name is split in two because common file systems limit one component to 255 bytes: 128 + 1
  // + 130 = 259 characters in all.
  const std::string folder(128, 'd');
  const std::string name = folder + "/" + std::string(130, 'f');
  ASSERT_EQ(name.size(), kMaxFileNameChars);
  fs::create_directories(AppDirectory() / folder);
  EXPECT_EQ(Eval("tvrfile.Open('" + name + "')"), "true");
  Eval("tvrfile.Close()");
  EXPECT_EQ(Eval("tvrfile.Exists('" + name + "')"), "true");
}

TEST_F(FileObjectTest, AFifoIsNeitherOpenedNorWaitedFor) {
  fs::create_directories(AppDirectory());
  ASSERT_EQ(mkfifo((AppDirectory() / "pipe").c_str(), 0600), 0);
  // Opening a FIFO for writing normally waits until a reader appears, and there is none here, so a
  // plain blocking open would hang the test.
  EXPECT_EQ(Eval("tvrfile.Open('pipe')"), "false");
  EXPECT_FALSE(GetOutputFileState().IsOpen());
}

TEST_F(FileObjectTest, AFailedWriteGivesFalseAfterWritingWhatFits) {
  EXPECT_EQ(Eval("tvrfile.Open('big.txt')"), "true");
  // A file size limit makes the first write short and the retry fail.
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default this signal ends the process; ignored, it lets the write call fail with an error
  // instead.
  sighandler_t previous = signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = saved;
  // Only the soft limit is lowered, so it can be raised again without privileges. Of the eight
  // bytes four fit, which leaves abcd in the file.
  limited.rlim_cur = 4;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  std::string result = Eval("tvrfile.Write('abcdefgh')");
  // The limit applies to the whole process, so it is lifted before anything else is checked or
  // written.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous);
  EXPECT_EQ(result, "false");
  // The failed write left the file open, since a Write without an open file gives false.
  EXPECT_EQ(Eval("tvrfile.Write('')"), "true");
  Eval("tvrfile.Close()");
  EXPECT_EQ(ReadFile(AppDirectory() / "big.txt"), "abcd");
}

// Each way an application ends closes its file, so the next one finds none open.
TEST_F(FileObjectTest, TheFileIsClosedWhenItsApplicationCloses) {
  enum class End { kMenu, kOther, kItself, kProgram };
  struct Case {
    const char* how;
    End end;
  };
  const Case cases[] = {
      {"return to the menu", End::kMenu},
      {"another application", End::kOther},
      {"sys.OpenApp of itself", End::kItself},
      {"program end", End::kProgram},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    // Messages left from the case before must not be delivered in this one.
    windows_.queue.clear();
    // After the case that ran Other, Export has to be invoked again; after the one that reopened
    // Export it is still current.
    if (GetCurrentAppName() != "Export") Run("Export");
    ASSERT_EQ(Eval("tvrfile.Open('log.txt') && tvrfile.Write('kept')"), "true");
    switch (c.end) {
      case End::kMenu: Eval("sys.Exit()"); break;
      case End::kOther: Run("Other"); break;
      case End::kItself:
        Eval("Reopen()");
        // The reopening asked for by the script is carried out from the message queue, so the
        // queue is run before the checks.
        DeliverPostedMessages();
        EXPECT_EQ(GetCurrentAppName(), "Export");
        break;
      case End::kProgram: ShutdownRuntime(); break;
    }
    EXPECT_FALSE(GetOutputFileState().IsOpen());
    EXPECT_EQ(ReadFile(AppDirectory() / "log.txt"), "kept");
    // The program end stops the runtime. It is started again so that a case added after it would
    // find a running reader.
    if (!GetRuntimeState().started) {
      StartRuntime(HostCatalog());
      SetDocumentCacheEnabled(false);
    }
  }
}

TEST(FileNameTest, SplitsRelativeNamesIntoPlainComponents) {
  EXPECT_EQ(SplitFileName("a/b/c.txt"), (std::vector<std::string>{"a", "b", "c.txt"}));
  EXPECT_EQ(SplitFileName("..."), (std::vector<std::string>{"..."}));
  EXPECT_EQ(SplitFileName("./a/./b"), (std::vector<std::string>{"a", "b"}));
  // The last name is given with its length because a string_view made from the pointer alone would
  // stop at the zero and test just "a". A name of dots such as "./." is refused because nothing is
  // left once they are dropped, while "..." is an ordinary name.
  const std::string_view refusedNames[] = {"", "/a", "a/", "..", ".", "./.", "./", "./../a", "a/../b",
                                           std::string_view("a\0b", 3)};
  for (std::string_view refused : refusedNames) {
    EXPECT_FALSE(SplitFileName(refused).has_value()) << refused;
  }
  EXPECT_FALSE(IsFilesApplicationName(".."));
  EXPECT_FALSE(IsFilesApplicationName(""));
  EXPECT_TRUE(IsFilesApplicationName("Orders"));
}

TEST(FileNameTest, TheFilesDirectoryLiesBesideTheStore) {
  // The store directory is shared by the whole process, so it is kept here and put back at the
  // end.
  const std::string store = GetCacheDirectory();
  struct Case {
    const char* store;
    const char* files;
  };
  // The last component of the store's path is replaced by files, and a trailing slash does not
  // count as a component: work/store/ gives work/files.
  for (const Case& c : {Case{"cache", "files"}, Case{"/var/lib/tovrel/cache", "/var/lib/tovrel/files"},
                        Case{"work/store/", "work/files"}}) {
    SetCacheDirectory(c.store);
    EXPECT_EQ(GetFilesDirectory(), c.files) << c.store;
  }
  // A directory set explicitly wins over the one derived from the store.
  SetFilesDirectory("/elsewhere");
  EXPECT_EQ(GetFilesDirectory(), "/elsewhere");
  SetFilesDirectory("");
  SetCacheDirectory(store);
}

}  // namespace
}  // namespace tovrel
