// The controls' script methods, with a shown frame and without one, driven
// from script against tiny application documents.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_windows.h"
#include "forms/control_instructions.h"
#include "forms/control_objects.h"
#include "forms/frame.h"
#include "forms/frame_object.h"
#include "forms/instruction_params.h"
#include "script/engine.h"

namespace tovrel {
namespace {

using testing::FakeWindow;
using testing::FormsFixture;
using testing::ParamList;

// In this raw string the "\n" of tf's default is a backslash and an n, not a line break. The check
// boxes spell true in different cases to test exact comparison, the combo box leaves a gap between
// A and C for an insertion, and the empty second frame serves to take the first one off the
// screen.
constexpr const char* kApp = R"(<app name="t">
  <frame name="main">
    <textfield name="tf" defaultValue="one\ntwo"><gbc gridY="0"/></textfield>
    <textarea name="ta"><gbc gridY="1"/></textarea>
    <passwordfield name="pw"><gbc gridY="2"/></passwordfield>
    <button name="btn" label="Save &amp; go"><gbc gridY="3"/></button>
    <checkbox name="cb" label="Keep" defaultValue="True"><gbc gridY="4"/></checkbox>
    <checkbox name="cb2" defaultValue="true"><gbc gridY="5"/></checkbox>
    <checkbox name="cb3" selected="TRUE"><gbc gridY="6"/></checkbox>
    <combobox name="co"><gbc gridY="7"/><listItem text="A"/><listItem text="C"/></combobox>
    <label name="lb" text="Q&amp;A"><gbc gridY="8"/></label>
    <panel name="pn"><gbc gridY="9"/>
      <property name="border"><border borderType="2" lineWidth="2"/></property>
      <label name="inner" text="x"><gbc/></label></panel>
  </frame>
  <frame name="other"/>
</app>)";

// Each test gets a newly parsed document and an application object "t" over it. Scripts then act
// on the controls by name, and the tests look at both sides: the attributes in the document and
// the fake windows that exist while the frame is shown.
class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const HostTable* const tables[] = {
        &AppClassTable(),         &FrameClassTable(),  &TextFieldClassTable(), &TextAreaClassTable(),
        &TextPaneClassTable(),    &PasswordFieldClassTable(), &LabelClassTable(), &ButtonClassTable(),
        &ComboBoxClassTable(),    &CheckBoxClassTable(), &PanelClassTable(),
    };
    // The engine has to know the class tables before the application object is created at the end
    // of the set-up.
    ASSERT_EQ(StartScriptEngine(tables), 0);
    root_ = fixture_.Parse(kApp);
    ASSERT_NE(root_, nullptr);
    ASSERT_EQ(CreateAppObject("t", FindChild(root_, "app")), 0);
  }
  // Returns the script's value as text, so booleans and numbers are compared as "false" or "-1". A
  // script that fails marks the test as failed but lets it go on.
  std::string Run(const std::string& code) {
    std::string result;
    EXPECT_TRUE(EvaluateText("t", code, &result)) << code;
    return result;
  }
  std::string Attribute(const char* element, const char* name) {
    std::string value;
    GetAttribute(Node(element), name, value, 1000);
    return value;
  }
  // Looks for the attribute itself, so a test can tell that nothing was stored, whatever a read of
  // the value would give.
  bool HasAttribute(const char* element, const char* name) { return FindAttribute(Node(element), name) != nullptr; }
  DomNode* Node(const char* name) { return FindElementByName(root_, name); }
  FakeWindow* Window(const char* name) { return fixture_.WindowOf(root_, name); }
  void Show() { Run("main.SetVisible(true)"); }

  FormsFixture fixture_;
  DomNode* root_ = nullptr;
};

// --- Text fields -------------------------------------------------------------------

