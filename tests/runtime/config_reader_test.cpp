/*
 * Checks how configuration text becomes an installed application document, in two layers.
 * ReadConfigText and TrimValue work on text alone and are run through tables of cases;
 * LoadAppConfig joins them, turning the pairs into attributes of a document and a file in the
 * store. The reader keeps trailing spaces and quotes and installing trims them, so the two layers
 * expect different values for similar lines. The installing tests share the document list, the
 * recorded messages and the store directory. Closing and reopening the document heap stands for a
 * new run: the loaded documents go and the files stay.
 */
#include "runtime/config_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "documents/document_store.h"
#include "documents/dom_tree.h"
#include "platform/message_box.h"
#include "tests/script/recorded_boxes.h"
#include "tests/scratch_directory.h"

namespace tovrel {
namespace {

using testing::ErrorNumbers;

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Standard pairs bring the comparison and printing that EXPECT_EQ needs, and a vector keeps order
// and repeated keys visible, which a map would lose.
Pairs PairsOf(const ConfigText& config) {
  Pairs pairs;
  for (const ConfigPair& pair : config.pairs) pairs.emplace_back(pair.key, pair.value);
  return pairs;
}

struct ReadCase {
  const char* what;
  std::string text;
  Pairs pairs;
  // No value means that no appname with a value was read, which is different from an empty name.
  std::optional<std::string> appName;
};

TEST(ConfigReaderTest, ReadsPairsWithTheFiveStates) {
  // In "k=ab\tcd\nx=y" the tab ends the value "ab", then "cd" is read as a key, meets the line end
  // without a = and is dropped, and x=y follows as usual. The text with a NUL passes its length, 3
  // + 1 + 9 = 13, because the string would otherwise end at the NUL before the reader saw it.
  const ReadCase cases[] = {
      {"plain lines", "appname=Orders\nAppRootDir=http://h/apps\n",
       {{"appname", "Orders"}, {"AppRootDir", "http://h/apps"}}, "Orders"},
      {"CR LF lines and no final line end", "a=1\r\nappname=X",
       {{"a", "1"}, {"appname", "X"}}, "X"},
      {"spaces after = skipped, trailing spaces kept", "appname=   Orders  \n",
       {{"appname", "Orders  "}}, "Orders  "},
      {"spaces before = stay in the key", "appname =Orders\n", {{"appname ", "Orders"}}, std::nullopt},
      {"key letters compared ignoring case", "APPNAME=Big\n", {{"APPNAME", "Big"}}, "Big"},
      {"comment line ignored", "# appname=Hidden\nappname=Shown\n", {{"appname", "Shown"}}, "Shown"},
      {"line without = ignored", "just words\nk=v\n", {{"k", "v"}}, std::nullopt},
      {"leading spaces and punctuation before a key skipped", "  -=k=v\n", {{"k", "v"}}, std::nullopt},
      {"a tab ends the value; the rest has no =", "k=ab\tcd\nx=y", {{"k", "ab"}, {"x", "y"}}, std::nullopt},
      {"a tab right after = starts the value", "k=\tv\n", {{"k", "\tv"}}, std::nullopt},
      {"the last appname wins", "appname=A\nappname=B\n", {{"appname", "A"}, {"appname", "B"}}, "B"},
      {"a line ending right after = has no value and keeps the next line apart", "k=\nappname=A\n",
       {{"appname", "A"}}, "A"},
      {"text ends at its first NUL", std::string("k=v\0appname=A", 13), {{"k", "v"}}, std::nullopt},
      {"key in progress at the end dropped", "k=v\ndangling", {{"k", "v"}}, std::nullopt},
      {"= inside a value is part of it", "q=a=b\n", {{"q", "a=b"}}, std::nullopt},
      {"empty text", "", {}, std::nullopt},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    ConfigText config = ReadConfigText(c.text);
    EXPECT_EQ(PairsOf(config), c.pairs);
    EXPECT_EQ(config.appName, c.appName);
  }
}

TEST(ConfigReaderTest, RecordsAtMostTheTableOfPairs) {
  std::string text;
  for (size_t i = 0; i < kMaxConfigPairs + 5; ++i) text += "k" + std::to_string(i) + "=v\n";
  // This line comes after the table is full, so it is not recorded, and the name is lost with it.
  // An appname has to stand among the first kMaxConfigPairs pairs to count.
  text += "appname=Late\n";
  ConfigText config = ReadConfigText(text);
  ASSERT_EQ(config.pairs.size(), kMaxConfigPairs);
  // Keys are numbered from 0, so the last one kept has the number kMaxConfigPairs - 1. The pairs
  // past the limit are dropped and do not push out earlier ones.
  EXPECT_EQ(config.pairs.back().key, "k" + std::to_string(kMaxConfigPairs - 1));
  EXPECT_FALSE(config.appName.has_value());
}

TEST(ConfigReaderTest, TrimValue) {
  // Blanks go first and then one enclosing pair of quotes, so a quoted q with blanks around it
  // gives q. A single quote has no partner and stays. Two quotes give an empty value, while blank
  // text gives no value at all, and callers can tell these apart.
  const std::pair<const char*, std::optional<std::string_view>> cases[] = {
      {"  a b\t", "a b"},       {"\"quoted\"", "quoted"}, {" \t\"q\" ", "q"},
      {"\"", "\""},             {"\"\"", ""},             {"\"open", "\"open"},
      {"", std::nullopt},       {" \t ", std::nullopt},   {"x", "x"},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(TrimValue(text), expected);
  }
}

// Installing works on the document list and the store directory of a test.
class LoadAppConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = MakeScratchDirectory("config");
    ASSERT_FALSE(directory_.empty());
    SetCacheDirectory(directory_.string());
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  std::vector<std::string> StoreFiles() const {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(directory_)) {
      files.push_back(entry.path().filename().string());
    }
    return files;
  }
  // Lists the attributes in sibling order, so comparing the result checks their order too. The
  // checks inside are EXPECT because ASSERT cannot be used in a function that returns a value.
  static std::vector<std::pair<std::string, std::string>> AttributesOf(const DomNode* root) {
    std::vector<std::pair<std::string, std::string>> attributes;
    for (const DomNode* child = GetFirstChild(root); child; child = GetNextSibling(child)) {
      EXPECT_EQ(child->kind, NodeKind::kAttribute);
      EXPECT_EQ(child->valueType, ValueType::kText);
      attributes.emplace_back(std::string(child->nameView()), std::string(child->textView()));
    }
    return attributes;
  }

