// Loading, invoking, closing and events, through small application documents.
#include "runtime/application.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "documents/document_store.h"
#include "documents/xml_reader.h"
#include "forms/component_table.h"
#include "runtime/closing.h"
#include "runtime/preferences.h"
#include "runtime/runtime_layer_state.h"
#include "runtime/runtime_state.h"
#include "script/byte_code.h"
#include "script/engine.h"
#include "tests/runtime/runtime_fixture.h"

namespace tovrel::testing {
namespace {

// Each button serves one row of the event table below: a plain function name, a value with a
// comma, a value of more than 60 characters, an element name of 35 characters, and no ActionEvent
// at all. The script notes "top" outside any function, so the notes tell whether the top level ran
// or just a function was called. Changing a name or a note here changes what many tests expect.
constexpr const char* kCounter = R"(<?xml version="1.0"?>
<app name="Counter" initTasklist="init">
<frame name="fMain">
<button name="bAdd" label="Add"><ActionEvent taskNames="Add"/></button>
<button name="bBoth" label="Both"><ActionEvent taskNames="Add,init"/></button>
<button name="bLong"><ActionEvent taskNames="a234567890123456789012345678901234567890123456789012345678901234"/></button>
<button name="b2345678901234567890123456789012345"><ActionEvent taskNames="Add"/></button>
<button name="bQuiet"/>
</frame>
<script><![CDATA[
marker.Note("top");
function init() { marker.Note("init"); }
function Add() { marker.Note("Add " + (bAdd instanceof button)); }
]]></script>
</app>)";

class ApplicationTest : public RuntimeTest {};

TEST_F(ApplicationTest, ParsingCompilesIntoByteCodeAndStoresTheDocument) {
  StartEngine();
  DomNode* document = Parse("Counter", kCounter);
  ASSERT_NE(document, nullptr);
  // The byte code hangs on the app element as an attribute, not on the script element, so it is
  // saved and loaded together with the document.
  DomNode* code = FindAttribute(FindChild(document, "app"), kByteCodeAttribute);
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->valueType, ValueType::kBinary);
  std::vector<char> block;
  ASSERT_EQ(CopyNodeValue(code, &block), kOk);
  // A result that is not empty is the sign of an acceptable block, here and in the test of damaged
  // byte code.
  EXPECT_FALSE(UnwrapByteCode(block).empty());
  EXPECT_TRUE(std::filesystem::exists(StoreFilePath("Counter")));
  EXPECT_TRUE(Notes().empty());  // parsing runs nothing
}

TEST_F(ApplicationTest, WithTheStoreOffNothingIsWritten) {
  StartEngine();
  // The switch has to be set before Parse, because a successful parse is what writes the store
  // file.
  SetDocumentCacheEnabled(false);
  ASSERT_NE(Parse("Counter", kCounter), nullptr);
  EXPECT_FALSE(std::filesystem::exists(StoreFilePath("Counter")));
}

TEST_F(ApplicationTest, AScriptElementThatIsNotLastDoesNotParse) {
  StartEngine();
  std::string text = kCounter;
  // The 6 is the length of "</app>". The closing tag is put back after the new frame, so the text
  // stays well-formed and the order of the elements is the sole reason for the refusal.
  text.replace(text.rfind("</app>"), 6, "<frame name=\"late\"/></app>");
  DomNode* document = nullptr;
  // A failed parse still fills in the document pointer, and the document stays in the list. A
  // caller that gets a nonzero result must not assume that the name is free again.
  EXPECT_NE(ParseApplication("Counter", text, &document), 0);
  EXPECT_EQ(FindDocument("Counter"), document);  // stays loaded with what was read
  EXPECT_FALSE(std::filesystem::exists(StoreFilePath("Counter")));
}

