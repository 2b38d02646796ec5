/*
 * Runs an application on a scratch directory and takes the run down again. StartReader comes
 * first: it fills directory_, points the cache there, installs a window system and only then
 * starts the runtime. RunApp parses and invokes a document under appName_, the name by which Eval,
 * Element and Attribute reach it afterwards. StopReader undoes the start, and the destructor
 * removes the directory last.
 */
#include "tests/runtime/app_fixture.h"

#include <fstream>

#include "documents/document_store.h"
#include "forms/component_table.h"
#include "forms/frame.h"
#include "media/files_directory.h"
#include "platform/message_box.h"
#include "runtime/application.h"
#include "runtime/runtime_state.h"
#include "runtime/startup.h"
#include "script/engine.h"
#include "shell/host_catalog.h"
#include "table/cell_store.h"
#include "tests/scratch_directory.h"
#include "tests/script/recorded_boxes.h"
#include "widgets/toolkit.h"

namespace tovrel::testing {

AppTest::~AppTest() {
  if (!directory_.empty()) std::filesystem::remove_all(directory_);
}

void AppTest::StartReader(const ReaderOptions& options) {
  // Set before the first assertion, so that a start that fails halfway is still cleaned up by
  // StopReader.
  started_ = true;
  directory_ = MakeScratchDirectory("app");
  ASSERT_FALSE(directory_.empty());
  std::filesystem::create_directories(StoreDirectory());
  SetCacheDirectory(StoreDirectory().string());
  if (options.backend == Backend::kQt) {
#if TOVREL_TEST_GUI
    toolkit_ = options.toolkit ? options.toolkit() : StartQtToolkit();
    platform::WindowHandle content = toolkit_->ShowContentWindow();
    ASSERT_NE(content, nullptr);
    SetContentWindow(content);
#else
    FAIL() << "this test program is built without the toolkit";
#endif
  } else if (options.windows != nullptr) {
    platform::SetWindowSystem(options.windows);
  }
  ASSERT_EQ(StartRuntime(HostCatalog()), 0);
  SetDocumentCacheEnabled(options.documentCache);
  // Boxes shown during the start are dropped, so Boxes() begins with the test's own.
  platform::ClearRecordedMessages();
}

void AppTest::StopReader() {
  if (!started_) return;
  started_ = false;
  // The runtime may have failed to start or been shut down by the test already.
  if (GetRuntimeState().started) ShutdownRuntime();
  if (toolkit_) toolkit_->DestroyContentWindow();
  toolkit_.reset();
}

void AppTest::RunApp(std::string_view text, std::string_view mediaRoot) {
  DomNode* document = nullptr;
  ASSERT_EQ(ParseApplication(appName_, std::string(text), &document), 0);
  // Set between parsing and invoking, so that the application finds it from its start.
  if (!mediaRoot.empty()) SetAttribute(document, "MediaRootDir", std::string(mediaRoot).c_str());
  ASSERT_EQ(InvokeApplication(document, appName_), 0);
}

void AppTest::ShowFrame(std::string_view frame) {
  if (toolkit_) {
    Eval(std::string(frame) + ".SetVisible(true)");
    toolkit_->Settle();
  } else {
    SetCurrentFrame(Element(frame));
  }
}

void AppTest::Settle() {
  if (toolkit_) toolkit_->Settle();
}

std::string AppTest::Eval(std::string_view code) const {
  std::string result;
  EXPECT_TRUE(EvaluateText(appName_, code, &result)) << code;
  return result;
}

DomNode* AppTest::Element(std::string_view name) const { return FindElementByName(FindDocument(appName_), name); }

std::string AppTest::Attribute(std::string_view element, std::string_view attribute) const {
  std::string value;
  GetAttribute(Element(element), attribute, value, 1024);
  return value;
}

// The qualified name reaches the free function; a bare Boxes() would call this method again
// without end.
std::vector<std::string> AppTest::Boxes() { return testing::Boxes(); }

std::string AppTest::WriteFile(const std::string& name, std::string_view bytes) const {
  std::filesystem::path path = directory_ / name;
  std::filesystem::create_directories(path.parent_path());
  // The temporary stream closes at the end of the statement, so the bytes are written out before
  // the path is returned.
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}

}  // namespace tovrel::testing
