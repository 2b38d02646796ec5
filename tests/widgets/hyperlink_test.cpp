// Hyperlinks from script, from host replies and from the mouse, on the
// toolkit offscreen.
#include "forms/hyperlink.h"

#include <QMouseEvent>

#include "tests/media/media_app_fixture.h"
#include "tests/net/loopback_server.h"

namespace tovrel {
namespace {

using testing::MediaAppTest;

// lnkDetails has text, data and an action, lnkBare has none of them, tfName is there to hold the
// focus and fOther to be shown. The parser turns &amp;&amp; into &&. Opened appends a name and a
// semicolon on each run, so an action that ran twice would show as two entries.
constexpr char kLinkApp[] = R"(<?xml version="1.0"?>
<app name="Media" initTasklist="init">
<frame name="fLinks" title="Links">
<property name="layout"><layout layoutType="GridBag"/></property>
<hyperlink name="lnkDetails" text="Open &amp;&amp; view" data="d1"><gbc gridX="0" gridY="0" anchor="18"/><ActionEvent taskNames="Opened"/></hyperlink>
<hyperlink name="lnkBare"><gbc gridX="0" gridY="1" anchor="18"/></hyperlink>
<textfield name="tfName"><gbc gridX="0" gridY="2"/></textfield>
</frame>
<frame name="fOther" title="Other">
<property name="layout"><layout layoutType="GridBag"/></property>
<label name="lOther" text="Other"><gbc gridX="0" gridY="0"/></label>
</frame>
<script><![CDATA[
var opened = "";
function init() {}
function Opened() { opened = opened + sys.GetEventSourceName() + ";"; }
]]></script>
</app>)";

class HyperlinkTest : public MediaAppTest {
 protected:
  void SetUp() override {
    MediaAppTest::SetUp();
    Run(kLinkApp);
  }
  // Sends the event straight to the link's widget, so its handlers have run on return and the
  // position may lie outside the widget, as a drag away from the link needs.
  void Mouse(std::string_view link, QEvent::Type type, QPoint at) {
    QWidget* widget = Widget(link);
    ASSERT_NE(widget, nullptr);
    // Qt reports the buttons held after the event, so a release carries none while a press or a
    // move carries the left one.
    Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  }
  // Reads the text from the window rather than the element, so a test can tell whether a change
  // reached both.
  std::string WindowText(std::string_view link) { return qt_->GetWindowText(FindComponentWindow(Element(link))); }
};

TEST_F(HyperlinkTest, AClickRunsTheActionOnlyWhenReleasedOverTheLink) {
  ShowFrame("fLinks");
  Mouse("lnkDetails", QEvent::MouseButtonPress, {3, 3});
  Mouse("lnkDetails", QEvent::MouseMove, {3, 300});
  Mouse("lnkDetails", QEvent::MouseButtonRelease, {3, 300});
  EXPECT_EQ(Eval("opened"), "");

  // The focus is put elsewhere first, so the last check would notice a press that moved it.
  Eval("tfName.SetFocus()");
  Mouse("lnkDetails", QEvent::MouseButtonPress, {3, 3});
  Mouse("lnkDetails", QEvent::MouseButtonRelease, {4, 4});
  EXPECT_EQ(Eval("opened"), "lnkDetails;");
  EXPECT_EQ(Eval("fLinks.GetFocusComponentName()"), "tfName") << "a link takes no focus";
}

TEST_F(HyperlinkTest, ALinkMayShowAnotherFrameFromItsAction) {
  // Replaces the function of the same name from the application's script, so the link's unchanged
  // taskNames now leads to this one.
  Eval("function Opened() { fOther.SetVisible(true); }");
  ShowFrame("fLinks");
  Mouse("lnkDetails", QEvent::MouseButtonPress, {3, 3});
  Mouse("lnkDetails", QEvent::MouseButtonRelease, {3, 3});
  QApplication::processEvents();
  EXPECT_EQ(GetCurrentFrame(), Element("fOther"));
}

TEST_F(HyperlinkTest, ScriptMethodsKeepTextAndDataInTheElement) {
  EXPECT_EQ(Eval("lnkBare.GetText()"), "");
  EXPECT_EQ(Eval("lnkBare.GetUserData()"), "");
  EXPECT_EQ(Eval("lnkDetails.GetUserData()"), "d1");
  // Numbers are not taken as text: both calls leave the old values in place.
  Eval("lnkDetails.SetText(42); lnkDetails.SetUserData(7)");
  EXPECT_EQ(Eval("lnkDetails.GetText()"), "Open && view");
  EXPECT_EQ(Eval("lnkDetails.GetUserData()"), "d1");

  // The raw literal hands the script two backslashes, which it reads as one backslash followed by
  // n. The element stores that pair as a carriage return and a line feed, so the value becomes
  // "line", CR, LF, "one".
  Eval(R"(lnkDetails.SetUserData("line\\none"))");
  EXPECT_EQ(Attribute("lnkDetails", "data"), "line\r\none");
  EXPECT_EQ(Eval("lnkDetails.GetUserData()"), "line\r\none");
  Eval(R"(lnkDetails.SetUserData(""))");
  EXPECT_EQ(Attribute("lnkDetails", "data"), "");

  ShowFrame("fLinks");
  EXPECT_EQ(WindowText("lnkDetails"), "Open && view") << "the text reaches the window as written";
  Eval(R"(lnkDetails.SetText("Track & trace"))");
  EXPECT_EQ(Attribute("lnkDetails", "text"), "Track & trace");
  EXPECT_EQ(WindowText("lnkDetails"), "Track & trace");
}

TEST_F(HyperlinkTest, HostInstructionsSetTextAndData) {
  // In the script string \n is a real newline that ends an instruction, while \\n stays a
  // backslash and n inside the value and is stored as CR LF. The hidden frame's window later
  // starts with the changed text.
  Eval(R"(sys.ProcessInstructions("1|0|lnkDetails|DI|While hidden\n1|0|lnkDetails|SU|a\\nb\n"))");
  EXPECT_EQ(Attribute("lnkDetails", "text"), "While hidden");
  EXPECT_EQ(Attribute("lnkDetails", "data"), "a\r\nb");
  ShowFrame("fLinks");
  EXPECT_EQ(WindowText("lnkDetails"), "While hidden");

  // The unknown code XX must neither disturb the instructions before it nor raise a message box.
  Eval(R"(sys.ProcessInstructions("1|0|lnkDetails|DI|Shown\n0|lnkDetails|SU\n0|lnkDetails|XX|ignored\n"))");
  EXPECT_EQ(WindowText("lnkDetails"), "Shown");
  EXPECT_EQ(Attribute("lnkDetails", "data"), "") << "SU without a value stores an empty text";
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(HyperlinkTest, AnRpcReplyReachesTheLink) {
  testing::LoopbackServer server("HTTP/1.0 200 OK\r\n\r\n1|0|lnkDetails|DI|Via rpc\n1|0|lnkDetails|SU|order 7\n");
  ShowFrame("fLinks");
  // The link is read right after this call without any waiting, so the reply has to be applied by
  // the time Execute returns.
  Eval("rpc.SetURL('" + server.Url("/reply") + "'); rpc.Execute()");
  EXPECT_EQ(WindowText("lnkDetails"), "Via rpc");
  EXPECT_EQ(Eval("lnkDetails.GetUserData()"), "order 7");
}

}  // namespace
}  // namespace tovrel
