// Start-up, the built-in start application and where it is loaded from.
#include "runtime/startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "documents/document_store.h"
#include "documents/held_writes.h"
#include "runtime/application.h"
#include "runtime/runtime_layer_state.h"
#include "runtime/runtime_state.h"
#include "runtime/settings.h"
#include "script/byte_code.h"
#include "script/engine.h"
#include "script/host_registry.h"
#include "script/script_call.h"
#include "shell/host_catalog.h"
#include "tests/runtime/runtime_fixture.h"
#include "widgets/status_strip.h"

namespace tovrel::testing {
namespace {

// The given note is made when the script's body runs, "init" when the start function is called.
// The notes thus tell which text an application came from and whether its body ran again. The note
// is pasted in unescaped, so it must hold no quotes.
std::string MarkerMenu(const std::string& note) {
  return "<app name=\"ApplicationMenu\" initTasklist=\"init\"><script><![CDATA[marker.Note(\"" + note +
         "\"); function init() { marker.Note(\"init\"); }]]></script></app>";
}

class StartupTest : public RuntimeTest {
 protected:
  // The temporary stream is closed at the end of its statement, so the whole text is on disk
  // before the path is set. An existing override is overwritten.
  void WriteOverride(const std::string& text) {
    std::string path = StoreDirectory() + "/ApplicationMenu.xml";
    std::ofstream(path, std::ios::binary) << text;
    SetOverridePath(path);
  }
};

// The status of the read is dropped; callers compare the returned text instead.
std::string Attribute(DomNode* root, const char* element, const char* attribute) {
  std::string value;
  GetAttribute(FindElementByName(root, element), attribute, value, 512);
  return value;
}

TEST_F(StartupTest, TheBuiltInApplicationIsTheMenuOfTheTable) {
  // The data directory must be set before the text is built, because the default URL expected
  // below starts with it.
  SetDataDirectory("/opt/tovrel/bin");
  StartEngine();
  DomNode* root = Parse("ApplicationMenu", BuiltInApplicationMenu());
  ASSERT_NE(root, nullptr);
  DomNode* app = FindChild(root, "app");
  std::string value;
  ASSERT_EQ(GetAttribute(app, "initTasklist", value, 128), kOk);
  EXPECT_EQ(value, "init");
  struct Row {
    const char* name;
    const char* tag;
    const char* attribute;
    const char* value;
  };
  const Row rows[] = {
      {"fMenu", "frame", "title", "Application Menu"},
      {"label0", "label", "text", "Welcome to Tovrel Reader for Windows!"},
      {"tfURL", "textarea", "rows", "3"},
      {"tfURL", "textarea", "columns", "32"},
      {"tfURL", "textarea", "defaultValue", "/opt/tovrel/bin/samples/orders/orders.cfg"},
      {"bLoad", "button", "label", "Load"},
      {"label1", "label", "text", "Installed applications"},
      {"cApps", "combobox", "columns", "20"},
      {"bRun", "button", "label", "Run"},
      {"bDelete", "button", "label", "Delete"},
      {"bUpdate", "button", "label", "Update"},
  };
  for (const Row& row : rows) {
    DomNode* element = FindElementByName(root, row.name);
    ASSERT_NE(element, nullptr) << row.name;
    EXPECT_EQ(element->nameView(), row.tag) << row.name;
    EXPECT_EQ(Attribute(root, row.name, row.attribute), row.value) << row.name << "." << row.attribute;
  }
  // The rows are reused for the buttons' events: only the name and the expected task name are
  // filled in, and the tag and attribute stay empty.
  const Row events[] = {{"bLoad", "", "", "LoadApp"},
                        {"bRun", "", "", "RunApp"},
                        {"bDelete", "", "", "DeleteApp"},
                        {"bUpdate", "", "", "UpdateApp"}};
  for (const Row& row : events) {
    DomNode* event = FindChild(FindElementByName(root, row.name), "ActionEvent");
    ASSERT_EQ(GetAttribute(event, "taskNames", value, 64), kOk) << row.name;
    EXPECT_EQ(value, row.value);
  }
  // The layout cells: (gridX, gridY, gridW) of each named component's gbc.
  struct Cell {
    const char* name;
    int x, y, w;
  };
  const Cell cells[] = {{"tfURL", 0, 2, 1}, {"bLoad", 0, 3, 1},   {"label1", 0, 0, 3}, {"cApps", 0, 1, 3},
                        {"bRun", 0, 2, 1},  {"bDelete", 1, 2, 1}, {"bUpdate", 2, 2, 1}, {"panel1", 0, 2, 1}};
  for (const Cell& cell : cells) {
    DomNode* gbc = FindChild(FindElementByName(root, cell.name), "gbc");
    ASSERT_NE(gbc, nullptr) << cell.name;
    EXPECT_EQ(GetIntAttribute(gbc, "gridX"), cell.x) << cell.name;
    EXPECT_EQ(GetIntAttribute(gbc, "gridY"), cell.y) << cell.name;
    // A width that reads as 0 counts as one cell, so the table can list 1 for components that span
    // a single column.
    int w = GetIntAttribute(gbc, "gridW");
    EXPECT_EQ(w == 0 ? 1 : w, cell.w) << cell.name;
  }
  EXPECT_EQ(GetIntAttribute(FindChild(FindElementByName(root, "panel0"), "gbc"), "anchor"), 10);
}

TEST_F(StartupTest, TheStartUrlSettingIsEscapedIntoTheDocument) {
  // The URL holds an ampersand, quotes and angle brackets, which would break or end the attribute
  // if they were written into the XML as they are. Reading the attribute back must give the same
  // characters.
  MutableSettings().startUrl = "http://127.0.0.1:8080/a.cfg?x=1&y=\"<2>\"";
  StartEngine();
  DomNode* root = Parse("ApplicationMenu", BuiltInApplicationMenu());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Attribute(root, "tfURL", "defaultValue"), GetSettings().startUrl);
}

// Reads in binary mode so that no byte is translated; a file that cannot be opened gives an empty
// string.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A first start takes the built-in application from the image the build made
// of it; what it stores (through the held writes, as a start writes them) and
// runs must be what the parse and compile of the text give, byte for byte,
// under the same key. Start URLs the text carries escaped, or beyond ASCII,
// take the text's parse instead.
TEST_F(StartupTest, TheBuiltInApplicationFromItsImageIsStoredAsItsParsedTextIs) {
  // Spaces, semicolons, equals signs and parentheses still allow the image. An ampersand, quotes,
  // angle brackets, a tab or the two UTF-8 bytes of an accented letter each force the parse of the
  // text.
  const struct {
    const char* url;
    bool fromImage;
  } cases[] = {
      {"", true},  // the sample beside the program
      {"http://127.0.0.1:8080/orders/orders.cfg?user=a b&", false},
      {"http://127.0.0.1:8080/a b/orders.cfg?user=x;y=(1)", true},
      {"/srv/\"quoted\" <dir>/a.cfg", false},
      {"/srv/caf\xc3\xa9/a.cfg", false},
      {"/srv/tab\there/a.cfg", false},
  };
  SetDataDirectory("/opt/tovrel/bin");
  StartEngine();
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    MutableSettings().startUrl = c.url;
    // Both names use the same number, since run is raised only after the second: the first case
    // gets parsed0 and start0. Separate stores keep the reference file apart from the one under
    // test.
    const std::string parsedStore = StoreDirectory() + "/parsed" + std::to_string(run);
    const std::string startStore = StoreDirectory() + "/start" + std::to_string(run++);
    std::filesystem::create_directories(parsedStore);
    std::filesystem::create_directories(startStore);

    // The reference comes first: parsing the text writes its document and the byte code key into
    // the first store. The document is then dropped, so that nothing loaded is left for the start
    // to find.
    SetCacheDirectory(parsedStore);
    DomNode* parsed = nullptr;
    ASSERT_EQ(ParseApplication(kStartAppName, BuiltInApplicationMenu(), &parsed), kOk);
    const std::string parsedPlace = ScriptLinePlace(kStartAppName, 3);
    ASSERT_EQ(DropDocument(parsed), kOk);
    // Byte code is tagged with the key of its store. Without the same key in both stores the tags
    // would differ, and the files could not match byte for byte.
    std::filesystem::copy_file(parsedStore + "/" + std::string(kByteCodeKeyFile),
                               startStore + "/" + std::string(kByteCodeKeyFile));

    SetCacheDirectory(startStore);
    // Clears the script place recorded by the parse, so that the comparison after the start checks
    // a place recorded anew.
    SetScriptDocumentPlace(kStartAppName, "", 0);
    // The image is first loaded alone, with writes not held, so its file can be compared at once.
    // Document and file are then removed, or LoadDefaultApplication below would find a loaded or
    // stored copy instead of making a first start.
    if (c.fromImage) {
      DomNode* image = LoadStartApplicationImage();
      ASSERT_NE(image, nullptr);
      EXPECT_EQ(FileBytes(StoreFilePath(kStartAppName)), FileBytes(parsedStore + "/ApplicationMenu.dom"));
      EXPECT_EQ(Attribute(image, "tfURL", "defaultValue"), DefaultStartUrl());
      ASSERT_EQ(DropDocument(image), kOk);
      std::filesystem::remove(StoreFilePath(kStartAppName));
    } else {
      // A refused image must also leave no document behind, since the text is parsed under the
      // same name afterwards.
      EXPECT_EQ(LoadStartApplicationImage(), nullptr);
      EXPECT_EQ(GetDocumentCount(), 0);
    }
    // While writes are held, the start must run the application without its file appearing; the
    // file is compared only once the held writes are made.
    HoldStoreWrites();
    LoadDefaultApplication();
    EXPECT_FALSE(std::filesystem::exists(StoreFilePath(kStartAppName)));
    WriteHeldStoreFiles();
    EXPECT_EQ(FileBytes(StoreFilePath(kStartAppName)), FileBytes(parsedStore + "/ApplicationMenu.dom"));
    EXPECT_EQ(ScriptLinePlace(kStartAppName, 3), parsedPlace);
    EXPECT_EQ(GetCurrentAppName(), kStartAppName);
    // Closing ends the application but leaves its document in the heap, so it is dropped as well.
    // The next case expects a document count of 0 when its image is refused.
    ASSERT_EQ(CloseApplication(kStartAppName), 0);
    ASSERT_EQ(DropDocument(FindDocument(kStartAppName)), kOk);
  }
}