TEST_F(ApplicationTest, AStoredApplicationRunsItsByteCodeWithoutCompiling) {
  StartEngine();
  ASSERT_NE(Parse("Counter", kCounter), nullptr);
  // Closing the heap drops the loaded document, so LoadDocument has to read the store file. The
  // node pointers from Parse are dead from here on and everything is looked up again.
  CloseDocumentHeap();
  OpenDocumentHeap();
  DomNode* document = nullptr;
  ASSERT_EQ(LoadDocument("Counter", &document), kOk);
  // Were the text compiled, "changed" would be noted instead of "top".
  DomNode* app = FindChild(document, "app");
  DomNode* text = FindText(FindChild(app, "script"));
  const char changed[] = "marker.Note(\"changed\"); function init() {}";
  // The size counts the terminating NUL, which belongs to the stored text. The byte code attribute
  // is left as it was, so text and byte code now disagree and the notes show which of them ran.
  ASSERT_EQ(SetNodeValue(text, changed, sizeof changed), kOk);
  EXPECT_EQ(InvokeApplication(document, "Counter"), 0);
  // "top" comes from the top level of the stored byte code and "init" from the function that
  // initTasklist names, in that order.
  EXPECT_EQ(Notes(), (std::vector<std::string>{"top", "init"}));
  EXPECT_EQ(GetCurrentAppName(), "Counter");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(ApplicationTest, DamagedByteCodeIsCompiledAgainFromTheText) {
  StartEngine();
  DomNode* document = Parse("Counter", kCounter);
  ASSERT_NE(document, nullptr);
  DomNode* app = FindChild(document, "app");
  DomNode* code = FindAttribute(app, kByteCodeAttribute);
  std::vector<char> block;
  ASSERT_EQ(CopyNodeValue(code, &block), kOk);
  // XOR with a nonzero value changes the byte whatever it held, so the block is sure to differ
  // from the one that was made.
  block[block.size() / 2] ^= 0x55;
  // CopyNodeValue filled a copy, so the changed block must be set on the element again to take
  // effect.
  ASSERT_EQ(SetBinaryAttribute(app, kByteCodeAttribute, block.data(), static_cast<uint32_t>(block.size())), kOk);
  DomNode* text = FindText(FindChild(app, "script"));
  const char changed[] = "marker.Note(\"recompiled\"); function init() {}";
  ASSERT_EQ(SetNodeValue(text, changed, sizeof changed), kOk);
  EXPECT_EQ(InvokeApplication(document, "Counter"), 0);
  // The new init notes nothing, so a successful run leaves this single note. A "top" or "init"
  // here would mean that the old code had run.
  EXPECT_EQ(Notes(), std::vector<std::string>{"recompiled"});
  // The mended block replaced the damaged one.
  ASSERT_EQ(CopyNodeValue(FindAttribute(app, kByteCodeAttribute), &block), kOk);
  // The block was read from the attribute again just before, so this looks at what the invocation
  // left there and not at the damaged copy.
  EXPECT_FALSE(UnwrapByteCode(block).empty());
  EXPECT_TRUE(Boxes().empty());
}

// The store file holds byte code that this installation did not make: a
// well-formed block under another secret, whose dump was changed to crash the
// engine's loader. It is never loaded; the text is compiled instead.
TEST_F(ApplicationTest, ByteCodeThisInstallationDidNotMakeIsCompiledAgainFromTheText) {
  StartEngine();
  DomNode* document = Parse("Counter", kCounter);
  ASSERT_NE(document, nullptr);
  DomNode* app = FindChild(document, "app");
  std::vector<char> block;
  ASSERT_EQ(CopyNodeValue(FindAttribute(app, kByteCodeAttribute), &block), kOk);
  // The engine's dump is what follows the header of kByteCodeHeaderBytes. It is taken out alone
  // because WrapByteCode puts a header of its own before it.
  std::vector<char> dump(block.begin() + kByteCodeHeaderBytes, block.end());
  // The first quarter stays as it was and then every seventh byte is overwritten: a dump of 400
  // bytes changes at offsets 100, 107, 114 and so on. The beginning of the dump therefore still
  // looks right.
  for (size_t i = dump.size() / 4; i < dump.size(); i += 7) dump[i] = static_cast<char>(0xFF);
  const std::string store = GetCacheDirectory();
  // The secret goes with the cache directory, so wrapping while another directory is set gives a
  // block that is whole but foreign. The directory must be set back before SaveDocument, or the
  // file would not land where LoadDocument looks for it below.
  SetCacheDirectory(store + "/elsewhere");
  std::vector<char> forged = WrapByteCode(dump);
  SetCacheDirectory(store);
  ASSERT_EQ(SetBinaryAttribute(app, kByteCodeAttribute, forged.data(), static_cast<uint32_t>(forged.size())), kOk);
  const char changed[] = "marker.Note(\"recompiled\"); function init() {}";
  DomNode* text = FindText(FindChild(app, "script"));
  ASSERT_EQ(SetNodeValue(text, changed, sizeof changed), kOk);
  // Saving and then reopening the heap makes the forged block arrive from the file, as it would in
  // a later run, instead of from memory.
  ASSERT_EQ(SaveDocument(document), kOk);
  CloseDocumentHeap();
  OpenDocumentHeap();
  document = nullptr;
  ASSERT_EQ(LoadDocument("Counter", &document), kOk);
  EXPECT_EQ(InvokeApplication(document, "Counter"), 0);
  EXPECT_EQ(Notes(), std::vector<std::string>{"recompiled"});
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(ApplicationTest, InvokingAgainOnlyCallsTheStartFunction) {
  StartEngine();
  DomNode* document = Parse("Counter", kCounter);
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(InvokeApplication(document, "Counter"), 0);
  // Closing keeps the script object and the loaded document, so the same document pointer can be
  // invoked again. The second run adds just "init"; the variables of the script's top level are
  // not set up anew.
  EXPECT_EQ(CloseApplication("Counter"), 0);
  EXPECT_EQ(InvokeApplication(document, "Counter"), 0);
  EXPECT_EQ(Notes(), (std::vector<std::string>{"top", "init", "init"}));
}

TEST_F(ApplicationTest, WithoutInitTasklistTheTopLevelRunsAndTheCurrentAppStays) {
  StartEngine();
  DomNode* first = Parse("Counter", kCounter);
  ASSERT_EQ(InvokeApplication(first, "Counter"), 0);
  DomNode* second = Parse("Quiet", R"(<app><script><![CDATA[marker.Note("quiet top"); function f() {}]]></script></app>)");
  ASSERT_NE(second, nullptr);
  // A nonzero result does not mean that nothing ran: the top level has already noted "quiet top"
  // by then. No box is shown for it either, so the result is the caller's sole sign of it.
  EXPECT_NE(InvokeApplication(second, "Quiet"), 0);
  EXPECT_EQ(Notes(), (std::vector<std::string>{"top", "init", "quiet top"}));
  EXPECT_EQ(GetCurrentAppName(), "Counter");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(ApplicationTest, InvocationFailuresAreNumbered) {
  StartEngine();
  struct Case {
    const char* what;
    const char* document;
    // The last boxes expected, in order. Boxes shown before them are allowed and not compared.
    std::vector<std::string> lastBoxes;
  };
  const Case cases[] = {
      {"no app element", "<application><script><![CDATA[function f() {}]]></script></application>",
       {"Error #7410: App element missing"}},
      {"code that fails at the top", "<app initTasklist=\"f\"><script><![CDATA[undefinedName.x = 1; function f() {}]]></script></app>",
       {"Error #5637: Script error\nline 1 of the script", "Error #7014: Failed to load script for this application"}},
      {"a script that does not compile", "<app initTasklist=\"f\"><script><![CDATA[function f( {}]]></script></app>",
       {"Error #5637: Script error\nline 1 of the script", "Error #7414: Bytecode missing"}},
  };
  int index = 0;
  for (const Case& c : cases) {
    // Built by hand: ParseApplication would refuse the broken ones.
    std::string name = "Broken" + std::to_string(index++);
    // The end lies one past the terminating NUL, so the copy is terminated too. ParseDocument gets
    // a writable buffer, which the literal could not be.
    std::vector<char> text(c.document, c.document + std::strlen(c.document) + 1);
    DomNode* document = nullptr;
    ParseResult result;
    ASSERT_EQ(ParseDocument(name, text.data(), &document, &result), 0) << c.what;
    // Drops what earlier cases and the parsing have shown, so the boxes compared come from the
    // invocation.
    ClearBoxes();
    EXPECT_NE(InvokeApplication(document, name), 0) << c.what;
    std::vector<std::string> boxes = Boxes();
    // Stops before the next step would count back past the start of the vector, which happens when
    // fewer boxes were shown than expected.
    ASSERT_GE(boxes.size(), c.lastBoxes.size()) << c.what;
    EXPECT_EQ(std::vector<std::string>(boxes.end() - c.lastBoxes.size(), boxes.end()), c.lastBoxes) << c.what;
  }
}

TEST_F(ApplicationTest, AnEmptyByteCodeAttributeIsAnInvalidHandle) {
  StartEngine();
  DomNode* document = Parse("Counter", kCounter);
  ASSERT_NE(document, nullptr);
  // The attribute is present with a length of zero, which is a different case from a damaged
  // block. The invocation fails with an error of its own although the script text is intact and
  // could be compiled.
  ASSERT_EQ(SetBinaryAttribute(FindChild(document, "app"), kByteCodeAttribute, "", 0), kOk);
  EXPECT_NE(InvokeApplication(document, "Counter"), 0);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Error #7415: Invalid bytecode handle"});
}

TEST_F(ApplicationTest, WithoutTheAppClassTheApplicationCannotBeMade) {
  // This list takes the place of the one StartEngine would use and leaves out the app class.
  // Parsing still succeeds, so the lack shows up first when the application is invoked.
  static const HostTable* const noApp[] = {&PreferenceObjectTable()};
  ASSERT_EQ(StartScriptEngine(noApp), 0);
  DomNode* document = Parse("Counter", kCounter);
  ASSERT_NE(document, nullptr);
  EXPECT_NE(InvokeApplication(document, "Counter"), 0);
  // The two spaces after the colon are part of the message, and the comparison is exact.
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Error #7412:  Unable to CreateApp"});
}

TEST_F(ApplicationTest, EventsCallTheFunctionTheirTaskNamesName) {
  StartEngine();
  DomNode* document = Parse("Counter", kCounter);
  ASSERT_EQ(InvokeApplication(document, "Counter"), 0);
  DomNode* frame = FindChild(FindChild(document, "app"), "frame");
  struct Case {
    const char* element;
    EventResult result;
    const char* note;  // what the call noted, "" for nothing
    // The event source expected after the call, "" when it stays empty.
    const char* source;
    std::vector<std::string> boxes;
  };
  // The value of bBoth is looked up as one name, "Add,init", and not split at the comma. The event
  // still counts as handled and sets the source, although no function was found. The overlong
  // value of bLong is passed over without a box, just like the missing event of bQuiet.
  const Case cases[] = {
      {"bAdd", EventResult::kHandled, "Add true", "bAdd", {}},
      {"bBoth", EventResult::kHandled, "", "bBoth", {"Error #5482: Function not found.\nAdd,init, named by the ActionEvent of bBoth"}},
      {"bLong", EventResult::kNotHandled, "", "", {}},
      {"bQuiet", EventResult::kNotHandled, "", "", {}},
      // A name of 35 characters does not fit the event source.
      {"b2345678901234567890123456789012345", EventResult::kHandled, "Add true", "", {}},
  };
  for (const Case& c : cases) {
    // Without clearing, a case that sets no source would see the one from the case before it, and
    // the expected "" would not be met.
    RuntimePart().record.eventSourceName.clear();
    ClearBoxes();
    // Notes pile up over all cases, so the last one counts only if the call added to them. For
    // bBoth, Notes().back() would otherwise still be the "Add true" of bAdd.
    size_t before = Notes().size();
    EXPECT_EQ(DispatchEvent(FindElementByName(frame, c.element), "ActionEvent"), c.result) << c.element;
    std::string note = Notes().size() > before ? Notes().back() : "";
    EXPECT_EQ(note, c.note) << c.element;
    EXPECT_EQ(GetEventSourceName(), c.source) << c.element;
    EXPECT_EQ(Boxes(), c.boxes) << c.element;
  }
  EXPECT_EQ(DispatchActionFromWindow(nullptr), EventResult::kNotHandled);
}

TEST_F(ApplicationTest, ACommandFromAControlWindowRaisesItsElementsActionEvent) {
  StartEngine();
  DomNode* document = Parse("Counter", kCounter);
  ASSERT_EQ(InvokeApplication(document, "Counter"), 0);
  // The component table is not part of the document. It is emptied here so that no earlier entry
  // can match, and again at the end because its entry refers to an element of this test's
  // document.
  ResetComponentTable();
  int id = RegisterComponent(FindElementByName(document, "bAdd"));
  // The table only compares handles; any distinct value stands for a window.
  static char windowStandIn;
  auto* window = reinterpret_cast<platform::WindowHandle>(&windowStandIn);
  ASSERT_EQ(SetComponentWindow(id, window), kOk);
  EXPECT_EQ(DispatchActionFromWindow(window), EventResult::kHandled);
  EXPECT_EQ(Notes().back(), "Add true");
  EXPECT_EQ(GetEventSourceName(), "bAdd");
  // The address one past the object may be formed but not read. It differs from the registered
  // handle, which is all the lookup needs.
  auto* unknown = reinterpret_cast<platform::WindowHandle>(&windowStandIn + 1);
  EXPECT_EQ(DispatchActionFromWindow(unknown), EventResult::kNotHandled);
  ResetComponentTable();
}

TEST_F(ApplicationTest, ClosingStoresTheDocumentAndOnlyForTheCurrentApplication) {
  StartEngine();
  // With the store off while parsing, no file exists yet, so the one found after closing must come
  // from CloseApplication.
  SetDocumentCacheEnabled(false);
  DomNode* document = Parse("Counter", kCounter);
  ASSERT_EQ(InvokeApplication(document, "Counter"), 0);
  SetDocumentCacheEnabled(true);
  // A name that is not the current application's gives 1 and changes nothing: the file is still
  // missing afterwards. An empty name is refused in the same way as long as Counter is recorded.
  EXPECT_EQ(CloseApplication("Other"), 1);
  EXPECT_EQ(CloseApplication(""), 1);
  EXPECT_FALSE(std::filesystem::exists(StoreFilePath("Counter")));
  EXPECT_EQ(CloseApplication("Counter"), 0);
  EXPECT_TRUE(std::filesystem::exists(StoreFilePath("Counter")));
  // The current document is cleared but the name is not, so the name alone does not tell whether
  // an application is still open.
  EXPECT_EQ(GetRuntimeState().currentDocument, nullptr);
  EXPECT_EQ(GetCurrentAppName(), "Counter");  // the script object and the name stay
}

// The callers pass currentAppName itself: with no application recorded yet
// (a start application without initTasklist) closing still runs and stores.
TEST_F(ApplicationTest, ClosingWithNoApplicationRecordedStillStoresTheDocument) {
  StartEngine();
  SetDocumentCacheEnabled(false);
  DomNode* quiet = Parse("Quiet", R"(<app><script><![CDATA[marker.Note("quiet top");]]></script></app>)");
  ASSERT_NE(quiet, nullptr);
  // The invocation fails for want of initTasklist and records no name, yet it leaves the document
  // as the current one, which closing then stores.
  EXPECT_NE(InvokeApplication(quiet, "Quiet"), 0);
  ASSERT_EQ(GetCurrentAppName(), "");
  SetDocumentCacheEnabled(true);
  // The argument and the recorded name are both empty here and therefore agree. The same "" is
  // refused in the test above, where Counter is recorded.
  EXPECT_EQ(CloseApplication(GetCurrentAppName()), 0);
  EXPECT_TRUE(std::filesystem::exists(StoreFilePath("Quiet")));
  EXPECT_EQ(GetRuntimeState().currentDocument, nullptr);
}

// Closing takes the subsystems' steps in one order: the frame's state and its
// windows, the tables, the document stored, then the application's files and
// devices; invoking the next application closes the output file first.
TEST_F(ApplicationTest, ClosingTakesTheStepsInOrderWithTheDocumentStoredBeforeFilesAndDevices) {
  // Notes each step and then calls the base class, so the real closing still takes place and the
  // later steps meet the state they would normally find.
  class RecordingSteps : public ClosingSteps {
   public:
    std::vector<std::string> taken;
    void SaveFrameState() override {
      Take("frame state");
      ClosingSteps::SaveFrameState();
    }
    void DestroyFrameWindows() override {
      Take("frame windows");
      ClosingSteps::DestroyFrameWindows();
    }
    void ResetTables() override {
      Take("tables");
      ClosingSteps::ResetTables();
    }
    void CloseFiles() override {
      Take("files");
      ClosingSteps::CloseFiles();
    }
    void CloseDevices() override {
      Take("devices");
      ClosingSteps::CloseDevices();
    }

   private:
    void Take(const std::string& step) {
      // Storing is not a step of its own, so each entry tells whether the file existed when the
      // step began. "tables" followed by "files, stored" places the storing between these two.
      taken.push_back(step + (std::filesystem::exists(StoreFilePath("Counter")) ? ", stored" : ""));
    }
  };
  StartEngine();
  SetDocumentCacheEnabled(false);
  DomNode* document = Parse("Counter", kCounter);
  RecordingSteps steps;
  SetClosingSteps(&steps);
  ASSERT_EQ(InvokeApplication(document, "Counter"), 0);
  // Invoking takes this one step and no other. It carries no ", stored" because the store was off
  // when the document was parsed.
  EXPECT_EQ(steps.taken, std::vector<std::string>{"files"});
  steps.taken.clear();
  SetDocumentCacheEnabled(true);
  EXPECT_EQ(CloseApplication("Counter"), 0);
  // The steps object is local to the test, so the pointer to it has to be withdrawn before the
  // object goes away.
  SetClosingSteps(nullptr);
  const std::vector<std::string> expected = {"frame state", "frame windows", "tables", "files, stored",
                                             "devices, stored"};
  EXPECT_EQ(steps.taken, expected);
}

TEST_F(ApplicationTest, AReloadedDocumentGetsAFreshScriptObject) {
  StartEngine();
  DomNode* document = Parse("Counter", kCounter);
  ASSERT_EQ(InvokeApplication(document, "Counter"), 0);
  ASSERT_EQ(CloseApplication("Counter"), 0);
  // The document is dropped and read again from the store: the old object's
  // elements would point into freed nodes.
  ASSERT_EQ(DropDocument(document), kOk);
  ASSERT_EQ(LoadDocument("Counter", &document), kOk);
  EXPECT_EQ(InvokeApplication(document, "Counter"), 0);
  // The second "top" shows that the script object was made anew, unlike invoking the same loaded
  // document twice, which adds just "init".
  EXPECT_EQ(Notes(), (std::vector<std::string>{"top", "init", "top", "init"}));
  // The record ties the script object to the app element it was made for, and after the reload
  // that has to be the new element.
  EXPECT_EQ(GetAppObjectRecord("Counter"), FindChild(document, "app"));
}

}  // namespace
}  // namespace tovrel::testing