  std::filesystem::path directory_;
};

TEST_F(LoadAppConfigTest, InstallsTrimmedAttributesInTextOrderAndStoresThem) {
  const char* text =
      "# sample\n"
      "appname=Orders  \n"
      "AppRootDir = \"http://127.0.0.1/apps\"\n"
      "Empty=   \n"
      "Title=\"Order entry\"\n"
      "BoldLabels=TRUE\n";
  std::string name;
  ASSERT_EQ(LoadAppConfig(text, name, kScriptConfigNameCapacity), 0);
  // The name is handed back as read, with its two trailing spaces, and the document has to be
  // looked up with exactly this text.
  EXPECT_EQ(name, "Orders  ");
  EXPECT_TRUE(platform::RecordedMessages().empty());

  // The document keeps the name as read; the attribute holds it trimmed.
  DomNode* root = FindDocument("Orders  ");
  ASSERT_NE(root, nullptr);
  // The line for AppRootDir has a space before the = and quotes round the value, and both are gone
  // here. Empty is missing because its value trims to nothing, and such a pair makes no attribute.
  const Pairs expected = {{"appname", "Orders"},
                          {"AppRootDir", "http://127.0.0.1/apps"},
                          {"Title", "Order entry"},
                          {"BoldLabels", "TRUE"}};
  EXPECT_EQ(AttributesOf(root), expected);
  // The attribute was written as BoldLabels with the value TRUE, so neither the case of the name
  // nor that of the value matters.
  EXPECT_TRUE(GetBoolAttribute(root, "boldlabels"));

  // The store file holds the same configuration.
  CloseDocumentHeap();
  OpenDocumentHeap();
  DomNode* stored = nullptr;
  ASSERT_EQ(LoadDocument("Orders  ", &stored), 0);
  EXPECT_EQ(AttributesOf(stored), expected);
}

TEST_F(LoadAppConfigTest, SecondInstallOfALoadedNameFailsAndKeepsTheFirst) {
  std::string name;
  ASSERT_EQ(LoadAppConfig("appname=Orders\nA=1\n", name, kScriptConfigNameCapacity), 0);
  EXPECT_NE(LoadAppConfig("appname=Orders\nA=2\n", name, kScriptConfigNameCapacity), 0);
  // A failed install empties the name, even though the last call had left "Orders" in it.
  EXPECT_EQ(name, "");
  // The refusal of the name is reported first and the failure of the whole configuration second.
  EXPECT_EQ(ErrorNumbers(), (std::vector<int>{5349, 5303}));
  EXPECT_EQ(GetDocumentCount(), 1);
  std::string value;
  EXPECT_EQ(GetAttribute(FindDocument("Orders"), "A", value, 8), 0);
  EXPECT_EQ(value, "1");
}