TEST_F(ControlsTest, DefaultValueIsAppliedOnceWithEscapesAndGetTextBeforeShowsItRaw) {
  EXPECT_EQ(Run("tf.GetText()"), "one\\ntwo");
  Show();
  EXPECT_EQ(Window("tf")->text, "one\r\ntwo");
  // The mark that the default has been used. It is what keeps later shows from applying it again.
  EXPECT_EQ(Attribute("tf", "init"), "true");
  Window("tf")->text = "edited";
  // Showing the other frame takes this one down, so the next show has to bring the edit back from
  // the document.
  Run("other.SetVisible(true)");
  Show();
  EXPECT_EQ(Window("tf")->text, "edited");
}

TEST_F(ControlsTest, SetTextBeforeTheFirstShowWinsOverTheDefault) {
  Run("tf.SetText('mine')");
  // Setting a text also sets the mark, so the first show does not put the default over it.
  EXPECT_EQ(Attribute("tf", "init"), "true");
  Show();
  EXPECT_EQ(Window("tf")->text, "mine");
}

TEST_F(ControlsTest, LineBreakConversionWithAndWithoutWindow) {
  struct Case {
    const char* script;
    const char* text;
  };
  // Characters 28 and 29 are the field and record separators, which become a line break and a bar.
  const Case cases[] = {
      {"'a\\nb'", "a\r\nb"},
      {"'a\\r\\nb'", "a\r\nb"},
      {"'x' + String.fromCharCode(28) + 'y' + String.fromCharCode(29) + 'z'", "x\r\ny|z"},
      {"'\\n'", "\r"},  // one character gives room for one
      {"''", ""},
  };
  for (const Case& c : cases) {
    Run(std::string("ta.SetText(") + c.script + ")");
    EXPECT_EQ(Attribute("ta", "text"), c.text) << c.script;
  }
  Show();
  // The same inputs again with a window, where the text goes to the control and is read back from
  // it.
  for (const Case& c : cases) {
    Run(std::string("ta.SetText(") + c.script + ")");
    EXPECT_EQ(Window("ta")->text, c.text) << c.script;
    EXPECT_EQ(Run("ta.GetText()"), c.text) << c.script;
  }
}

TEST_F(ControlsTest, AppendExtendsTheAttributeAndTheWindow) {
  Run("ta.Append('ab'); ta.Append('c')");
  EXPECT_EQ(Attribute("ta", "text"), "abc");
  Show();
  // The line break is converted in the appended part as well, and the attribute follows the
  // window.
  Run("ta.Append('d\\n')");
  EXPECT_EQ(Window("ta")->text, "abcd\r\n");
  EXPECT_EQ(Attribute("ta", "text"), "abcd\r\n");
}

TEST_F(ControlsTest, PasswordGetTextIsClearTextAndStylesMaskIt) {
  Show();
  Window("pw")->text = "secret";
  EXPECT_EQ(Run("pw.GetText()"), "secret");
  // Masking is a matter of the window's style alone, so the script still reads what was typed.
  EXPECT_NE(Window("pw")->params.style & platform::kStylePassword, 0u);
}

TEST_F(ControlsTest, SetFontIdStoresAndSendsOnlyExistingFonts) {
  // The fraction is cut off, not rounded.
  Run("tf.SetFontID(2.9)");
  EXPECT_EQ(Attribute("tf", "fontID"), "2");
  Show();
  EXPECT_EQ(Window("tf")->font, 0);  // creation always uses font 0
  Run("tf.SetFontID(3)");
  EXPECT_EQ(Window("tf")->font, 3);
  // There is no font 7: the number is stored in the document, but the window keeps font 3.
  Run("tf.SetFontID(7)");
  EXPECT_EQ(Window("tf")->font, 3);
  EXPECT_EQ(Attribute("tf", "fontID"), "7");
}

TEST_F(ControlsTest, SetFocusWithAWindowOnly) {
  // Without a window the call does nothing, and the focus is not remembered for the next show.
  Run("tf.SetFocus()");
  EXPECT_EQ(fixture_.fake.focus, nullptr);
  Show();
  Run("tf.SetFocus()");
  EXPECT_EQ(fixture_.fake.focus, FindComponentWindow(Node("tf")));
  EXPECT_EQ(Run("main.GetFocusComponentName()"), "tf");
}

