// Showing, hiding and re-laying out frames in the test's own window system.
#include "forms/frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_windows.h"
#include "forms/component_table.h"
#include "forms/container_layout.h"
#include "forms/instruction_params.h"
#include "forms/layout_records.h"
#include "forms/panel.h"
#include "forms/text_field.h"
#include "widgets/status_strip.h"

namespace tovrel {
namespace {

using testing::FakeWindow;
using testing::FakeWindows;
using testing::FormsFixture;
using testing::ParamList;

// Drives frames through show, hide and relayout and checks three places where the result lands:
// the records stored on the document's nodes, the component table, and the windows kept by
// FakeWindows. A FormsFixture has to exist before a document is parsed or a frame shown, since it
// installs the fake window system and the content window. Showing a frame computes geometry when
// none is stored, then makes windows from it; leaving the frame writes the values back to the
// attributes and destroys the windows. The current frame, the table and the environment callbacks
// are shared state, so the order of calls within a test matters. Expected sizes are sums over the
// fake's text cell.
constexpr int Cw = FakeWindows::kCellWidth;
constexpr int Ch = FakeWindows::kCellHeight;

// Starts from -1 in every field, so a failed load cannot pass for real geometry in the caller's
// comparison. The check inside also makes a bare call useful as a test that bounds are stored at
// all.
ComponentBounds StoredBounds(DomNode* root, const char* name) {
  ComponentBounds bounds{-1, -1, -1, -1};
  EXPECT_EQ(LoadBounds(FindElementByName(root, name), &bounds), kOk) << name;
  return bounds;
}

platform::Rect ToRect(const ComponentBounds& b) { return {b.x, b.y, b.width, b.height}; }

// The first frame is a 2 x 2 grid in which caption and box share column 0, field and list column
// 1, so each column's width is a contest between two kinds. selectedItem counts from zero: 1 means
// B.
constexpr const char* kTwoFrames = R"(<app name="a">
  <frame name="first" title="First">
    <label name="caption" text="Name:"><gbc gridX="0" gridY="0"/></label>
    <textfield name="field" columns="8"><gbc gridX="1" gridY="0"/></textfield>
    <checkbox name="box" label="Keep"><gbc gridX="0" gridY="1"/></checkbox>
    <combobox name="list" columns="6" selectedItem="1"><gbc gridX="1" gridY="1"/>
      <listItem text="A"/><listItem text="B"/><listItem text="C"/></combobox>
  </frame>
  <frame name="second"><label name="other" text="x"><gbc/></label></frame>
</app>)";

TEST(Frame, FirstShowLaysOutStoresGeometryAndCreatesWindowsThere) {
  FormsFixture f;
  DomNode* root = f.Parse(kTwoFrames);
  DomNode* first = FindElementByName(root, "first");
  SetFrameVisible(first, Visibility::kShown);
  EXPECT_EQ(GetCurrentFrame(), first);

  // Columns: label 5 Cw + 2 / check box 4 Cw + 20 and field 8 Cw / combo 6 Cw + 28.
  const int col0 = std::max(5 * Cw + 2, 4 * Cw + 20);
  // With a cell of 7 x 15, column 0 is max(37, 48) = 48 and column 1 is max(56, 70) = 70; the rows
  // are 21 and 22 high.
  const int col1 = std::max(8 * Cw, 6 * Cw + 28);
  const int row0 = Ch + 6;
  const int row1 = Ch + 7;
  // The grid is centred in the 240 x 260 content area, not in the content window, which is 280
  // high: x0 = (240 - 118) / 2 = 61 and y0 = (260 - 43) / 2 = 108, rounded down.
  const int x0 = (240 - (col0 + col1)) / 2;
  const int y0 = (260 - (row0 + row1)) / 2;
  EXPECT_EQ(StoredBounds(root, "caption"), (ComponentBounds{x0, y0, 5 * Cw + 2, Ch + 6}));
  EXPECT_EQ(StoredBounds(root, "field"), (ComponentBounds{x0 + col0, y0, 8 * Cw, Ch + 6}));
  // The box is 21 high in a row of 22 and sits one pixel down, at 130, so that it ends at 151
  // together with the row.
  EXPECT_EQ(StoredBounds(root, "box"), (ComponentBounds{x0, y0 + row0 + 1, 4 * Cw + 20, Ch + 6}));
  EXPECT_EQ(StoredBounds(root, "list"), (ComponentBounds{x0 + col0, y0 + row0, 6 * Cw + 28, Ch + 7}));

  ComponentBounds content;
  const DomNode* stored = FindChild(first, kContentBoundsAttribute);
  ASSERT_NE(stored, nullptr);
  ASSERT_TRUE(DecodeBounds(stored->value(), stored->valueSize, &content));
  // The content record keeps the size of the grid, 118 x 43, with its origin at zero; the centring
  // offset shows up in the components' own bounds instead.
  EXPECT_EQ(content, (ComponentBounds{0, 0, col0 + col1, row0 + row1}));

  // The combo box is left out here because its window is taller than its stored bounds.
  for (const char* name : {"caption", "field", "box"}) {
    FakeWindow* window = f.WindowOf(root, name);
    ASSERT_NE(window, nullptr) << name;
    EXPECT_EQ(window->params.parent, f.content) << name;
    EXPECT_EQ(window->bounds, ToRect(StoredBounds(root, name))) << name;
  }
  // The combo box window keeps room for its dropped-down list.
  platform::Rect combo = ToRect(StoredBounds(root, "list"));
  combo.height += 250;
  EXPECT_EQ(f.WindowOf(root, "list")->bounds, combo);
  EXPECT_EQ(f.WindowOf(root, "list")->items, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(f.WindowOf(root, "list")->selection, 1);
  // Control IDs in document order from 1310.
  EXPECT_EQ(f.WindowOf(root, "caption")->params.controlId, 1310);
  EXPECT_EQ(f.WindowOf(root, "list")->params.controlId, 1313);
}

TEST(Frame, ValuesSurviveAChangeOfFrameAndComeBackInNewWindows) {
  FormsFixture f;
  DomNode* root = f.Parse(kTwoFrames);
  DomNode* first = FindElementByName(root, "first");
  SetFrameVisible(first, Visibility::kShown);
  // These writes go straight to the fake windows, as a user's input would; the document still
  // holds the old values until the frame is left.
  f.WindowOf(root, "field")->text = "typed";
  f.WindowOf(root, "box")->checked = true;
  f.WindowOf(root, "list")->selection = 2;
  // The handle is taken now because the table forgets the window once the frame changes. The fake
  // never reuses a handle, so a different one later proves that a new window was made.
  platform::WindowHandle oldField = FindComponentWindow(FindElementByName(root, "field"));

  SetFrameVisible(FindElementByName(root, "second"), Visibility::kShown);
  EXPECT_FALSE(f.fake.IsWindow(oldField));
  std::string text;
  GetAttribute(FindElementByName(root, "field"), "text", text, 100);
  EXPECT_EQ(text, "typed");
  GetAttribute(FindElementByName(root, "box"), "selected", text, 100);
  EXPECT_EQ(text, "true");
  GetAttribute(FindElementByName(root, "list"), "selectedItem", text, 100);
  EXPECT_EQ(text, "2");
  EXPECT_EQ(f.fake.LiveCount(), 2);  // the content window and the second frame's label

  SetFrameVisible(first, Visibility::kShown);
  EXPECT_NE(FindComponentWindow(FindElementByName(root, "field")), oldField);
  EXPECT_EQ(f.WindowOf(root, "field")->text, "typed");
  EXPECT_TRUE(f.WindowOf(root, "box")->checked);
  EXPECT_EQ(f.WindowOf(root, "list")->selection, 2);
}

// The node passed for hiding is the second frame, though the first is on show: hiding clears the
// windows of whatever frame is shown. What remains alive is the fixture's content window, and the
// current frame is still the first.
TEST(Frame, HidingKeepsTheCurrentFrameAndDestroysEveryWindow) {
  FormsFixture f;
  DomNode* root = f.Parse(kTwoFrames);
  DomNode* first = FindElementByName(root, "first");
  SetFrameVisible(first, Visibility::kShown);
  SetFrameVisible(FindElementByName(root, "second"), Visibility::kHidden);
  EXPECT_EQ(f.fake.LiveCount(), 1);
  EXPECT_EQ(GetComponentTable().count, 0u);
  EXPECT_EQ(GetCurrentFrame(), first);
}

TEST(Frame, LaterShowsReuseStoredGeometryUntilARelayout) {
  FormsFixture f;
  DomNode* root = f.Parse(kTwoFrames);
  DomNode* first = FindElementByName(root, "first");
  DomNode* caption = FindElementByName(root, "caption");
  SetFrameVisible(first, Visibility::kShown);
  ComponentBounds before = StoredBounds(root, "caption");

  // A new text alone does not touch the stored bounds. The next show puts the longer text into a
  // window of the old size.
  SetAttribute(caption, "text", "A much longer caption");
  SetFrameVisible(first, Visibility::kShown);
  EXPECT_EQ(StoredBounds(root, "caption"), before);
  EXPECT_EQ(f.WindowOf(root, "caption")->bounds, ToRect(before));
  EXPECT_EQ(f.WindowOf(root, "caption")->text, "A much longer caption");

  platform::WindowHandle window = FindComponentWindow(caption);
  // With null arguments the relayout works on the current frame. The caption now has 21
  // characters, so its width becomes 21 * 7 + 2 = 149.
  RelayoutFrame(nullptr, nullptr);
  ComponentBounds after = StoredBounds(root, "caption");
  EXPECT_EQ(after.width, 21 * Cw + 2);
  EXPECT_EQ(FindComponentWindow(caption), window);  // moved, not made again
  EXPECT_EQ(f.fake.At(window).bounds, ToRect(after));
}

TEST(Frame, ARequestedRelayoutRunsOnceRightAfterTheFrameIsBuilt) {
  FormsFixture f;
  DomNode* root = f.Parse(kTwoFrames);
  DomNode* first = FindElementByName(root, "first");
  SetFrameVisible(first, Visibility::kShown);
  SetAttribute(FindElementByName(root, "caption"), "text", "Longer caption");
  // The request has to come before the show that is to honour it. Without it the caption would
  // keep its stored width of 37; with it, 14 characters give 14 * 7 + 2 = 100.
  RequestRelayout();
  SetFrameVisible(first, Visibility::kShown);
  EXPECT_EQ(StoredBounds(root, "caption").width, 14 * Cw + 2);
  EXPECT_EQ(f.WindowOf(root, "caption")->bounds.width, 14 * Cw + 2);
  // Consumed: the next show uses what is stored again.
  SetAttribute(FindElementByName(root, "caption"), "text", "x");
  // A request left pending would shrink the caption to one character's width, 9, in this show; 100
  // proves that it was used up.
  SetFrameVisible(first, Visibility::kShown);
  EXPECT_EQ(StoredBounds(root, "caption").width, 14 * Cw + 2);
}

TEST(Frame, StoredContentBoundsMeansNoLayoutIsComputed) {
  FormsFixture f;
  // Geometry stored by an earlier run: the field goes exactly where it says.
  DomNode* root = f.Parse(R"(<app><frame name="f"><textfield name="t"><gbc/></textfield></frame></app>)");
  DomNode* frame = FindElementByName(root, "f");
  DomNode* field = FindElementByName(root, "t");
  LayoutInfo info;
  info.computed = 1;
  auto layout = EncodeLayoutInfo(info);
  SetBinaryAttribute(frame, kLayoutAttribute, layout.data(), layout.size());
  // An empty value is enough: the presence of this attribute, not its content, tells the show that
  // geometry is already stored.
  SetBinaryAttribute(frame, kContentBoundsAttribute, "", 0);
  auto bounds = EncodeBounds(ComponentBounds{3, 4, 50, 60});
  SetBinaryAttribute(field, kBoundsAttribute, bounds.data(), bounds.size());
  SetFrameVisible(frame, Visibility::kShown);
  // The stored figures reach the window unchanged, with no centring added on top.
  EXPECT_EQ(f.WindowOf(root, "t")->bounds, (platform::Rect{3, 4, 50, 60}));
}

TEST(Frame, DamagedStoredRecordsAreReadWithinRange) {
  FormsFixture f;
  DomNode* root = f.Parse(R"(<app><frame name="f">
      <panel name="p"><gbc/><label name="l" text="x"><gbc/></label></panel></frame></app>)");
  DomNode* frame = FindElementByName(root, "f");
  DomNode* panel = FindElementByName(root, "p");
  // Bytes of 0xff read as -1 in every integer and as NaN in every double, while 0x7f bytes give
  // 2139062143, where adding two such integers would overflow 32 bits.
  std::string ones(kLayoutInfoSize, '\xff');
  std::string highs(kLayoutInfoSize, '\x7f');
  SetBinaryAttribute(frame, kLayoutAttribute, ones.data(), ones.size());
  SetBinaryAttribute(frame, kContentBoundsAttribute, "", 0);
  SetBinaryAttribute(panel, kLayoutAttribute, highs.data(), highs.size());
  SetBinaryAttribute(panel, kBoundsAttribute, highs.data(), kComponentBoundsSize);
  SetFrameVisible(frame, Visibility::kShown);
  // The label had no stored bounds: they are computed from the damaged grid
  // without overflowing, and its window is made.
  EXPECT_NE(f.WindowOf(root, "l"), nullptr);
  // A relayout computes the grid afresh instead of building on the damaged records, so the label
  // is back at the panel's origin with its natural size, 9 x 21.
  RelayoutFrame(nullptr, nullptr);
  EXPECT_EQ(StoredBounds(root, "l"), (ComponentBounds{0, 0, Cw + 2, Ch + 6}));
}

TEST(Frame, NoContentWindowReportsAndLeavesCurrentFrame) {
  FormsFixture f;
  DomNode* root = f.Parse(kTwoFrames);
  // This clears what the forms know of the content window; the window itself stays alive in the
  // fake, which is why one live window is counted at the end.
  SetFormsContentWindow(nullptr);
  SetFrameVisible(FindElementByName(root, "first"), Visibility::kShown);
  ASSERT_EQ(platform::RecordedMessages().size(), 1u);
  EXPECT_EQ(platform::RecordedMessages()[0].errorNumber, kErrorNoContentWindow);
  EXPECT_EQ(platform::RecordedMessages()[0].text, "Failed to load default form.");
  // The frame becomes current only after the content window has been found, so a failed show
  // leaves the previous state, here none.
  EXPECT_EQ(GetCurrentFrame(), nullptr);
  EXPECT_EQ(f.fake.LiveCount(), 1);
}

TEST(Frame, TitlesOf79CharactersShowAndOf80ClearTheStrip) {
  FormsFixture f;
  std::vector<std::string> shown;
  FormsEnvironment environment;
  environment.setTitleStrip = [&shown](const char* text) { shown.push_back(text ? text : "<none>"); };
  SetFormsEnvironment(environment);
  DomNode* root = f.Parse(R"(<app><frame name="f"/><frame name="g"/></app>)");
  DomNode* frame = FindElementByName(root, "f");
  SetAttribute(frame, "title", std::string(79, 'a').c_str());
  SetFrameVisible(frame, Visibility::kShown);
  SetAttribute(frame, "title", std::string(80, 'b').c_str());
  SetFrameVisible(frame, Visibility::kShown);
  // A title set on another frame is stored in its attribute but does not reach the strip, so the
  // expected list has three entries for four title changes.
  SetFrameTitle(FindElementByName(root, "g"), "not shown");  // not the current frame
  SetFrameTitle(frame, "New");
  EXPECT_EQ(shown, (std::vector<std::string>{std::string(79, 'a'), "<none>", "New"}));
  std::string title;
  GetAttribute(FindElementByName(root, "g"), "title", title, 80);
  EXPECT_EQ(title, "not shown");
}

TEST(Frame, EveryShowHandsTheFrameToTheMenusOnlyWhenItIsBuilt) {
  FormsFixture f;
  std::vector<const DomNode*> menusOf;
  FormsEnvironment environment;
  environment.showFrameMenus = [&menusOf](const DomNode* frame) { menusOf.push_back(frame); };
  SetFormsEnvironment(environment);
  DomNode* root = f.Parse(kTwoFrames);
  DomNode* first = FindElementByName(root, "first");
  DomNode* second = FindElementByName(root, "second");
  SetFrameVisible(first, Visibility::kShown);
  // Hiding hands nothing to the menus, so the list goes straight from first to second.
  SetFrameVisible(second, Visibility::kHidden);
  SetFrameVisible(second, Visibility::kShown);
  EXPECT_EQ(menusOf, (std::vector<const DomNode*>{first, second}));
}

TEST(Frame, MessagesGoToTheCurrentFrameAndTheStatusStrip) {
  FormsFixture f;
  DomNode* root = f.Parse(R"(<app><frame name="f"/><frame name="g"/></app>)");
  // With no current frame there is no node to keep the message, so it is dropped; the empty strip
  // after the first refresh shows that it was not held back for later.
  SetFrameMessage("lost");  // no current frame yet
  DomNode* frame = FindElementByName(root, "f");
  SetFrameVisible(frame, Visibility::kShown);
  RefreshFrameMessage();
  EXPECT_STREQ(GetStoredStatusMessage(), "");
  SetFrameMessage("Ready");
  // Setting a message stores it in the current frame's msg attribute, and the refresh carries it
  // from there to the status strip.
  RefreshFrameMessage();
  EXPECT_STREQ(GetStoredStatusMessage(), "Ready");
  std::string message;
  GetAttribute(frame, "msg", message, 100);
  EXPECT_EQ(message, "Ready");
  EXPECT_EQ(FindAttribute(FindElementByName(root, "g"), "msg"), nullptr);
}

TEST(Frame, HostInstructionsShowHideAndInvoke) {
  FormsFixture f;
  std::vector<std::string> progress;
  FormsEnvironment environment;
  environment.showProgress = [&progress](const char* text) { progress.push_back(text); };
  SetFormsEnvironment(environment);
  DomNode* root = f.Parse(kTwoFrames);
  DomNode* second = FindElementByName(root, "second");
  EXPECT_EQ(HandleFrameInstruction(second, "SV", ParamList({"yes"})), kOk);
  EXPECT_EQ(GetCurrentFrame(), second);
  EXPECT_NE(f.WindowOf(root, "other"), nullptr);
  EXPECT_EQ(HandleFrameInstruction(second, "SV", ParamList({"no"})), kOk);
  EXPECT_EQ(f.fake.LiveCount(), 1);

  // Emptied so that the check below counts nothing but the text sent by setMessage, whatever the
  // shows above may have reported.
  progress.clear();
  // Parameter 0 names the method and parameter 2 carries its text; the null entry between them
  // stands for an absent parameter and must not upset the call.
  HandleFrameInstruction(second, "invoke", ParamList({"setMessage", nullptr, "Saved"}));
  EXPECT_EQ(progress, (std::vector<std::string>{"Saved"}));
  HandleFrameInstruction(second, "invoke", ParamList({"setTitle", nullptr, "T"}));
  std::string text;
  GetAttribute(second, "msg", text, 100);
  EXPECT_EQ(text, "Saved");
  GetAttribute(second, "title", text, 100);
  EXPECT_EQ(text, "T");
  // An empty instruction name matches nothing and is answered with kFailed.
  EXPECT_EQ(HandleFrameInstruction(second, "", ParamList({})), kFailed);
}

TEST(Frame, IsVisibleIsReadAsABooleanWithTooLongValuesCountingAsMissing) {
  struct Case {
    const char* attribute;  // the isVisible attribute as written, or ""
    bool visible;
  };
  // A missing attribute means visible, and a value that is present but not true means hidden.
  // Length decides between the two: the 19-character value is read and hides, the 20-character one
  // counts as missing and shows.
  const Case cases[] = {
      {"", true},
      {R"(isVisible="TRUE")", true},
      {R"(isVisible="false")", false},
      {R"(isVisible="no")", false},
      {R"(isVisible="")", false},
      {R"(isVisible="falsefalsefalsefals")", false},   // 19 characters: read
      {R"(isVisible="falsefalsefalsefalse")", true},   // 20 characters: missing
  };
  for (const Case& c : cases) {
    // A new fixture for each case gives it a fresh fake and document, so no window of an earlier
    // case can be found by mistake.
    FormsFixture f;
    // The same attribute goes on a label and on a panel, so that both kinds are held to one rule.
    // An invisible component still gets its window, just without the visible state.
    std::string xml = std::string(R"(<app><frame name="f"><label name="x" text="t" )") + c.attribute +
                      R"(><gbc/></label><panel name="p" )" + c.attribute + R"(><gbc gridY="1"/></panel></frame></app>)";
    DomNode* root = f.Parse(xml.c_str());
    SetFrameVisible(FindElementByName(root, "f"), Visibility::kShown);
    for (const char* name : {"x", "p"}) {
      FakeWindow* window = f.WindowOf(root, name);
      ASSERT_NE(window, nullptr) << c.attribute;
      EXPECT_EQ(window->visible, c.visible) << name << " " << c.attribute;
    }
  }
}

TEST(Frame, FocusComponentNameComesFromTheTable) {
  FormsFixture f;
  DomNode* root = f.Parse(kTwoFrames);
  SetFrameVisible(FindElementByName(root, "first"), Visibility::kShown);
  EXPECT_EQ(GetFocusComponentName(), std::nullopt);
  f.fake.focus = FindComponentWindow(FindElementByName(root, "field"));
  EXPECT_EQ(GetFocusComponentName(), "field");
  // The content window holds the focus but has no entry in the table, so there is no component
  // name to give.
  f.fake.focus = f.content;
  EXPECT_EQ(GetFocusComponentName(), std::nullopt);
}

TEST(Frame, TabStopsAndEnterFollowTheKindsInCreationOrder) {
  FormsFixture f;
  DomNode* root = f.Parse(R"(<app><frame name="f">
      <textfield name="a"><gbc gridY="0"/></textfield>
      <label name="b" text="l"><gbc gridY="1"/></label>
      <textarea name="c"><gbc gridY="2"/><ActionEvent taskNames="Go"/></textarea>
      <textpane name="d"><gbc gridY="3"/></textpane>
      <passwordfield name="e"><gbc gridY="4"/></passwordfield>
      <button name="g" label="b"><gbc gridY="5"/></button>
      <checkbox name="h"><gbc gridY="6"/></checkbox>
      <combobox name="i"><gbc gridY="7"/></combobox>
      <panel name="j"><gbc gridY="8"/></panel>
    </frame></app>)");
  SetFrameVisible(FindElementByName(root, "f"), Visibility::kShown);
  std::string tabOrder;
  std::string wantsReturn;
  // Creation order is what the expected strings spell out, one letter for each component; the
  // content window is skipped because no node belongs to it.
  for (platform::WindowHandle handle : f.fake.createdOrder) {
    DomNode* node = FindComponentNode(handle);
    if (node == nullptr) continue;
    std::string name;
    GetAttribute(node, "name", name, 35);
    uint32_t style = f.fake.At(handle).params.style;
    if (style & platform::kStyleTabStop) tabOrder += name;
    if (style & platform::kStyleWantReturn) wantsReturn += name;
  }
  // The label b and the text pane d are no tab stops, while the panel j is one. Of all the kinds
  // here, the text area alone asks for the Enter key.
  EXPECT_EQ(tabOrder, "aceghij");
  EXPECT_EQ(wantsReturn, "c");
}

TEST(Frame, FiftyOneComponentsGetFiftyWindows) {
  FormsFixture f;
  std::string xml = "<app><frame name=\"f\">";
  for (int i = 0; i < 51; ++i) {
    // Rows fill first, 24 to a column, so each label has a cell of its own: l0 to l23 are in
    // column 0, and l50 lands in column 2, row 2.
    xml += "<label name=\"l" + std::to_string(i) + "\" text=\"x\"><gbc gridY=\"" + std::to_string(i % 24) +
           "\" gridX=\"" + std::to_string(i / 24) + "\"/></label>";
  }
  xml += "</frame></app>";
  DomNode* root = f.Parse(xml.c_str());
  SetFrameVisible(FindElementByName(root, "f"), Visibility::kShown);
  // The table stops at 50 entries, and a component past that gets no window. Layout does not
  // depend on the table, so l50 still has stored bounds.
  EXPECT_EQ(GetComponentTable().count, 50u);
  EXPECT_NE(f.WindowOf(root, "l49"), nullptr);
  EXPECT_EQ(FindComponentWindow(FindElementByName(root, "l50")), nullptr);
  // The 51st still has its place in the grid.
  StoredBounds(root, "l50");
}

TEST(Frame, BorderedPanelTakesTwoEntriesAndPlacesChildrenInside) {
  FormsFixture f;
  DomNode* root = f.Parse(R"(<app><frame name="f">
      <panel name="p"><gbc/>
        <property name="border"><border borderType="2" lineWidth="3"/></property>
        <label name="in" text="ab"><gbc/></label>
      </panel>
      <label name="after" text="c"><gbc gridY="1"/></label>
    </frame></app>)");
  SetFrameVisible(FindElementByName(root, "f"), Visibility::kShown);
  const ComponentTable& table = GetComponentTable();
  ASSERT_EQ(table.count, 4u);
  DomNode* panel = FindElementByName(root, "p");
  EXPECT_EQ(table.entries[0].node, panel);
  EXPECT_EQ(table.entries[1].node, FindChild(panel, kBorderAttribute));
  // These references point into the fake's vector of windows and hold only while no further window
  // is created, so all their uses come before the next show.
  FakeWindow& border = f.fake.At(table.entries[1].window);
  FakeWindow& inner = f.fake.At(table.entries[0].window);
  ComponentBounds panelBounds = StoredBounds(root, "p");
  // The label needs 2 * 7 + 2 = 16 pixels and the line takes 3 on each side, which makes 22.
  EXPECT_EQ(panelBounds.width, 2 * Cw + 2 + 6);
  EXPECT_EQ(border.bounds, ToRect(panelBounds));
  EXPECT_EQ(border.params.windowClass, platform::WindowClass::kBorder);
  // The border has the later table entry but is created first, since the panel's window needs it
  // as its parent. The panel's bounds are therefore relative to the border, starting at 3,3.
  EXPECT_EQ(inner.params.parent, table.entries[1].window);
  EXPECT_EQ(inner.bounds, (platform::Rect{3, 3, panelBounds.width - 6, panelBounds.height - 6}));
  EXPECT_EQ(BorderLineWidthOf(table.entries[1].window), 3);
  // The child sits at the panel's own origin: its grid exactly fills the inner panel.
  EXPECT_EQ(f.WindowOf(root, "in")->params.parent, table.entries[0].window);
  EXPECT_EQ(f.WindowOf(root, "in")->bounds, (platform::Rect{0, 0, 2 * Cw + 2, Ch + 6}));

  SetFrameVisible(FindElementByName(root, "f"), Visibility::kHidden);
  EXPECT_EQ(f.fake.LiveCount(), 1);
}

TEST(Frame, BadDocumentsNeverStopTheOtherComponents) {
  FormsFixture f;
  DomNode* root = f.Parse(R"(<app><frame name="f">
      <label name="nogbc" text="x"/>
      <label name="huge" text="x"><gbc gridX="99999999999999" gridY="-7" gridW="-1" gridH="2147483647" iPadX="99999999999" weightX="0.5" weightY="-3" topInset="-99" anchor="77" fill="9"/></label>
      <label name="ok" text="x"><gbc gridX="1"/></label>
      <gizmo name="odd"><gbc gridX="2"/></gizmo>
      <label name="late" text="x"><gbc gridX="3"/></label>
    </frame></app>)");
  SetFrameVisible(FindElementByName(root, "f"), Visibility::kShown);
  // A component without a gbc has no place in the grid: it gets no bounds, no window and no table
  // entry, which leaves four entries for the five elements.
  EXPECT_EQ(FindChild(FindElementByName(root, "nogbc"), kBoundsAttribute), nullptr);
  EXPECT_NE(f.WindowOf(root, "huge"), nullptr);
  EXPECT_NE(f.WindowOf(root, "ok"), nullptr);
  // The unlisted kind has an entry without a window; the label after it is
  // found by its node all the same.
  EXPECT_EQ(GetComponentTable().count, 4u);
  EXPECT_EQ(FindComponentWindow(FindElementByName(root, "odd")), nullptr);
  EXPECT_NE(GetComponentTable().entries[3].window, nullptr);
  EXPECT_EQ(FindComponentWindow(FindElementByName(root, "late")), GetComponentTable().entries[3].window);
}

TEST(Frame, AComponentWithoutAWindowCostsNoOtherComponentItsValues) {
  FormsFixture f;
  DomNode* root = f.Parse(R"(<app><frame name="f">
      <gizmo name="odd"><gbc gridY="0"/></gizmo>
      <panel name="pn"><gbc gridY="1"/><textfield name="inner" text="old"><gbc/></textfield></panel>
      <textfield name="after" text="old"><gbc gridY="2"/></textfield>
    </frame><frame name="g"/></app>)");
  // The windowless gizmo comes first on purpose: if windows were matched to nodes by counting
  // windows, each component after it would be paired with the wrong one.
  DomNode* frame = FindElementByName(root, "f");
  SetFrameVisible(frame, Visibility::kShown);
  // The panel after the windowless entry is laid out with its child.
  ASSERT_NE(f.WindowOf(root, "pn"), nullptr);
  ASSERT_NE(f.WindowOf(root, "inner"), nullptr);
  EXPECT_EQ(f.WindowOf(root, "inner")->params.parent, FindComponentWindow(FindElementByName(root, "pn")));

  // The script changes one field, the user types into the other; leaving the
  // frame keeps both.
  ASSERT_EQ(SetFieldText(FindElementByName(root, "after"), "set by script"), kOk);
  EXPECT_EQ(f.WindowOf(root, "after")->text, "set by script");
  // This text exists in the window alone until the frame is left, whereas SetFieldText above went
  // through the forms.
  f.WindowOf(root, "inner")->text = "typed";
  SetFrameVisible(FindElementByName(root, "g"), Visibility::kShown);
  std::string text;
  GetAttribute(FindElementByName(root, "after"), "text", text, 64);
  EXPECT_EQ(text, "set by script");
  GetAttribute(FindElementByName(root, "inner"), "text", text, 64);
  EXPECT_EQ(text, "typed");
  // Coming back builds new windows from the attributes, so this checks the saved values a second
  // time, the panel's child included.
  SetFrameVisible(frame, Visibility::kShown);
  EXPECT_EQ(f.WindowOf(root, "after")->text, "set by script");
  EXPECT_EQ(f.WindowOf(root, "inner")->text, "typed");
}

TEST(Frame, PanelsNestedToTheReadersDepthLimit) {
  FormsFixture f;
  // app, frame and five panels: the last panel's gbc is the eighth level.
  DomNode* root = f.Parse(R"(<app><frame name="f">
      <panel name="p1"><gbc/><panel name="p2"><gbc/><panel name="p3"><gbc/><panel name="p4"><gbc/>
      <panel name="p5"><gbc/></panel></panel></panel></panel></panel></frame></app>)");
  SetFrameVisible(FindElementByName(root, "f"), Visibility::kShown);
  platform::WindowHandle parent = f.content;
  for (const char* name : {"p1", "p2", "p3", "p4", "p5"}) {
    FakeWindow* window = f.WindowOf(root, name);
    ASSERT_NE(window, nullptr) << name;
    EXPECT_EQ(window->params.parent, parent) << name;
    // Moves down one level after the checks, so that each panel is compared with the window of the
    // panel around it, and the first with the content window.
    parent = FindComponentWindow(FindElementByName(root, name));
  }
}

TEST(Frame, TreesDeeperThanAnyDocumentAreCutOffNotOverflowed) {
  FormsFixture f;
  DomNode* root = f.Parse(R"(<app><frame name="f"/></app>)");
  DomNode* parent = FindElementByName(root, "f");
  // The nodes are inserted directly because the reader's depth limit would refuse such a document.
  // Each panel needs its own gbc, or it would be passed over and the nesting would end there.
  for (int depth = 0; depth < 200; ++depth) {
    DomNode* panel = InsertChild(parent, -1, NodeKind::kElement, "panel", ValueType::kContainer, 0, nullptr);
    InsertChild(panel, -1, NodeKind::kElement, "gbc", ValueType::kContainer, 0, nullptr);
    parent = panel;
  }
  SetFrameVisible(FindElementByName(root, "f"), Visibility::kShown);
  // Every panel down to the nesting limit is made; none below it.
  EXPECT_EQ(GetComponentTable().count, static_cast<uint32_t>(kMaxContainerDepth));
}

}  // namespace
}  // namespace tovrel
