// Saves held back at start-up: invisible to every read of the store while
// they wait, and then written as the saves would have written them.
#include "documents/held_writes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "documents/document_store.h"
#include "documents/store_faults.h"
#include "platform/message_box.h"
#include "tests/documents/scratch_store.h"
#include "tests/documents/tree_outline.h"

namespace tovrel {
namespace {

namespace fs = std::filesystem;
using testing::Entries;
using testing::Outline;
using testing::ReadFile;

class HeldWritesTest : public testing::ScratchStoreTest {
 protected:
  HeldWritesTest() : ScratchStoreTest("held") {}

  // A configuration attribute before `app`, as installed documents have.
  DomNode* Document(const char* name, const char* value) {
    // The root stays in the document list after this returns, which lets a test find it again by
    // name.
    DomNode* root = CreateDocument(name);
    SetAttribute(root, "AppRootDir", value);
    DomNode* app = InsertChild(root, -1, NodeKind::kElement, "app", ValueType::kContainer, 0, nullptr);
    SetAttribute(app, "n", value);
    return root;
  }

  // Serialises the tree as it is now, so a test must call it at the moment whose content it wants
  // to compare.
  static std::string Bytes(const DomNode* root) {
    std::string bytes;
    EXPECT_EQ(SaveDocumentToBytes(root, bytes), 0);
    return bytes;
  }

  // Everything the store answers about names, as one text.
  static std::string StoreView(const std::vector<std::string>& names) {
    // Collects status codes as well as contents, so two views are equal only if failures, sizes
    // and the order of names agree too.
    std::string view;
    std::string list;
    view += "list " + std::to_string(ListDocuments(",", list)) + " " + list + "\n";
    view += "bytes " + std::to_string(StoredDocumentBytes()) + "\n";
    for (const std::string& name : names) {
      DomNode* loaded = nullptr;
      StoreEnd end = StoreEnd::kComplete;
      const int loadStatus = LoadDocument(name, &loaded, &end);
      view += name + " exists " + std::to_string(StoreFileExists(name)) + " load " + std::to_string(loadStatus) +
              (end == StoreEnd::kCutShort ? " cut " : " ") + Outline(loaded) + "\n";
      // Drops the loaded copy at once, so taking the view leaves no extra document behind for the
      // next one.
      if (loaded != nullptr) RemoveDocument(loaded);
      DomNode* configuration = nullptr;
      const int configurationStatus = ReadStoredConfiguration(name, &configuration);
      view += name + " configuration " + std::to_string(configurationStatus) + " " + Outline(configuration) + "\n";
      if (configuration != nullptr) RemoveDocument(configuration);
    }
    return view;
  }
};

TEST_F(HeldWritesTest, HeldSavesLookWrittenToEveryReadOfTheStore) {
  const std::vector<std::string> names = {"Old", "Menu", "Orders", "missing"};
  // Saved before the hold begins, so this is the one file really on disk during it.
  ASSERT_EQ(SaveDocument(Document("Old", "old")), 0);
  DomNode* menu = Document("Menu", "first");
  DomNode* orders = Document("Orders", "o");

  HoldStoreWrites();
  EXPECT_TRUE(StoreWritesHeld());
  ASSERT_EQ(SaveDocument(menu), 0);
  ASSERT_EQ(SaveDocument(orders), 0);
  // A file on disk replaced by a held save reads as the held one.
  DomNode* old = FindDocument("Old");
  SetAttribute(FindChild(old, "app"), "n", "new");
  ASSERT_EQ(SaveDocument(old), 0);
  const std::set<std::string> onDisk = {"Old.dom"};
  EXPECT_EQ(Entries(cache_), onDisk) << "nothing written while held";
  // Taken while two documents exist only in memory and the file of the third is out of date. The
  // same questions after writing must give the same text.
  const std::string whileHeld = StoreView(names);

  ASSERT_EQ(WriteHeldStoreFiles(), 0);
  EXPECT_FALSE(StoreWritesHeld());
  EXPECT_EQ(Entries(cache_), (std::set<std::string>{"Menu.dom", "Old.dom", "Orders.dom"}));
  EXPECT_EQ(StoreView(names), whileHeld);
  // The list names held and written documents together in alphabetical order, not in the order of
  // saving.
  EXPECT_NE(whileHeld.find("list 0 Menu,Old,Orders\n"), std::string::npos) << whileHeld;
  EXPECT_NE(whileHeld.find("A n=new"), std::string::npos) << whileHeld;
  EXPECT_TRUE(platform::RecordedMessages().empty());
}

TEST_F(HeldWritesTest, TheFileGetsTheBytesOfTheLastSaveNotOfTheTreeAtWritingTime) {
  DomNode* menu = Document("Menu", "first");
  HoldStoreWrites();
  ASSERT_EQ(SaveDocument(menu), 0);
  const std::string saved = Bytes(menu);
  // Changes the tree between the save and the writing. The file must not show it, so the save has
  // to keep bytes and not a reference to the tree.
  SetAttribute(FindChild(menu, "app"), "n", "changed after the save");
  ASSERT_EQ(WriteHeldStoreFiles(), 0);
  EXPECT_EQ(ReadFile(cache_ / "Menu.dom"), saved);

  // Two saves while held: one file, the second's bytes.
  HoldStoreWrites();
  // Holding ended with the last write, so it is started again here.
  ASSERT_EQ(SaveDocument(menu), 0);
  SetAttribute(FindChild(menu, "app"), "n", "second");
  ASSERT_EQ(SaveDocument(menu), 0);
  const std::string second = Bytes(menu);
  // The fault position lies far beyond the operations expected, so none of them fails.
  SetStoreFaultAt(1000);  // counts the operations only
  ASSERT_EQ(WriteHeldStoreFiles(), 0);
  // open, write, sync, close, rename, then the folder's sync.
  EXPECT_EQ(StoreOperationCount(), 6);
  EXPECT_EQ(ReadFile(cache_ / "Menu.dom"), second);
  EXPECT_EQ(Entries(cache_), (std::set<std::string>{"Menu.dom"}));
}

TEST_F(HeldWritesTest, FilesAreWrittenInTheOrderOfTheirLastSaveAndAFailureSparesTheOthers) {
  // Saving A, B and A again leaves the order B, A, because a repeated save moves its file to the
  // end. That is why the failing rename hits B.
  DomNode* a = Document("A", "a");
  DomNode* b = Document("B", "b");
  HoldStoreWrites();
  ASSERT_EQ(SaveDocument(a), 0);
  ASSERT_EQ(SaveDocument(b), 0);
  ASSERT_EQ(SaveDocument(a), 0);  // A now comes after B
  // The fifth operation is the first file's rename.
  SetStoreFaultAt(5);
  // One failed file makes the whole call report failure, although the writing goes on with the
  // next.
  EXPECT_EQ(WriteHeldStoreFiles(), 1);
  EXPECT_EQ(StoreFaultedOperation(), StoreOperation::kRename);
  EXPECT_EQ(Entries(cache_), (std::set<std::string>{"A.dom"})) << "B failed, A is still written, nothing is left over";
  EXPECT_EQ(ReadFile(cache_ / "A.dom"), Bytes(a));
}

TEST_F(HeldWritesTest, OtherWritesWaitTheirTurnAndRunAtOnceWhenNothingIsHeld) {
  std::vector<std::string> log;
  const std::string keyPath = (cache_ / "key").string();
  // Makes a write that records whether Menu.dom exists at the moment it runs, which reveals its
  // place in the order.
  auto write = [&log, this](const char* what) {
    return [&log, what, this] {
      log.push_back(std::string(what) + (fs::exists(cache_ / "Menu.dom") ? " after Menu" : " before Menu"));
      return true;
    };
  };
  HoldStoreWrites();
  WriteOrHold(keyPath, write("key"));
  ASSERT_EQ(SaveDocument(Document("Menu", "m")), 0);
  // Uses the same path as the first key write, yet both run, one on each side of the document.
  // Unlike repeated saves of a document, these do not replace each other.
  WriteOrHold(keyPath, write("late"));
  EXPECT_TRUE(log.empty());
  ASSERT_EQ(WriteHeldStoreFiles(), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"key before Menu", "late after Menu"}));