// Records the texts the status strip is given to draw at once.
class ProgressRecorder : public platform::WindowSystem {
 public:
  // The strip needs a handle that is not null, so the address of a member serves as one; nothing
  // here reads through it.
  platform::WindowHandle CreateWindow(const platform::CreateParams&) override {
    return reinterpret_cast<platform::WindowHandle>(&window_);
  }
  void DrawTextAtOnce(platform::WindowHandle, const char* text) override {
    // A null text is skipped because a std::string cannot be built from a null pointer.
    if (text != nullptr) drawn.emplace_back(text);
  }
  std::vector<std::string> drawn;

 private:
  char window_ = 0;
};

TEST_F(StartupTest, TheBuiltInApplicationFromItsImageShowsTheStepsItsTextShows) {
  SetDataDirectory("/opt/tovrel/bin");
  StartEngine();
  ProgressRecorder windows;
  // The recorder is installed before the strip is created, so that the strip's window comes from
  // it and its drawing reaches the list.
  platform::SetWindowSystem(&windows);
  ASSERT_NE(CreateStatusStrip(nullptr, {}), nullptr);

  DomNode* image = LoadStartApplicationImage();
  ASSERT_NE(image, nullptr);
  // A copy is taken because the same list is cleared and filled again by the parse.
  const std::vector<std::string> fromImage = windows.drawn;
  ASSERT_EQ(DropDocument(image), kOk);
  windows.drawn.clear();
  DomNode* parsed = nullptr;
  ASSERT_EQ(ParseApplication(kStartAppName, BuiltInApplicationMenu(), &parsed), kOk);
  EXPECT_EQ(windows.drawn, (std::vector<std::string>{"Parsing application data...", "Parsing script..."}));
  EXPECT_EQ(fromImage, windows.drawn);
  ASSERT_EQ(DropDocument(parsed), kOk);
  // The recorder is a local object, so the strip is released while the recorder still exists.
  ReleaseStatusStrip();
}

