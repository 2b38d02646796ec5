/*
 * Checks how the items of a frame's "Options" menu become numbered entries, how they join the
 * popup menu, and how an id leads back to its item. The fixture parses one sample document with
 * three frames, and most tests feed a frame to BuildAppMenus and read the entries back. The menu
 * entries and the next id are state shared by the whole process, so the order of build and remove
 * calls decides which ids come out.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "documents/dom_tree.h"
#include "documents/xml_reader.h"
#include "shell/app_menus.h"

namespace tovrel {
namespace {

// Two frames with "Options" menus, and menus that contribute nothing.
constexpr const char* kMenus = R"(<app name="M">
<frame name="f1">
  <menubar>
    <menu text="File"><menuitem name="open" text="Open"/></menu>
    <menu text="options">
      <menuitem name="a" text="Alpha"><ActionEvent taskNames="A"/></menuitem>
      <menuitem name="untitled"/>
      <menuitem name="b" text="Beta"/>
    </menu>
    <menu text="Help"><menuitem name="h" text="Help me"/></menu>
  </menubar>
</frame>
<frame name="f2">
  <menubar><menu text="OPTIONS"><menuitem name="c" text="Gamma"/></menu></menubar>
  <menubar><menu text="Options"><menuitem name="second" text="Not used"/></menu></menubar>
</frame>
<frame name="f3"/>
</app>)";

class AppMenusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The constant is copied because the parser is handed a writable pointer. This buffer is gone
    // once SetUp returns, while the tests go on using root_ and app_.
    std::string text = kMenus;
    ParseResult result;
    ASSERT_EQ(ParseDocument("M", text.data(), &root_, &result), kParseOk);
    app_ = FindChild(root_, "app");
    // Ids carry on across builds, so without this reset a test would begin where the one before it
    // stopped and the literal ids below would not match.
    SetAppMenuBase(kFirstAppMenuId);
  }
  DomNode* Frame(const char* name) { return FindElementByName(app_, name); }
  std::vector<std::pair<unsigned, std::string>> Items() {
    std::vector<std::pair<unsigned, std::string>> items;
    for (const AppMenuEntry& entry : GetAppMenuEntries()) items.push_back({entry.id, entry.text});
    return items;
  }

  DomNode* root_ = nullptr;
  DomNode* app_ = nullptr;
};

TEST_F(AppMenusTest, IdsGrowAcrossFramesAndAreNeverReused) {
  BuildAppMenus(Frame("f1"));
  using Items_ = std::vector<std::pair<unsigned, std::string>>;
  // The item without text gets no entry and uses up no id, so Beta follows Alpha directly with
  // 401.
  EXPECT_EQ(Items(), (Items_{{400, "Alpha"}, {401, "Beta"}}));
  RemoveAppMenus();
  EXPECT_TRUE(Items().empty());
  // Only the first menubar of a frame counts, and its menu's case does not.
  BuildAppMenus(Frame("f2"));
  EXPECT_EQ(Items(), (Items_{{402, "Gamma"}}));
  RemoveAppMenus();
  BuildAppMenus(Frame("f3"));
  EXPECT_TRUE(Items().empty());
  BuildAppMenus(Frame("f1"));
  // Frame f3 has no menubar and took no id. After 400 and 401 for f1 and 402 for f2, the second
  // build of f1 starts at 403.
  EXPECT_EQ(Items(), (Items_{{403, "Alpha"}, {404, "Beta"}}));
}

TEST_F(AppMenusTest, PopupMenuHasTheCommandsThenTheItems) {
  BuildAppMenus(Frame("f1"));
  const std::vector<MenuLine> expected = {
      {100, "E&xit"}, {}, {200, "&Settings"}, {}, {300, "&About Tovrel PDA Emulator"}, {}, {400, "Alpha"}, {401, "Beta"},
  };
  EXPECT_EQ(GetPopupMenuLines(), expected);
}

TEST_F(AppMenusTest, AtMostSixteenItems) {
  std::string text = "<app><frame name=\"big\"><menubar><menu text=\"Options\">";
  // The items carry text but no name, and that is enough for an entry. Of item 0 to item 19 the
  // first sixteen stay, so the last one is item 15.
  for (int i = 0; i < 20; ++i) text += "<menuitem text=\"item " + std::to_string(i) + "\"/>";
  text += "</menu></menubar></frame></app>";
  DomNode* root = nullptr;
  ParseResult result;
  ASSERT_EQ(ParseDocument("Big", text.data(), &root, &result), kParseOk);
  BuildAppMenus(FindElementByName(root, "big"));
  ASSERT_EQ(GetAppMenuEntries().size(), kMaxAppMenuItems);
  EXPECT_EQ(GetAppMenuEntries().back().text, "item 15");
}

TEST_F(AppMenusTest, DispatchRunsTheItemWithThatIdOnly) {
  std::vector<std::string> dispatched;
  SetMenuEventDispatcher([&](DomNode* item) {
    std::string name;
    GetAttribute(item, "name", name, 64);
    dispatched.push_back(name);
  });
  BuildAppMenus(Frame("f1"));
  DispatchAppMenuItem(401);
  // With 400 and 401 in use, 399 lies just below the range and 402 just past it, and neither may
  // reach the dispatcher.
  DispatchAppMenuItem(399);
  DispatchAppMenuItem(402);
  EXPECT_EQ(dispatched, std::vector<std::string>{"b"});
  RemoveAppMenus();
  // 400 was valid until the removal, so the count staying at 1 shows that a late command for a
  // removed menu is ignored.
  DispatchAppMenuItem(400);
  EXPECT_EQ(dispatched.size(), 1u);
}

TEST(MnemonicTest, MarkersAreRemoved) {
  struct Case {
    const char* text;
    const char* plain;
  };
  const Case cases[] = {{"E&xit", "Exit"}, {"Save && quit", "Save & quit"}, {"end&", "end"}, {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(StripMnemonics(c.text), c.plain) << c.text;
}

}  // namespace
}  // namespace tovrel