TEST_F(ControlsTest, TextInstructionsSetTextAndAcceptAppend) {
  EXPECT_EQ(HandleTextFieldInstruction(Node("ta"), "DI", ParamList({"a\x1c" "b\x1d" "c"})), kOk);
  EXPECT_EQ(Attribute("ta", "text"), "a\r\nb|c");
  // "AP" is accepted but changes nothing, while the unknown "XX" below is a failure.
  EXPECT_EQ(HandleTextFieldInstruction(Node("ta"), "AP", ParamList({"zz"})), kOk);
  EXPECT_EQ(Attribute("ta", "text"), "a\r\nb|c");
  EXPECT_EQ(HandleTextFieldInstruction(Node("ta"), "XX", ParamList({})), kFailed);
}

// --- Buttons, check boxes, labels --------------------------------------------------

TEST_F(ControlsTest, ButtonCaptionShowsTheAmpersandAndSetTextWaitsForTheNextShow) {
  Show();
  // The document holds a single ampersand. It is doubled for the window, where a single one would
  // mark the shortcut key.
  EXPECT_EQ(Window("btn")->text, "Save && go");
  Run("btn.SetText('New')");
  EXPECT_EQ(Run("btn.GetText()"), "New");
  // SetText changes only the document here; the button's window takes the new text when the frame
  // is shown again.
  EXPECT_EQ(Window("btn")->text, "Save && go");
  // A number is not taken as text, so the earlier caption stays.
  Run("btn.SetText(5)");
  EXPECT_EQ(Run("btn.GetText()"), "New");
  Show();
  EXPECT_EQ(Window("btn")->text, "New");
}

TEST_F(ControlsTest, CheckBoxDefaultValueAndSelectedAreComparedExactly) {
  Show();
  EXPECT_FALSE(Window("cb")->checked);  // "True" is not "true"
  // A default other than the exact "true" is written back as "false".
  EXPECT_EQ(Attribute("cb", "selected"), "false");
  EXPECT_TRUE(Window("cb2")->checked);
  EXPECT_FALSE(Window("cb3")->checked);  // "TRUE" is not "true"
  EXPECT_EQ(Run("cb3.IsSelected()"), "false");
}

TEST_F(ControlsTest, CheckBoxStateWithoutAWindowAndTheDiInstruction) {
  EXPECT_EQ(Run("cb3.IsSelected()"), "false");
  // The instruction accepts "TRUE", although the same spelling in the document's own attribute
  // reads as not selected.
  HandleCheckBoxInstruction(Node("cb3"), "DI", ParamList({"TRUE"}));
  EXPECT_EQ(Attribute("cb3", "selected"), "true");
  EXPECT_EQ(Run("cb3.IsSelected()"), "true");
  Run("cb3.SetSelected('yes')");  // not a boolean: false
  EXPECT_EQ(Attribute("cb3", "selected"), "false");
  HandleCheckBoxInstruction(Node("cb3"), "DI", ParamList({}));
  EXPECT_EQ(Attribute("cb3", "selected"), "false");
}

TEST_F(ControlsTest, TickedBoxStaysTickedOverItsDefaultOnLaterShows) {
  Show();
  // Stands for a tick made in the window, which the document does not know of until the frame is
  // taken down.
  Window("cb")->checked = true;
  Run("other.SetVisible(true)");
  Show();
  // The default "True" would have cleared the box, so the kept state has to win over it.
  EXPECT_TRUE(Window("cb")->checked);
  Run("cb.SetSelected(false)");
  EXPECT_FALSE(Window("cb")->checked);
  EXPECT_EQ(Run("cb.IsSelected()"), "false");
}

TEST_F(ControlsTest, LabelShowsAmpersandAndTakesNewTextOnTheNextShow) {
  Show();
  EXPECT_EQ(Window("lb")->text, "Q&&A");
  Run("lb.SetText('Z')");
  EXPECT_EQ(Window("lb")->text, "Q&&A");
  // A label has no text to give to a script, although it takes one.
  EXPECT_EQ(Run("typeof lb.GetText()"), "undefined");
  Show();
  EXPECT_EQ(Window("lb")->text, "Z");
}