TEST_F(StartupTest, TheStartApplicationComesFromLoadedThenStoredThenOverrideText) {
  StartEngine();
  WriteOverride(MarkerMenu("override"));
  LoadDefaultApplication();
  EXPECT_EQ(Notes(), (std::vector<std::string>{"override", "init"}));
  EXPECT_EQ(GetCurrentAppName(), "ApplicationMenu");
  EXPECT_TRUE(std::filesystem::exists(StoreFilePath("ApplicationMenu")));

  // Loaded: only the start function runs again.
  LoadDefaultApplication();
  EXPECT_EQ(Notes(), (std::vector<std::string>{"override", "init", "init"}));

  // Stored: a changed override file is not read.
  ASSERT_EQ(CloseApplication("ApplicationMenu"), 0);
  // Reopening the heap discards the loaded document, so this start can choose only between the
  // store file and the changed override.
  CloseDocumentHeap();
  OpenDocumentHeap();
  WriteOverride(MarkerMenu("changed"));
  LoadDefaultApplication();
  EXPECT_EQ(Notes().back(), "init");
  EXPECT_EQ(std::count(Notes().begin(), Notes().end(), "changed"), 0);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(StartupTest, ADamagedStoreFileIsReplacedByTheParsedText) {
  StartEngine();
  WriteOverride(MarkerMenu("override"));
  LoadDefaultApplication();
  ASSERT_EQ(CloseApplication("ApplicationMenu"), 0);
  {
    // The record of the `app` element is damaged (a name length of 0), so the
    // file is read only up to it and its load fails.
    const std::string path = StoreFilePath("ApplicationMenu");
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The length of 4 takes in the terminating zero, so a longer name that merely begins with
    // "app" does not match.
    const size_t name = bytes.find(std::string("app", 4));
    ASSERT_NE(name, std::string::npos);
    // Keeps the subtraction below from wrapping around, as both values are unsigned.
    ASSERT_GE(name, kStoreRecordBytes);
    // The fixed-size record stands directly before the name, so stepping back by its size gives
    // its start; the four bytes at offset 8 from there are the name length.
    bytes.replace(name - kStoreRecordBytes + 8, 4, std::string(4, '\0'));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  // The next run of the program.
  StopScriptEngine();
  CloseDocumentHeap();
  OpenDocumentHeap();
  StartEngine();
  ClearBoxes();

  // The part of the file that could be read is no second "ApplicationMenu".
  LoadDefaultApplication();
  EXPECT_EQ(GetDocumentCount(), 1);
  LoadDefaultApplication();
  EXPECT_EQ(GetDocumentCount(), 1);
  // The first pair is from the first run, the second pair from parsing the text again after the
  // failed load. The last "init" is the second start of this run, which finds the document loaded.
  EXPECT_EQ(Notes(), (std::vector<std::string>{"override", "init", "override", "init", "init"}));
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(StartupTest, AStoredStartApplicationThatCannotRunGivesWayToTheTextAndIsReplaced) {
  // Each damage leaves a file that loads with success.
  const struct {
    const char* label;
    std::string (*damage)(std::string bytes);
    int error;  // the box the damaged copy shows once; 0 for none
  } cases[] = {
      {"cut inside its last record", [](std::string b) { return b.substr(0, b.size() - 3); }, 0},
      {"cut before its script and byte code",
       [](std::string b) { return b.substr(0, b.find(std::string("script", 7)) - kStoreRecordBytes); },
       kErrorBytecodeMissing},
      {"start function renamed",
       [](std::string b) {
         // The searched text is 12 characters, a zero and 4 more, 17 in all, so the value begins
         // at offset 13. "gone" is as long as "init", which leaves all lengths in the file valid.
         // If the text is not found, the empty result is caught by the check after the damage.
         size_t at = b.find(std::string("initTasklist\0init", 17));
         return at == std::string::npos ? std::string() : b.replace(at + 13, 4, "gone");
       },
       5482},
  };
  StartEngine();
  // Imitates a restart inside one process: the application is closed while the engine still runs,
  // then engine, heap and runtime record are made new. Only the store files carry over.
  auto nextRun = [] {
    ASSERT_EQ(CloseApplication(GetCurrentAppName()), 0);
    StopScriptEngine();
    CloseDocumentHeap();
    OpenDocumentHeap();
    RuntimePart().record = RuntimeState{};
  };
  const std::string path = StoreFilePath("ApplicationMenu");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The case before leaves a good file holding "second". It would be preferred to the override,
    // and "first" would never be stored.
    std::filesystem::remove(path);
    WriteOverride(MarkerMenu("first"));
    LoadDefaultApplication();
    nextRun();
    {
      std::ifstream in(path, std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::string damaged = c.damage(bytes);
      ASSERT_FALSE(damaged.empty());
      std::ofstream(path, std::ios::binary | std::ios::trunc) << damaged;
    }
    StartEngine();
    ClearBoxes();
    WriteOverride(MarkerMenu("second"));
    // Notes run on across all cases, so the position is kept to pick out those of this start
    // alone.
    const size_t before = Notes().size();
    LoadDefaultApplication();
    // The text ran, once, and is the one start application.
    std::vector<std::string> ran(Notes().begin() + static_cast<std::ptrdiff_t>(before), Notes().end());
    // Guards the step back by two below. Only the last two notes are compared, because a damaged
    // copy may run its script body before its start function proves missing.
    ASSERT_GE(ran.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(ran.end() - 2, ran.end()), (std::vector<std::string>{"second", "init"}));
    EXPECT_EQ(GetCurrentAppName(), "ApplicationMenu");
    EXPECT_EQ(GetDocumentCount(), 1);
    // The current document must be the replacement in the heap, not a pointer to the damaged copy
    // that gave way.
    EXPECT_EQ(GetRuntimeState().currentDocument, FindDocument("ApplicationMenu"));
    std::vector<std::string> expectedBoxes;
    if (c.error == kErrorBytecodeMissing) expectedBoxes.push_back("Error #7414: Bytecode missing");
    if (c.error == 5482) {
      expectedBoxes.push_back("Error #5482: Function not found.\ngone, named by the initTasklist of the app element");
    }
    EXPECT_EQ(Boxes(), expectedBoxes);

    // The file was replaced, and the next start runs it without a word.
    nextRun();
    DomNode* stored = nullptr;
    // Starts as the opposite of the expected value, so the check passes only if the load sets it.
    StoreEnd end = StoreEnd::kCutShort;
    ASSERT_EQ(LoadDocumentFrom(path, &stored, &end), 0);
    EXPECT_EQ(end, StoreEnd::kComplete);
    EXPECT_NE(FindAttribute(FindChild(stored, "app"), kByteCodeAttribute), nullptr);
    // The document was loaded just for inspection. Left in the heap, it would be found as already
    // loaded, and the start below would not read the file.
    RemoveDocument(stored);
    StartEngine();
    ClearBoxes();
    WriteOverride(MarkerMenu("third"));
    LoadDefaultApplication();
    // Reading the override would end the notes with "third" and "init". The stored copy runs its
    // own script body again, which gives "second".
    EXPECT_EQ(std::vector<std::string>(Notes().end() - 2, Notes().end()), (std::vector<std::string>{"second", "init"}));
    EXPECT_TRUE(Boxes().empty());
    nextRun();
    // The loop expects a running engine at its top, where "first" is loaded, and nextRun has just
    // stopped it.
    StartEngine();
  }
}

// With no readable override the built-in text is used, recognised by its welcome label, and the
// disabled store must receive no file for it.
TEST_F(StartupTest, WithTheStoreOffTheOverrideOrTheBuiltInTextIsParsed) {
  StartEngine();
  SetDocumentCacheEnabled(false);
  SetOverridePath(StoreDirectory() + "/missing.xml");
  LoadDefaultApplication();
  DomNode* root = FindDocument("ApplicationMenu");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Attribute(root, "label0", "text"), "Welcome to Tovrel Reader for Windows!");
  EXPECT_FALSE(std::filesystem::exists(StoreFilePath("ApplicationMenu")));
}

// A folder where the override file would be is no override, as a missing file is.
TEST_F(StartupTest, AFolderInPlaceOfTheOverrideIsNoOverride) {
  StartEngine();
  SetDocumentCacheEnabled(false);
  // On Linux a folder can be opened for reading and fails only when it is read, so a successful
  // open does not prove that there is an override.
  ASSERT_TRUE(std::filesystem::create_directory(StoreDirectory() + "/ApplicationMenu.xml"));
  SetOverridePath(StoreDirectory() + "/ApplicationMenu.xml");
  LoadDefaultApplication();
  DomNode* root = FindDocument("ApplicationMenu");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Attribute(root, "label0", "text"), "Welcome to Tovrel Reader for Windows!");
}

TEST_F(StartupTest, AnOverrideThatDoesNotParseFailsTheStart) {
  StartEngine();
  WriteOverride("<app name=\"ApplicationMenu\" initTasklist='init'><script></script></app>");
  LoadDefaultApplication();
  std::vector<std::string> boxes = Boxes();
  ASSERT_FALSE(boxes.empty());
  // Only the last box is compared, as the failed parse may show boxes of its own first. The empty
  // notes show that no script ran.
  EXPECT_EQ(boxes.back(), "Error #7004: Failed to load default application");
  EXPECT_TRUE(Notes().empty());
}

TEST_F(StartupTest, BoldLabelsFollowTheDocumentRoot) {
  StartEngine();
  WriteOverride(MarkerMenu("override"));
  LoadDefaultApplication();
  EXPECT_FALSE(GetRuntimeState().boldLabels);
  // The attribute is set on the document already in the heap, so the second start must read it
  // again even though it parses nothing.
  ASSERT_EQ(SetAttribute(FindDocument("ApplicationMenu"), "boldlabels", "TRUE"), kOk);
  LoadDefaultApplication();
  EXPECT_TRUE(GetRuntimeState().boldLabels);
}

TEST_F(StartupTest, StartingTwiceDoesNothingAndShutDownReleasesTheEngine) {
  // Tests find the heap open, so it is closed for StartRuntime and opened again after the
  // shutdown. The second start also returns 0, yet a single shutdown is enough to stop the engine:
  // starts are not counted.
  CloseDocumentHeap();
  EXPECT_EQ(StartRuntime(HostCatalog()), 0);
  EXPECT_TRUE(IsScriptEngineRunning());
  EXPECT_EQ(StartRuntime(HostCatalog()), 0);
  ShutdownRuntime();
  EXPECT_FALSE(IsScriptEngineRunning());
  EXPECT_EQ(EngineHeapBytesInUse(), 0u);
  OpenDocumentHeap();
}

TEST_F(StartupTest, StartingClosesAStoreThatAnEarlierVersionLeftOpen) {
  namespace fs = std::filesystem;
  CloseDocumentHeap();
  const fs::path store = GetCacheDirectory();
  // The modes are set explicitly because the umask would otherwise decide them. The start must
  // narrow the folder from 0755 to 0700 and the store's own files from 0644 to 0600, leaving
  // notes.txt alone.
  for (const char* name : {"Orders.dom", "tovrel.log", "tovrel.log.1", "byte_code.key", "notes.txt"}) {
    std::ofstream(store / name) << "x";
    fs::permissions(store / name, fs::perms(0644));
  }
  fs::permissions(store, fs::perms(0755));
  EXPECT_EQ(StartRuntime(HostCatalog()), 0);
  ShutdownRuntime();
  EXPECT_EQ(fs::status(store).permissions(), fs::perms(0700));
  for (const char* name : {"Orders.dom", "tovrel.log", "tovrel.log.1", "byte_code.key"}) {
    EXPECT_EQ(fs::status(store / name).permissions(), fs::perms(0600)) << name;
  }
  EXPECT_EQ(fs::status(store / "notes.txt").permissions(), fs::perms(0644)) << "not a file of the store";
  OpenDocumentHeap();
}

TEST_F(StartupTest, TheHostCatalogFollowsTheRegistrationOrder) {
  std::span<const std::string_view> order = kHostRegistrationOrder;
  // Each search begins after the previous match, so the catalog may leave out names but not repeat
  // or reorder them. With an order of A, B, C, the catalog A, C passes: next goes from 0 to 1 to
  // 3. C, A fails, as nothing is left to search after C.
  size_t next = 0;
  for (const HostTable* table : HostCatalog()) {
    ASSERT_NE(table, nullptr);
    auto at = std::find(order.begin() + next, order.end(), std::string_view(table->name));
    ASSERT_NE(at, order.end()) << table->name << " is out of order or unknown";
    next = static_cast<size_t>(at - order.begin()) + 1;
  }
  // An empty catalog would pass the loop without a single check.
  EXPECT_FALSE(HostCatalog().empty());
}

}  // namespace
}  // namespace tovrel::testing