// The victim is in the store but not loaded (a new run): a configuration of
// the same name would move its root and lose its saved values.
TEST_F(LoadAppConfigTest, NameInTheStoreCountsAsInstalledAndItsFileStaysAsItWas) {
  std::string name;
  ASSERT_EQ(LoadAppConfig("appname=Victim\nAppRootDir=http://127.0.0.1/victim\n", name, kScriptConfigNameCapacity),
            0);
  CloseDocumentHeap();
  OpenDocumentHeap();
  // Leaves just the messages of the second install to be compared.
  platform::ClearRecordedMessages();

  EXPECT_NE(LoadAppConfig("appname=Victim\nAppRootDir=/tmp/attacker\n", name, kScriptConfigNameCapacity), 0);
  EXPECT_EQ(name, "");
  EXPECT_EQ(ErrorNumbers(), (std::vector<int>{5349, 5303}));
  // The refused install leaves no half-made document in the list, so the LoadDocument that follows
  // reads the file.
  EXPECT_EQ(GetDocumentCount(), 0);
  DomNode* stored = nullptr;
  ASSERT_EQ(LoadDocument("Victim", &stored), 0);
  EXPECT_EQ(AttributesOf(stored), (Pairs{{"appname", "Victim"}, {"AppRootDir", "http://127.0.0.1/victim"}}));

  // A configuration the user opens from the command line keeps the file aside.
  CloseDocumentHeap();
  OpenDocumentHeap();
  // With kKeptAside the same name is accepted although it is in the store. The new values live in
  // memory alone: after the heap is reopened, the file still gives the first configuration.
  EXPECT_EQ(LoadAppConfig("appname=Victim\nAppRootDir=/tmp/other\n", name, kLocationConfigNameCapacity,
                          StoredName::kKeptAside),
            0);
  EXPECT_EQ(name, "Victim");
  CloseDocumentHeap();
  OpenDocumentHeap();
  ASSERT_EQ(LoadDocument("Victim", &stored), 0);
  EXPECT_EQ(AttributesOf(stored), (Pairs{{"appname", "Victim"}, {"AppRootDir", "http://127.0.0.1/victim"}}));
}

TEST_F(LoadAppConfigTest, InvalidConfigurationsInstallAndWriteNothing) {
  const std::pair<const char*, const char*> cases[] = {
      {"no appname", "AppRootDir=http://h/\n"},
      {"appname only in a comment", "#appname=Orders\n"},
      {"appname with space before =", "appname =Orders\n"},
      {"appname without value", "appname=\n"},
      {"name with a slash", "appname=../Orders\n"},
      {"name with a backslash", "appname=a\\b\n"},
  };
  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    platform::ClearRecordedMessages();
    // A value from before the call shows that a failure clears the name instead of leaving it
    // alone.
    std::string name = "stale";
    EXPECT_NE(LoadAppConfig(text, name, kScriptConfigNameCapacity), 0);
    EXPECT_EQ(name, "");
    // One message is expected, without the 5349 that a name already in use brings. "appname=" ends
    // up here too, since the reader records no pair for a key without a value.
    EXPECT_EQ(ErrorNumbers(), (std::vector<int>{5303}));
    EXPECT_EQ(GetDocumentCount(), 0);
    EXPECT_TRUE(StoreFiles().empty());
  }
}

TEST_F(LoadAppConfigTest, NameHandedBackIsCutToTheCallersBuffer) {
  const std::string longName(40, 'n');
  std::string name;
  ASSERT_EQ(LoadAppConfig("appname=" + longName + "\n", name, kScriptConfigNameCapacity), 0);
  // The capacity counts a terminator, so one character fewer than it fits. A longer name is cut
  // without an error, and the result is still 0.
  EXPECT_EQ(name, longName.substr(0, kScriptConfigNameCapacity - 1));
  std::string wide;
  CloseDocumentHeap();
  OpenDocumentHeap();
  ASSERT_EQ(LoadAppConfig("appname=" + longName + "\n", wide, kInstallConfigNameCapacity), 0);
  EXPECT_EQ(wide, longName);
}

TEST_F(LoadAppConfigTest, WithoutStoreDirectoryInstallsInMemoryOnly) {
  // The directory goes after SetUp has set it as the store. Installing still returns 0 and does
  // not create it again, so a store that cannot be written is no failure for the caller.
  std::filesystem::remove_all(directory_);
  std::string name;
  ASSERT_EQ(LoadAppConfig("appname=Orders\n", name, kScriptConfigNameCapacity), 0);
  EXPECT_NE(FindDocument("Orders"), nullptr);
  EXPECT_FALSE(std::filesystem::exists(directory_));
}

}  // namespace
}  // namespace tovrel