TEST_F(ControlsTest, SharedSetVisibleTakesOnlyBooleanTrue) {
  // Called before there is a window, so the attribute alone carries the state into the show.
  Run("btn.SetVisible(false)");
  EXPECT_EQ(Attribute("btn", "isVisible"), "false");
  Show();
  EXPECT_FALSE(Window("btn")->visible);
  Run("btn.SetVisible(true)");
  EXPECT_TRUE(Window("btn")->visible);
  // The string 'true' is not the boolean, so this hides the button.
  Run("btn.SetVisible('true')");
  EXPECT_FALSE(Window("btn")->visible);
  EXPECT_EQ(Attribute("btn", "isVisible"), "false");
}

TEST_F(ControlsTest, HiddenBorderedPanelLeavesItsBorderShown) {
  Show();
  const ComponentTable& table = GetComponentTable();
  platform::WindowHandle panel = FindComponentWindow(Node("pn"));
  platform::WindowHandle border = nullptr;
  // The border's window stands directly after its panel's in the table. The bound is written as i
  // + 1 < count because the body reads the next entry, and it also holds for an empty table, where
  // count - 1 would wrap around.
  for (uint32_t i = 0; i + 1 < table.count; ++i) {
    if (table.entries[i].window == panel) border = table.entries[i + 1].window;
  }
  ASSERT_NE(border, nullptr);
  Run("pn.SetVisible(false)");
  EXPECT_FALSE(fixture_.fake.At(panel).visible);
  // Hiding the panel reaches only its own window, not the separate one that draws the border.
  EXPECT_TRUE(fixture_.fake.At(border).visible);
  EXPECT_EQ(Attribute("pn", "isVisible"), "false");
  Run("pn.SetVisible(true)");
  EXPECT_TRUE(fixture_.fake.At(panel).visible);
}

// --- Combo box -------------------------------------------------------------------------

std::vector<std::string> ItemTexts(DomNode* combo) {
  std::vector<std::string> texts;
  for (DomNode* child = GetFirstChild(combo); child; child = GetNextSibling(child)) {
    // The combo box also has its layout element as a child, which is not an item.
    if (child->nameView() != "listItem") continue;
    std::string text;
    GetAttribute(child, "text", text, 100);
    texts.push_back(text);
  }
  return texts;
}

TEST_F(ControlsTest, InsertStringKeepsDocumentAndOpenListEqual) {
  Show();
  // A, C becomes A, B, C with B at 1, then Z, A, B, C with Z at 0, and -1 puts E at the end.
  Run("co.InsertString('B', 1); co.InsertString('Z', 0); co.InsertString('E', -1)");
  std::vector<std::string> expected{"Z", "A", "B", "C", "E"};
  EXPECT_EQ(ItemTexts(Node("co")), expected);
  EXPECT_EQ(Window("co")->items, expected);
  // Past the items: appended to the document; the open list refuses the index.
  Run("co.InsertString('F', 10)");
  EXPECT_EQ(ItemTexts(Node("co")).back(), "F");
  EXPECT_EQ(Window("co")->items, expected);
  Run("co.InsertString('G', 'x')");  // not a number: appended
  EXPECT_EQ(ItemTexts(Node("co")).back(), "G");
}

TEST_F(ControlsTest, SelectionWithoutAWindowReadsTheItems) {
  EXPECT_EQ(Run("co.GetSelectedIndex()"), "-1");
  // With nothing selected the index is -1, yet the string is that of the first item.
  EXPECT_EQ(Run("co.GetSelectedString()"), "A");
  Run("co.SetSelectedIndex(1)");
  EXPECT_EQ(Run("co.GetSelectedString()"), "C");
  EXPECT_EQ(Run("co.GetCurrentValue()"), "C");
  Run("co.SetSelectedIndex('0')");  // not a number: nothing
  EXPECT_EQ(Attribute("co", "selectedItem"), "1");
  Run("co.SetSelectedItem('a')");  // case matters
  EXPECT_EQ(Attribute("co", "selectedItem"), "1");
  Run("co.SetSelectedItem('A')");
  EXPECT_EQ(Run("co.GetSelectedIndex()"), "0");
  Show();
  // The selection made without a window is carried into the list when it is created.
  EXPECT_EQ(Window("co")->selection, 0);
  EXPECT_EQ(Run("co.GetSelectedString()"), "A");
}