  // The hold is over, so this write runs inside the call and its entry is in the log on return.
  WriteOrHold(keyPath, write("unheld"));
  EXPECT_EQ(log.back(), "unheld after Menu");
  EXPECT_EQ(WriteHeldStoreFiles(), 0) << "nothing held is nothing to do";
  EXPECT_EQ(log.size(), 3u);
}

TEST_F(HeldWritesTest, DeletingAHeldDocumentTakesItsOlderFileWithIt) {
  DomNode* menu = Document("Menu", "m");
  ASSERT_EQ(SaveDocument(menu), 0);
  HoldStoreWrites();
  // Menu now exists twice, as a file and as a held save. Deleting must remove both, or the older
  // file would come back into view or the held one would be written later.
  ASSERT_EQ(SaveDocument(menu), 0);
  ASSERT_EQ(SaveDocument(Document("New", "n")), 0);
  EXPECT_EQ(DeleteDocumentFile("Menu"), 0);
  EXPECT_EQ(DeleteDocumentFile("New"), 0) << "held only, never on disk";
  // The held save is already gone, so there is nothing left to delete and the call fails.
  EXPECT_EQ(DeleteDocumentFile("New"), 1);
  EXPECT_FALSE(StoreFileExists("Menu"));
  EXPECT_FALSE(StoreFileExists("New"));
  ASSERT_EQ(WriteHeldStoreFiles(), 0);
  EXPECT_TRUE(Entries(cache_).empty());
}

TEST_F(HeldWritesTest, HeldFilesBelongToTheFolderTheyWereSavedIn) {
  HoldStoreWrites();
  // Without the folder a save writes nothing, now or later.
  SetCacheDirectory((base_ / "gone").string());
  ASSERT_EQ(SaveDocument(Document("Lost", "l")), 0);
  EXPECT_FALSE(StoreFileExists("Lost"));
  // The trailing slash must not make this a different folder from the one the files are checked
  // in.
  SetCacheDirectory(cache_.string() + "/");
  ASSERT_EQ(SaveDocument(Document("Menu", "m")), 0);
  SetCacheDirectory((base_ / "other").string());
  fs::create_directory(base_ / "other");
  // Reads look only at held files of the current folder, so Menu is out of sight while another
  // folder is set.
  EXPECT_FALSE(StoreFileExists("Menu"));
  std::string names;
  EXPECT_EQ(ListDocuments(",", names), 1);
  // Creating the folder just before the writing shows that the lost save was dropped when it was
  // made, and not merely unable to be written now.
  fs::create_directory(base_ / "gone");
  // The current folder is still the other one, so the file can reach its own folder only if the
  // path was fixed at the save.
  ASSERT_EQ(WriteHeldStoreFiles(), 0);
  EXPECT_EQ(Entries(cache_), (std::set<std::string>{"Menu.dom"}));
  EXPECT_TRUE(Entries(base_ / "other").empty());
  EXPECT_TRUE(Entries(base_ / "gone").empty());
}

}  // namespace
}  // namespace tovrel
