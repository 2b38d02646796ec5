/*
 * Exercises the document store end to end: trees built in memory are saved as .dom files in a
 * scratch cache directory, then read back and compared as outline strings or raw bytes. The
 * damaged and cut-short cases edit or truncate good files at computed offsets, so they depend on
 * the record layout spelled out in kSmallDocumentBytes. Other cases look at the directory itself:
 * which files may appear, vanish or be refused, and with which permissions. A status alone says
 * little, since a save without a directory returns 0 and a load returning 1 can still hand over a
 * partial tree, so trees and files are checked as well.
 */
#include "documents/document_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "documents/store_faults.h"
#include "documents/xml_reader.h"
#include "platform/message_box.h"
#include "tests/documents/scratch_store.h"
#include "tests/documents/tree_outline.h"

namespace tovrel {
namespace {

namespace fs = std::filesystem;
using testing::Entries;
using testing::Outline;
using testing::ReadFile;

// Replaces the whole file if it exists. The stream is a temporary, so it is flushed and closed at
// the end of the statement and the bytes are there for whatever the test calls next.
void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Lays a word out low byte first, the order the store uses: 240 becomes F0 00 00 00. The braces
// build the string from four separate chars, so zero bytes are kept instead of ending it.
std::string U32(uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

// The base fixture supplies base_, a scratch directory, and cache_, the store's directory inside
// it. Tests that need the store elsewhere call SetCacheDirectory themselves.
class DocumentStoreTest : public testing::ScratchStoreTest {
 protected:
  DocumentStoreTest() : ScratchStoreTest("store") {}

  // Document "d": <app n="v"> with a binary attribute "B!" = 01 FF.
  DomNode* SmallDocument() {
    DomNode* root = CreateDocument("d");
    // Index -1 appends after the existing children. Sibling order matters, because records are
    // written in tree order and the expected bytes and outlines spell that order out.
    DomNode* app = InsertChild(root, -1, NodeKind::kElement, "app", ValueType::kContainer, 0, nullptr);
    SetAttribute(app, "n", "v");
    SetBinaryAttribute(app, "B!", "\x01\xff", 2);
    return root;
  }

  // The text is taken by value because the parser wants a writable buffer; whatever it does to the
  // characters stays in this copy.
  DomNode* ParsedDocument(const char* name, std::string xml) {
    DomNode* root = nullptr;
    EXPECT_EQ(ParseDocument(name, xml.data(), &root, nullptr), 0);
    return root;
  }
};

// Hand-computed: header, then root at 44, app at 66, n at 90, B! at 114.
const std::string kSmallDocumentBytes =
    U32(3) + U32(0) + U32(0) + U32(240) + U32(320) + std::string(24, '\0') +
    U32(0) + U32(0) + U32(2) + U32(2) + U32(0) + std::string("d\0", 2) +
    U32(44) + U32(1) + U32(4) + U32(2) + U32(0) + std::string("app\0", 4) +
    U32(66) + U32(2) + U32(2) + U32(0) + U32(2) + std::string("n\0v\0", 4) +
    U32(66) + U32(2) + U32(3) + U32(1) + U32(2) + std::string("B!\0\x01\xff", 5);

TEST_F(DocumentStoreTest, WritesTheExactBytesOfASmallDocument) {
  // The umask belongs to the whole process, so the old one is put back after the save. With 022 a
  // file created with default permissions would come out as 0644, which the permission check below
  // would catch.
  mode_t mask = umask(022);
  ASSERT_EQ(SaveDocument(SmallDocument()), 0);
  umask(mask);
  EXPECT_EQ(ReadFile(cache_ / "d.dom"), kSmallDocumentBytes);
  EXPECT_EQ(Entries(cache_), (std::set<std::string>{"d.dom"}));
  EXPECT_EQ(fs::status(cache_ / "d.dom").permissions(), fs::perms(0600)) << "the user's alone, whatever the umask";
  std::string bytes;
  // The tree is still registered under its name after the save, and its in-memory form must match
  // the file byte for byte, header included.
  ASSERT_EQ(SaveDocumentToBytes(FindDocument("d"), bytes), 0);
  EXPECT_EQ(bytes, kSmallDocumentBytes);
}

TEST_F(DocumentStoreTest, SaveThenLoadGivesTheSameTree) {
  DomNode* root = ParsedDocument("Orders",
                                 "<app name=\"Orders\" initTasklist=\"Start\">\n"
                                 " <frame name=\"main\" title=\"Orders &amp; more\">\n"
                                 "  <combobox name=\"kind\" selectedItem=\"1\"><item>one</item><item>two</item></combobox>\n"
                                 "  <textfield name=\"qty\" text=\"\"/>\n"
                                 " </frame>\n"
                                 " <script><![CDATA[function Start() { frame.SetVisible(true); }]]></script>\n"
                                 "</app>");
  ASSERT_NE(root, nullptr);
  // All 256 byte values, NUL among them, so the attribute survives only if it is carried by its
  // size and not as a C string.
  std::string byteCode;
  for (int i = 0; i < 256; ++i) byteCode += static_cast<char>(i);
  SetBinaryAttribute(FindChild(root, "app"), "!byte_code", byteCode.data(), static_cast<uint32_t>(byteCode.size()));
  SetAttribute(root, "AppRootDir", "http://127.0.0.1:8080/apps/");
  std::string before = Outline(root);
  ASSERT_EQ(SaveDocument(root), 0);
  std::string firstBytes = ReadFile(cache_ / "Orders.dom");

  DomNode* loaded = nullptr;
  ASSERT_EQ(LoadDocument("Orders", &loaded), 0);
  // Loading does not hand back the live tree of the same name: it builds a second one beside it,
  // which is why the document count below is 2.
  ASSERT_NE(loaded, root);
  EXPECT_EQ(Outline(loaded), before);
  DomNode* code = FindAttribute(FindChild(loaded, "app"), "!byte_code");
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(std::string(code->value(), code->valueSize), byteCode);
  EXPECT_EQ(GetDocumentCount(), 2);

  // Saving what was loaded writes the same bytes again.
  RemoveDocument(root);
  // Parent links are stored as byte offsets of the parent's record, so identical bytes also show
  // that those offsets come out the same for a tree that was itself loaded.
  ASSERT_EQ(SaveDocument(loaded), 0);
  EXPECT_EQ(ReadFile(cache_ / "Orders.dom"), firstBytes);
}

TEST_F(DocumentStoreTest, NamesTooLongForTheStore) {
  DomNode* root = CreateDocument("doc");
  // A stored name takes at most 35 bytes with its NUL, so 34 characters is the longest that fits
  // and 35 is the first that does not.
  DomNode* kept = InsertChild(root, -1, NodeKind::kElement, std::string(34, 'k'), ValueType::kContainer, 0, nullptr);
  DomNode* dropped = InsertChild(root, -1, NodeKind::kElement, std::string(35, 'x'), ValueType::kContainer, 0, nullptr);
  SetAttribute(dropped, "inner", "gone with its parent");
  SetAttribute(root, "after", "1");
  SetAttribute(kept, "a", "1");
  // An overlong name below the root does not fail the save. Its subtree is left out, and the
  // sibling "after", which follows it, is still written.
  ASSERT_EQ(SaveDocument(root), 0);
  DomNode* loaded = nullptr;
  // A 34-character name is written and read back; a longer one is not
  // written, nor is anything below it.
  EXPECT_EQ(LoadDocument("doc", &loaded), 0);
  EXPECT_EQ(Outline(loaded), "D doc(E " + std::string(34, 'k') + "(A a=1), A after=1)");

  DomNode* shorter = CreateDocument("doc2");
  InsertChild(shorter, -1, NodeKind::kElement, std::string(33, 'k'), ValueType::kContainer, 0, nullptr);
  DomNode* gone = InsertChild(shorter, -1, NodeKind::kElement, std::string(35, 'x'), ValueType::kContainer, 0, nullptr);
  SetAttribute(gone, "inner", "gone");
  SetAttribute(shorter, "after", "1");
  ASSERT_EQ(SaveDocument(shorter), 0);
  ASSERT_EQ(LoadDocument("doc2", &loaded), 0);
  EXPECT_EQ(Outline(loaded), "D doc2(E " + std::string(33, 'k') + ", A after=1)");

  // For the root there is nothing left to keep once it is dropped, so here the overlong name fails
  // the save and no file appears.
  EXPECT_EQ(SaveDocument(CreateDocument(std::string(35, 'r'))), 1);
  EXPECT_EQ(Entries(cache_), (std::set<std::string>{"doc.dom", "doc2.dom"}));
}

TEST_F(DocumentStoreTest, DamagedFilesEndTheLoadWithoutReadingPastTheData) {
  const std::string& good = kSmallDocumentBytes;
  // Overwrites one word in a copy of the good bytes. Within a record the words are parent offset
  // at +0, kind at +4, name length at +8, value type at +12 and value size at +16; records start
  // at 44, 66, 90 and 114. So withWord(90 + 8, 0) zeroes the name length of "n".
  auto withWord = [&](size_t offset, uint32_t value) {
    std::string bytes = good;
    bytes.replace(offset, 4, U32(value));
    return bytes;
  };
  constexpr StoreEnd kWhole = StoreEnd::kComplete;
  constexpr StoreEnd kCut = StoreEnd::kCutShort;
  // Two kinds of damage are told apart. Data that runs out inside a record after the root gives
  // status 0 with kCutShort and keeps the records before it, while an impossible word gives status
  // 1. Data that stops exactly between records, as at 114, counts as complete. A name length of 30
  // at 114 would need bytes up to 164 of a 139-byte file, so it is a cut; 36 exceeds the limit of
  // 35 and is refused outright.
  const struct {
    const char* label;
    std::string bytes;
    int status;
    const char* tree;
    StoreEnd end = StoreEnd::kComplete;  // how a load with status 0 ended
  } cases[] = {
      {"intact", good, 0, "D d(E app(A n=v, A B![2]))", kWhole},
      {"header cut short", good.substr(0, 43), 1, "null"},
      {"root record cut short", good.substr(0, 60), 1, "null"},
      {"last value cut short", good.substr(0, good.size() - 1), 0, "D d(E app(A n=v))", kCut},
      {"ends after a record", good.substr(0, 114), 0, "D d(E app(A n=v))", kWhole},
      {"ends inside a record", good.substr(0, 120), 0, "D d(E app(A n=v))", kCut},
      {"value size past the end", withWord(114 + 16, 0xffffffffu), 0, "D d(E app(A n=v))", kCut},
      {"name length past the end", withWord(114 + 8, 30), 0, "D d(E app(A n=v))", kCut},
      {"parent not in the table", withWord(114, 999), 1, "D d(E app(A n=v))"},
      {"an attribute as parent", withWord(114, 90), 0, "D d(E app(A n=v(A B![2])))", kWhole},
      {"root id as parent", withWord(114, 44), 0, "D d(E app(A n=v), A B![2])", kWhole},
      {"oversized name length", withWord(90 + 8, 36), 1, "D d(E app)"},
      {"zero name length", withWord(90 + 8, 0), 1, "D d(E app)"},
      {"root name too long", withWord(44 + 8, 36), 1, "null"},
      {"unknown kind", withWord(90 + 4, 7), 1, "D d(E app)"},
      {"unknown value type", withWord(90 + 12, 3), 1, "D d(E app)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile(cache_ / "d.dom", c.bytes);
    DomNode* loaded = nullptr;
    // Starts as the opposite of the expected end, so a load that returns 0 without setting it
    // fails the check.
    StoreEnd end = c.end == kWhole ? kCut : kWhole;
    EXPECT_EQ(LoadDocument("d", &loaded, &end), c.status);
    EXPECT_EQ(Outline(loaded), c.tree);
    if (c.status == 0) {
      EXPECT_EQ(end, c.end);
    }
    // A load that ends with status 1 may still have produced a tree, so removal depends on the
    // pointer and not on the status.
    if (loaded != nullptr) RemoveDocument(loaded);
    // The same bytes held in memory load the same way.
    end = c.end == kWhole ? kCut : kWhole;
    EXPECT_EQ(LoadDocumentFromBytes(c.bytes, &loaded, &end), c.status);
    EXPECT_EQ(Outline(loaded), c.tree);
    if (c.status == 0) {
      EXPECT_EQ(end, c.end);
    }
    if (loaded != nullptr) RemoveDocument(loaded);
  }
  // Every tree handed over was removed above, so a count other than 0 would mean a failed load
  // left a document registered that the caller was never told about.
  EXPECT_EQ(GetDocumentCount(), 0);
  DomNode* loaded = nullptr;
  EXPECT_EQ(LoadDocument("missing", &loaded), 1);
  EXPECT_EQ(loaded, nullptr);
}

TEST_F(DocumentStoreTest, LargeFilesLoadLikeTheirBytes) {
  // Many records and one value larger than any read at once, so that records
  // cross the reader's window and one outgrows it.
  SetDocumentHeapCeiling(size_t{64} << 20);
  // This tree stays alive while each cut below loads two more copies, one from the file and one
  // from memory, hence the raised ceiling.
  DomNode* root = CreateDocument("big");
  for (int i = 0; i < 6000; ++i) {
    DomNode* e = InsertChild(root, -1, NodeKind::kElement, "e" + std::to_string(i % 7), ValueType::kContainer, 0, nullptr);
    SetAttribute(e, "value", std::to_string(i).c_str());
  }
  std::string large(300 * 1024, 'L');
  // A NUL inside the value shows that its length comes from the record, even when the value is
  // larger than the read window.
  large[12345] = '\0';
  SetBinaryAttribute(root, "!byte_code", large.data(), static_cast<uint32_t>(large.size()));
  SetAttribute(root, "after", "end");
  std::string bytes;
  ASSERT_EQ(SaveDocumentToBytes(root, bytes), 0);
  const std::string whole = Outline(root);

  // The records before the large value take about 323,000 bytes, so the cuts at 120 and 250 KiB
  // fall among the small elements, while the one 200 KiB from the end falls inside the large
  // value. The cuts by 1 and 10 bytes hit the 30-byte record of "after", and 44 + 30 ends in the
  // first element, since the root's record stops at 68.
  for (size_t cut : {bytes.size(), bytes.size() - 1, bytes.size() - 10, bytes.size() - 200 * 1024, size_t{120 * 1024},
                     size_t{120 * 1024 + 7}, size_t{250 * 1024}, size_t{44 + 30}}) {
    SCOPED_TRACE(cut);
    std::string prefix = bytes.substr(0, cut);
    WriteFile(cache_ / "big.dom", prefix);
    DomNode* fromFile = nullptr;
    DomNode* fromBytes = nullptr;
    int fileStatus = LoadDocument("big", &fromFile);
    // The loader that reads through a window must agree with the one that sees all the bytes at
    // once, in status and in tree, wherever the data stops.
    EXPECT_EQ(fileStatus, LoadDocumentFromBytes(prefix, &fromBytes));
    EXPECT_EQ(fileStatus, 0);  // every cut is a record cut short
    EXPECT_EQ(Outline(fromFile), Outline(fromBytes));
    if (cut == bytes.size()) {
      EXPECT_EQ(Outline(fromFile), whole);
      DomNode* code = FindAttribute(fromFile, "!byte_code");
      ASSERT_NE(code, nullptr);
      EXPECT_EQ(std::string(code->value(), code->valueSize), large);
    }
    RemoveDocument(fromFile);
    RemoveDocument(fromBytes);
  }
}

TEST_F(DocumentStoreTest, TreesDeeperThanTheParentTableEndTheLoad) {
  // The root and 99 nested elements make 100 levels, the deepest tree that loads with status 0.
  // One more element is the first to go over.
  for (int depth : {99, 100}) {
    SCOPED_TRACE(depth);
    DomNode* root = CreateDocument("deep");
    DomNode* node = root;
    for (int i = 0; i < depth; ++i) node = InsertChild(node, -1, NodeKind::kElement, "e", ValueType::kContainer, 0, nullptr);
    ASSERT_EQ(SaveDocument(root), 0);
    DomNode* loaded = nullptr;
    EXPECT_EQ(LoadDocument("deep", &loaded), depth < 100 ? 0 : 1);
    int levels = 0;
    for (DomNode* n = loaded->firstChild; n != nullptr; n = n->firstChild) ++levels;
    // At depth 100 the last element is still attached to the tree before the load gives up, so all
    // 100 levels are there although the status is 1.
    EXPECT_EQ(levels, depth < 100 ? depth : 100);
    RemoveDocument(root);
    RemoveDocument(loaded);
  }
}

TEST_F(DocumentStoreTest, LoadFailsCleanlyWhenTheHeapIsFull) {
  ASSERT_EQ(SaveDocument(SmallDocument()), 0);
  // Starting again from an empty heap makes the ceiling below count only what this load allocates,
  // not the tree that was just saved.
  CloseDocumentHeap();
  // Each node costs 40 bytes plus its name with the NUL: 42 for "d" and 44 for "app", 86 in all.
  // The next allocation, for attribute "n", is the one that fails.
  SetDocumentHeapCeiling(40 + 2 + 40 + 4);  // the root and "app", no attributes
  DomNode* loaded = nullptr;
  EXPECT_EQ(LoadDocument("d", &loaded), 1);
  EXPECT_EQ(Outline(loaded), "D d(E app)");
  ASSERT_FALSE(platform::RecordedMessages().empty());
  EXPECT_EQ(platform::RecordedMessages().back().text, "Out of memory");
}

TEST_F(DocumentStoreTest, AFailingStepNeverDamagesTheStoredFile) {
  // Larger than one write chunk, so that a save makes several writes.
  DomNode* oldDocument = SmallDocument();
  ASSERT_EQ(SaveDocument(oldDocument), 0);
  const std::string oldBytes = ReadFile(cache_ / "d.dom");
  DomNode* app = FindChild(oldDocument, "app");
  std::string big(150 * 1024, 'b');
  SetBinaryAttribute(app, "big", big.data(), static_cast<uint32_t>(big.size()));
  ASSERT_EQ(SaveDocument(oldDocument), 0);
  const std::string newBytes = ReadFile(cache_ / "d.dom");
  // If the two versions were equal, the checks in the loop could not tell which of them is in
  // place.
  ASSERT_NE(newBytes, oldBytes);

  std::set<StoreOperation> seen;
  int writeFaults = 0;
  // Fails the first store operation of a save, then the second, and so on. The loop ends at the
  // first k beyond the number of operations a save makes, where no fault fires and the save must
  // succeed.
  for (int k = 1;; ++k) {
    SCOPED_TRACE(k);
    // Every round starts from the old file, because a fault in the directory flush leaves the new
    // one behind.
    WriteFile(cache_ / "d.dom", oldBytes);
    SetStoreFaultAt(k);
    int status = SaveDocument(oldDocument);
    StoreOperation faulted = StoreFaultedOperation();
    SetStoreFaultAt(0);
    if (faulted == StoreOperation::kNone) {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(ReadFile(cache_ / "d.dom"), newBytes);
      break;
    }
    seen.insert(faulted);
    if (faulted == StoreOperation::kWrite) ++writeFaults;
    // Only a failed directory flush comes after the new file is in place.
    EXPECT_EQ(ReadFile(cache_ / "d.dom"), faulted == StoreOperation::kSyncDirectory ? newBytes : oldBytes);
    // A temporary that cannot be opened is reported as 0, as when the directory is missing:
    // nothing is written and the old file stays.
    EXPECT_EQ(status, faulted == StoreOperation::kOpen ? 0 : 1);
    EXPECT_EQ(Entries(cache_), (std::set<std::string>{"d.dom"}));  // no temporary left
  }
  EXPECT_EQ(seen, (std::set<StoreOperation>{StoreOperation::kOpen, StoreOperation::kWrite, StoreOperation::kSync,
                                             StoreOperation::kClose, StoreOperation::kRename,
                                             StoreOperation::kSyncDirectory}));
  // One of these rounds per write. Fewer than three would mean the 150 KiB value no longer spans
  // several writes, and faults in the middle of a file would go untested.
  EXPECT_GE(writeFaults, 3);
}

// A temporary is recognised by a nonempty name, ".dom.", an optional "saving-" and exactly six
// letters or digits at the end. Each row marked false breaks one part of that pattern or is an
// ordinary file.
TEST_F(DocumentStoreTest, StaleTemporariesOfOurSavesAreRemovedAndNothingElse) {
  ASSERT_EQ(SaveDocument(SmallDocument()), 0);
  const std::string stored = ReadFile(cache_ / "d.dom");
  const struct {
    const char* file;
    bool removed;
  } cases[] = {
      {"d.dom.saving-Ab12Cd", true},    // a save stopped before its rename
      {"Orders.dom.saving-000000", true},
      {"d.dom.Xy9zQ1", true},           // the name earlier saves gave their temporaries
      {"d.dom", false},                 // the stored documents themselves
      {"d.dom.saving-Ab12C", false},    // not our random part
      {"d.dom.saving-Ab12Cd.dom", false},
      {"d.dom.saving-Ab-2Cd", false},
      {"notes.txt.saving-Ab12Cd", false},  // not a store file's temporary
      {".dom.saving-Ab12Cd", false},
      {"d.domXsaving-Ab12Cd", false},
      {"user.backup", false},
  };
  for (const auto& c : cases) {
    // "d.dom" already exists from the save above and must keep its real contents, which are
    // compared at the end.
    if (!fs::exists(cache_ / c.file)) WriteFile(cache_ / c.file, std::string(1000, 'x'));
  }
  // A save that is still running holds its temporary locked.
  const fs::path running = cache_ / "e.dom.saving-Run123";
  WriteFile(running, "partial");
  int held = open(running.c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  // An flock belongs to the open file description, so this descriptor blocks a lock taken through
  // another open of the same file even within one process. That lets the test stand in for a
  // second, running program.
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  fs::create_directory(cache_ / "dir.dom.saving-Dir123");

  // Three rows are marked removed. The locked file and the directory also have matching names but
  // are neither deleted nor counted.
  EXPECT_EQ(RemoveStaleTemporaries(), 3);
  for (const auto& c : cases) EXPECT_EQ(fs::exists(cache_ / c.file), !c.removed) << c.file;
  EXPECT_TRUE(fs::exists(running));
  EXPECT_TRUE(fs::is_directory(cache_ / "dir.dom.saving-Dir123"));
  EXPECT_EQ(ReadFile(cache_ / "d.dom"), stored);
  close(held);
  EXPECT_EQ(RemoveStaleTemporaries(), 1);  // its writer is gone now
  EXPECT_FALSE(fs::exists(running));

  // No directory: nothing to do, and none is made.
  SetCacheDirectory((base_ / "absent").string());
  EXPECT_EQ(RemoveStaleTemporaries(), 0);
  EXPECT_FALSE(fs::exists(base_ / "absent"));
}

TEST_F(DocumentStoreTest, NamesThatCouldLeaveTheDirectoryAreRefused) {
  // Real, loadable documents lie at two of the refused paths, so a load that followed such a name
  // would succeed and the expected status 1 can only come from the refusal.
  WriteFile(base_ / "victim.dom", kSmallDocumentBytes);
  fs::create_directory(cache_ / "sub");
  WriteFile(cache_ / "sub" / "x.dom", kSmallDocumentBytes);
  const std::set<std::string> before = Entries(cache_);
  // The explicit length 3 keeps the NUL inside the last name; built from the plain literal it
  // would be just "a", a name the store accepts.
  for (std::string name : {std::string(""), std::string("../victim"), std::string("sub/x"),
                           std::string("..\\victim"), std::string("a\0b", 3)}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(IsStorableName(name));
    DomNode* root = CreateDocument(name);
    EXPECT_EQ(SaveDocument(root), 1);
    DomNode* loaded = nullptr;
    EXPECT_EQ(LoadDocument(name, &loaded), 1);
    EXPECT_EQ(loaded, nullptr);
    EXPECT_EQ(ReadStoredConfiguration(name, &loaded), 1);
    EXPECT_EQ(DeleteDocumentFile(name), 1);
    RemoveDocument(root);
  }
  EXPECT_EQ(Entries(cache_), before);
  EXPECT_EQ(ReadFile(base_ / "victim.dom"), kSmallDocumentBytes);
  EXPECT_EQ(Entries(base_), (std::set<std::string>{"cache", "victim.dom"}));
  EXPECT_TRUE(IsStorableName("Orders v2.1"));
}

TEST_F(DocumentStoreTest, SavingWithoutTheDirectoryWritesNothing) {
  fs::remove_all(cache_);
  // A missing directory counts as nothing to do, not as an error: status 0, no message, and the
  // save does not create it.
  EXPECT_EQ(SaveDocument(SmallDocument()), 0);
  EXPECT_FALSE(fs::exists(cache_));
  std::string names = "stale";
  // Status 1 here means that no document was found. The old contents of names are cleared all the
  // same, so a caller never sees a stale list.
  EXPECT_EQ(ListDocuments(",", names), 1);  // creates the directory, finds nothing
  EXPECT_TRUE(fs::is_directory(cache_));
  EXPECT_EQ(names, "");
  EXPECT_TRUE(platform::RecordedMessages().empty());
}

TEST_F(DocumentStoreTest, ListsEveryStoredName) {
  for (const char* name : {"beta", "Alpha", "gamma"}) ASSERT_EQ(SaveDocument(CreateDocument(name)), 0);
  WriteFile(cache_ / "notes.txt", "x");
  WriteFile(cache_ / ".dom", "x");
  WriteFile(cache_ / "half.dom.Ab12Cd", "x");  // what a broken-off save would leave
  fs::create_directory(cache_ / "folder.dom");
  std::string names;
  ASSERT_EQ(ListDocuments(",", names), 0);
  // The names come back sorted, not in the order they were saved. A bare ".dom" has no name in
  // front of it, and "folder.dom" is a directory, so neither is listed.
  EXPECT_EQ(names, "Alpha,beta,gamma");

  // Far more than the 512 bytes a script reads at once: nothing is cut.
  std::string expected = "Alpha, beta, gamma";
  for (int i = 0; i < 40; ++i) {
    // One letter, three digits and 30 more letters give 34 characters, the longest name that can
    // be stored. Forty of them with separators add 1440 bytes to the 18 already expected.
    std::string name = "z" + std::to_string(100 + i) + std::string(30, 'n');
    ASSERT_EQ(SaveDocument(CreateDocument(name)), 0);
    expected += ", " + name;
  }
  ASSERT_EQ(ListDocuments(", ", names), 0);
  EXPECT_GT(names.size(), 512u);
  EXPECT_EQ(names, expected);
}

// Uses lstat, so a symbolic link reports its own mode and not its target's. When the path cannot
// be read it returns 01000, which matches no mode the tests expect, so a missing file fails the
// comparison.
unsigned ModeOf(const fs::path& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 01000;
}

TEST_F(DocumentStoreTest, TheStoreIsTheUsersAlone) {
  // A permissive umask, as on many desktops, must not open the store to others.
  const mode_t mask = umask(002);
  fs::remove_all(cache_);
  // Two missing levels and a trailing slash: the parent has to be created as well, and the slash
  // must not upset the paths built from the setting.
  SetCacheDirectory((cache_ / "nested" / "store").string() + "/");
  ASSERT_TRUE(EnsureCacheDirectory());
  EXPECT_EQ(ModeOf(cache_ / "nested" / "store"), 0700u);
  ASSERT_EQ(SaveDocument(SmallDocument()), 0);
  EXPECT_EQ(ModeOf(cache_ / "nested" / "store" / "d.dom"), 0600u);
  umask(mask);
}

TEST_F(DocumentStoreTest, StoresOfEarlierVersionsAreClosedToOthers) {
  // What earlier versions left: a folder and files everyone reads.
  ASSERT_EQ(SaveDocument(SmallDocument()), 0);
  WriteFile(cache_ / "tovrel.log", "log");
  WriteFile(base_ / "outside.txt", "not the store's");
  WriteFile(cache_ / "notes.txt", "the user's own, in a folder the store shares");
  WriteFile(cache_ / "half.dom.saving-Ab12Cd", "what a stopped save left");
  chmod((cache_ / "notes.txt").c_str(), 0644);
  chmod((cache_ / "half.dom.saving-Ab12Cd").c_str(), 0644);
  chmod(cache_.c_str(), 0755);
  chmod((cache_ / "d.dom").c_str(), 0644);
  chmod((cache_ / "tovrel.log").c_str(), 0666);
  chmod((base_ / "outside.txt").c_str(), 0644);
  // The link carries a store file's name but points outside the directory. Since chmod follows
  // links, treating it like the other .dom files would change outside.txt.
  fs::create_symlink(base_ / "outside.txt", cache_ / "link.dom");
  fs::create_directory(cache_ / "folder");
  chmod((cache_ / "folder").c_str(), 0755);

  // Names further files in the directory that belong to the store although they do not end in
  // ".dom".
  const std::string_view others[] = {"tovrel.log"};
  // The four changes are the directory itself, d.dom, tovrel.log and the leftover temporary.
  EXPECT_EQ(RestrictStoreModes(others), 4);
  EXPECT_EQ(ModeOf(cache_), 0700u);
  EXPECT_EQ(ModeOf(cache_ / "d.dom"), 0600u);
  EXPECT_EQ(ModeOf(cache_ / "tovrel.log"), 0600u);
  EXPECT_EQ(ModeOf(cache_ / "half.dom.saving-Ab12Cd"), 0600u);
  // A link and what it names, folders inside and files not the store's are left alone.
  EXPECT_EQ(ModeOf(base_ / "outside.txt"), 0644u);
  EXPECT_EQ(ModeOf(cache_ / "folder"), 0755u);
  EXPECT_EQ(ModeOf(cache_ / "notes.txt"), 0644u);
  EXPECT_EQ(RestrictStoreModes(others), 0) << "a second start finds nothing to change";
  DomNode* root = nullptr;
  EXPECT_EQ(LoadDocument("d", &root), 0) << "the files still load";
}

TEST_F(DocumentStoreTest, CacheDirectoryThatCannotBeMade) {
  WriteFile(base_ / "plain", "a file, not a directory");
  // A plain file stands where a parent directory is needed, so creation fails for any user, even
  // one whom permissions would not stop.
  SetCacheDirectory((base_ / "plain" / "cache").string());
  EXPECT_FALSE(EnsureCacheDirectory());
  std::string names;
  EXPECT_EQ(ListDocuments(",", names), 1);
  // One message from EnsureCacheDirectory and one from ListDocuments, which tries to create the
  // directory again.
  ASSERT_EQ(platform::RecordedMessages().size(), 2u);
  // The directory and the system's reason follow the message.
  EXPECT_EQ(platform::FormatMessageRecord(platform::RecordedMessages()[0]),
            "Error #5895: Could not create cache directory.\n" + (base_ / "plain" / "cache").string() +
                ": Not a directory");
}

TEST_F(DocumentStoreTest, DeleteDocumentFile) {
  ASSERT_EQ(SaveDocument(SmallDocument()), 0);
  EXPECT_EQ(DeleteDocumentFile("d"), 0);
  EXPECT_FALSE(fs::exists(cache_ / "d.dom"));
  // Deleting a document that has no file is reported as a failure, unlike saving into a missing
  // directory.
  EXPECT_EQ(DeleteDocumentFile("d"), 1);
}

TEST_F(DocumentStoreTest, ReadStoredConfigurationTakesOnlyTheRootAttributes) {
  DomNode* root = ParsedDocument("Orders", "<app name=\"Orders\"><frame name=\"f\"/></app>");
  InsertChild(root, 0, NodeKind::kAttribute, "appname", ValueType::kText, 7, "Orders");
  InsertChild(root, 1, NodeKind::kAttribute, "AppRootDir", ValueType::kText, 8, "http://");
  InsertChild(root, 2, NodeKind::kAttribute, "Empty", ValueType::kText, 0, nullptr);
  SetAttribute(root, "afterApp", "not read");
  ASSERT_EQ(SaveDocument(root), 0);
  RemoveDocument(root);

  DomNode* config = nullptr;
  EXPECT_EQ(ReadStoredConfiguration("Orders", &config), 0);
  // Reading stops at the first child that is not an attribute, so "afterApp" is never reached.
  // "Empty" is passed over because it has no value.
  EXPECT_EQ(Outline(config), "D Orders(A appname=Orders, A AppRootDir=http://)");
  RemoveDocument(config);

  // Cut inside the second attribute: the first is kept and the status is 1.
  std::string bytes = ReadFile(cache_ / "Orders.dom");
  // The header takes 44 bytes, the root's record 27 (20 for its words, 7 for "Orders") and the
  // first attribute 20 + 8 + 7. Ten more bytes end inside the words of the second. LoadDocument
  // would report such a cut as status 0, but here it is 1.
  WriteFile(cache_ / "Orders.dom", bytes.substr(0, 44 + 27 + 20 + 8 + 7 + 10));
  EXPECT_EQ(ReadStoredConfiguration("Orders", &config), 1);
  EXPECT_EQ(Outline(config), "D Orders(A appname=Orders)");
}

}  // namespace
}  // namespace tovrel
