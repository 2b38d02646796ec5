// The Reader owns what a run changes: what one run leaves is gone for the
// next, a run still going is shut down as the reader ends, and state asked
// for while no Reader lives, or a second Reader, stops the program. This
// program makes its Readers itself (no Reader around each test).
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "documents/document_store.h"
#include "documents/dom_tree.h"
#include "forms/frame.h"
#include "platform/message_box.h"
#include "runtime/application.h"
#include "shell/reader.h"
#include "runtime/runtime_state.h"
#include "runtime/settings.h"
#include "runtime/startup.h"
#include "script/script_call.h"
#include "shell/command_line.h"
#include "shell/host_catalog.h"
#include "table/cell_store.h"
#include "tests/scratch_directory.h"

namespace tovrel {
namespace {

constexpr char kNotesApp[] = R"(<app name="Notes" initTasklist="init">
<frame name="fNotes" title="Notes">
<property name="layout"><layout layoutType="GridBag"/></property>
<textfield name="tfNote" text=""><gbc gridX="0" gridY="0"/></textfield>
<table name="tbNotes" rows="2" columns="1"><gbc gridX="0" gridY="1"/></table>
</frame>
<script><![CDATA[
function init() { tfNote.SetText("typed"); tbNotes.SetCellData(1, 0, "cell"); }
]]></script>
</app>)";

class ScratchStore : public ::testing::Test {
 protected:
  ~ScratchStore() override {
    if (!store_.empty()) std::filesystem::remove_all(store_);
  }
  std::string store_ = MakeScratchDirectory("reader");
};

using ReaderTest = ScratchStore;

TEST_F(ReaderTest, WhatOneRunLeavesIsGoneForTheNext) {
  ASSERT_FALSE(store_.empty());
  {
    Reader reader;
    SetCacheDirectory(store_);
    platform::ShowMessage("left behind", "", platform::MessageIcon::kInformation);
    ASSERT_NE(CreateDocument("Left"), nullptr);
    SetCurrentAppName("Left");
    SetCellStoreCeiling(4096);
  }
  Reader next;
  EXPECT_TRUE(platform::RecordedMessages().empty());
  EXPECT_EQ(GetDocumentCount(), 0);
  EXPECT_EQ(FindDocument("Left"), nullptr);
  EXPECT_EQ(GetCurrentAppName(), "");
  EXPECT_EQ(GetCacheDirectory(), "cache");
  EXPECT_NE(GetCellStoreCeiling(), 4096u);
  EXPECT_FALSE(GetRuntimeState().started);
}

// The Reader's end closes the running application as shut-down does: the
// frame's values and the table's cells reach its store file before the
// documents and the engine go.
TEST_F(ReaderTest, ARunStillGoingIsShutDownAndItsApplicationStored) {
  ASSERT_FALSE(store_.empty());
  {
    Reader reader;
    SetCacheDirectory(store_);
    ASSERT_EQ(StartRuntime(HostCatalog()), 0);
    DomNode* document = nullptr;
    ASSERT_EQ(ParseApplication("Notes", kNotesApp, &document), 0);
    ASSERT_EQ(InvokeApplication(document, "Notes"), 0);
    ASSERT_TRUE(GetRuntimeState().started);
  }
  Reader next;
  SetCacheDirectory(store_);
  DomNode* stored = nullptr;
  ASSERT_EQ(LoadDocument("Notes", &stored), 0);
  DomNode* field = FindElementByName(stored, "tfNote");
  ASSERT_NE(field, nullptr);
  std::string text;
  GetAttribute(field, "text", text, 64);
  EXPECT_EQ(text, "typed");
  DomNode* table = FindElementByName(stored, "tbNotes");
  ASSERT_NE(table, nullptr);
  EXPECT_NE(FindAttribute(table, "seq_data"), nullptr) << "the cell was not saved into its table";
}

// The store's folder and the start URL the run takes: the command line over
// the environment over the user's data folder. The test's folder has no
// "cache" folder of an earlier version, which would win over the data folder.
TEST_F(ReaderTest, TheCommandLineWinsOverTheEnvironmentWhichWinsOverTheDataFolder) {
  struct Case {
    const char* name;
    std::optional<std::string> commandLineStore;
    const char* environmentStore;  // TOVREL_CACHE_DIR; null: unset
    std::optional<std::string> commandLineUrl;
    const char* environmentUrl;  // TOVREL_START_URL; null: unset
    std::string store;
    std::string startUrl;
  };
  const std::string data = store_ + "/data";
  const Case cases[] = {
      {"nothing set", std::nullopt, nullptr, std::nullopt, nullptr, data + "/tovrel/cache", ""},
      {"environment", std::nullopt, "/env/store", std::nullopt, "http://env/", "/env/store", "http://env/"},
      {"command line", "/line/store", "/env/store", "http://line/", "http://env/", "/line/store", "http://line/"},
      {"an empty variable is unset", std::nullopt, "", std::nullopt, nullptr, data + "/tovrel/cache", ""},
  };
  const std::filesystem::path workingDirectory = std::filesystem::current_path();
  std::filesystem::current_path(store_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    if (c.environmentStore != nullptr) setenv("TOVREL_CACHE_DIR", c.environmentStore, 1);
    else unsetenv("TOVREL_CACHE_DIR");
    if (c.environmentUrl != nullptr) setenv("TOVREL_START_URL", c.environmentUrl, 1);
    else unsetenv("TOVREL_START_URL");
    CommandLine line;
    line.cacheDirectory = c.commandLineStore;
    line.startUrl = c.commandLineUrl;
    Reader reader;
    reader.TakeSettings(line);
    EXPECT_EQ(GetCacheDirectory(), c.store);
    EXPECT_EQ(GetSettings().cacheDirectory, c.store);
    EXPECT_EQ(GetSettings().startUrl, c.startUrl);
  }
  std::filesystem::current_path(workingDirectory);
  unsetenv("TOVREL_CACHE_DIR");
  unsetenv("TOVREL_START_URL");
}

using ReaderDeathTest = ScratchStore;

TEST_F(ReaderDeathTest, StateAskedForWithoutAReaderStopsTheProgramNamingIt) {
  EXPECT_DEATH(platform::ClearRecordedMessages(), "the platform state was used while no Reader holds it");
  EXPECT_DEATH((void)GetDocumentCount(), "the documents state was used while no Reader holds it");
  EXPECT_DEATH((void)GetRuntimeState(), "the runtime state was used while no Reader holds it");
  {
    Reader reader;
  }
  EXPECT_DEATH((void)GetCellStoreCeiling(), "the table state was used while no Reader holds it");
}

TEST_F(ReaderDeathTest, ASecondReaderWhileOneLivesStopsTheProgram) {
  Reader reader;
  EXPECT_DEATH({ Reader second; }, "a second platform state was made while a Reader holds one");
}

}  // namespace
}  // namespace tovrel