TEST_F(ControlsTest, RemoveAllItemsEmptiesBothAndFirstInsertSelectsInTheWindow) {
  Show();
  Run("co.SetSelectedIndex(1); co.RemoveAllItems()");
  EXPECT_TRUE(ItemTexts(Node("co")).empty());
  EXPECT_TRUE(Window("co")->items.empty());
  // The stored selection goes back to 0, not to -1, even though there is no item left.
  EXPECT_EQ(Attribute("co", "selectedItem"), "0");
  EXPECT_EQ(Run("co.GetSelectedString()"), "");
  Run("co.InsertString('N', -1)");
  // An insertion into an empty open list selects the new item, so the next read finds "N".
  EXPECT_EQ(Window("co")->selection, 0);
  EXPECT_EQ(Run("co.GetSelectedString()"), "N");
}

TEST_F(ControlsTest, ComboInstructions) {
  DomNode* combo = Node("co");
  // "AI" takes the text and then an optional position; without one the item goes to the end.
  HandleComboBoxInstruction(combo, "AI", ParamList({"B", "1"}));
  HandleComboBoxInstruction(combo, "AI", ParamList({"D"}));
  EXPECT_EQ(ItemTexts(combo), (std::vector<std::string>{"A", "B", "C", "D"}));
  // "SI" selects by text, and C stands at position 2 of A, B, C, D.
  HandleComboBoxInstruction(combo, "SI", ParamList({"C"}));
  EXPECT_EQ(Attribute("co", "selectedItem"), "2");
  HandleComboBoxInstruction(combo, "SN", ParamList({}));
  EXPECT_EQ(Attribute("co", "selectedItem"), "0");
  // "RI" reports success but removes nothing, so all four items remain.
  EXPECT_EQ(HandleComboBoxInstruction(combo, "RI", ParamList({"0"})), kOk);
  EXPECT_EQ(ItemTexts(combo).size(), 4u);
  HandleComboBoxInstruction(combo, "RA", ParamList({}));
  EXPECT_TRUE(ItemTexts(combo).empty());
}

TEST_F(ControlsTest, ItemWithoutTextShowsASpaceAndMatchesAnEmptySelection) {
  DomNode* combo = Node("co");
  InsertChild(combo, -1, NodeKind::kElement, "listItem", ValueType::kContainer, 0, nullptr);
  Run("co.SetSelectedItem('')");
  // The item without a text attribute is the third one, and an empty string matches it.
  EXPECT_EQ(Attribute("co", "selectedItem"), "2");
  Show();
  // The window gets a space for it, while the document's item stays without text.
  EXPECT_EQ(Window("co")->items, (std::vector<std::string>{"A", "C", " "}));
}

// --- Frame object ---------------------------------------------------------------------------

TEST_F(ControlsTest, FrameMethodsFromScript) {
  Run("main.SetVisible(true)");
  EXPECT_EQ(GetCurrentFrame(), Node("main"));
  Run("other.SetMessage('Hello')");  // lands on the shown frame
  EXPECT_EQ(Attribute("main", "msg"), "Hello");
  EXPECT_FALSE(HasAttribute("other", "msg"));
  // A title that is not a string is ignored, and no attribute is made.
  Run("main.SetTitle(3)");
  EXPECT_FALSE(HasAttribute("main", "title"));
  Run("main.SetTitle('T')");
  EXPECT_EQ(Attribute("main", "title"), "T");
  // Anything but the boolean true hides, and it hides the frame on screen even when called on
  // another one.
  Run("other.SetVisible('yes')");  // hides whatever is shown
  EXPECT_EQ(fixture_.fake.LiveCount(), 1);
  EXPECT_EQ(Run("typeof main.GetFocusComponentName()"), "undefined");
}

}  // namespace
}  // namespace tovrel
