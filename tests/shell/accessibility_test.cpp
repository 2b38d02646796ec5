// What a screen reader learns of the reader: the device window with a frame
// holding every kind of control, on the offscreen platform with the
// accessibility interfaces active and an observer of their events.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "documents/document_store.h"
#include "documents/dom_tree.h"
#include "forms/component_table.h"
#include "platform/message_box.h"
#include "platform/qt/accessibility.h"
#include "platform/qt/date_chooser_dialog.h"
#include "platform/qt/qt_grid_window.h"
#include "platform/qt/line_field_window.h"
#include "platform/qt/qt_window_system.h"
#include "runtime/application.h"
#include "runtime/runtime_state.h"
#include "runtime/startup.h"
#include "script/engine.h"
#include "shell/host_catalog.h"
#include "shell/shell_windows.h"
#include "shell/strip_accessibility.h"
#include "shell/title_strip.h"
#include "table/grid_data.h"
#include "table/grid_window.h"
#include "tests/platform/qt_app.h"
#include "tests/shell/shell_fixture.h"
#include "widgets/status_strip.h"

namespace tovrel {
namespace {

// Every kind of control: labelled fields in a bordered panel, a drop-down
// list, a date field, a text area, a field that follows a button (and so has
// no label), a link, a picture, and a table with a hidden column, a link
// column and a two-line heading. Every event appends "<kind>:<source>;".
constexpr char kEveryApp[] = R"(<?xml version="1.0"?>
<app name="Every" initTasklist="init">
<frame name="fMain" title="Orders &amp; more" msg="Ready">
<property name="layout"><layout layoutType="GridBag"/></property>
<panel name="pCustomer"><property name="layout"><layout layoutType="GridBag"/></property>
<property name="border"><border borderType="2" lineWidth="1" borderTitle="Customer"/></property>
<label name="lName" text="Name"><gbc gridX="0" gridY="0"/></label>
<textfield name="tfName" columns="6" text="Ann"><gbc gridX="1" gridY="0"/></textfield>
<label name="lPin" text="P&amp;IN"><gbc gridX="0" gridY="1"/></label>
<passwordfield name="pfPin" columns="4" text="4711"><gbc gridX="1" gridY="1"/></passwordfield>
<gbc gridX="0" gridY="0" gridWidth="2"/>
</panel>
<label name="lProduct" text="Product"><gbc gridX="0" gridY="1"/></label>
<combobox name="coProduct" columns="6"><listItem text="Widget"/><listItem text="Sprocket"/><gbc gridX="1" gridY="1"/></combobox>
<label name="lWhen" text="Deliver by"><gbc gridX="0" gridY="2"/></label>
<textfield name="tfWhen" columns="6" fieldType="3" text="12/24/2003"><gbc gridX="1" gridY="2"/></textfield>
<label name="lNotes" text="Notes"><gbc gridX="0" gridY="3"/></label>
<textpane name="tpNotes" columns="8" text="Handle with care"><gbc gridX="1" gridY="3"/></textpane>
<button name="bSend" label="Send"><gbc gridX="0" gridY="4"/><ActionEvent taskNames="Sent"/></button>
<textfield name="tfFree" columns="4"><gbc gridX="1" gridY="4"/></textfield>
<checkbox name="cbExpress" label="Express"><gbc gridX="0" gridY="5"/></checkbox>
<hyperlink name="lnkMore" text="See &amp;more"><gbc gridX="1" gridY="5"/><ActionEvent taskNames="More"/></hyperlink>
<image name="iLogo" width="8" height="8"><gbc gridX="0" gridY="6"/></image>
<table name="tList" initialRowCount="6" visibleRowCount="2">
<textCellEditor name="cNo" colTitle="No" columns="3"/>
<textCellEditor name="cHidden" colTitle="Hidden" columns="3" isVisible="false"/>
<hyperlinkCellEditor name="cOpen" colTitle="Open\nnow" columns="4"><ActionEvent taskNames="Opened"/></hyperlinkCellEditor>
<ListSelectionEvent taskNames="Picked"/>
<gbc gridX="1" gridY="6"/>
</table>
</frame>
<script><![CDATA[
var log = "";
function init() {
  for (var r = 0; r < 6; r++) { tList.SetCellData(r, 0, "n" + r); tList.SetCellData(r, 1, "h" + r); tList.SetCellData(r, 2, "open " + r); }
}
function Sent() { log += "B:" + sys.GetEventSourceName() + ";"; }
function More() { log += "A:" + sys.GetEventSourceName() + ";"; }
function Opened() { log += "A:" + sys.GetEventSourceName() + ":" + tList.GetSelectedRow() + ";"; }
function Picked() { log += "L:" + sys.GetEventSourceName() + ":" + tList.GetSelectedRow() + ";"; }
]]></script>
</app>)";

// What Observe keeps of one accessibility event. The event object is the sender's and is not kept,
// so the fields are copied out while the handler runs. The object pointer is not owned; the tests
// compare it and do not follow it. The position stays -1 for events that carry no text change.
struct Observed {
  QAccessible::Event type;
  QObject* object;
  int child;
  QString text;  // what a text event carries
  int position;
};

// The update handler is a plain function with no context argument, so it and the tests meet in
// this one list. SetUp and TearDown empty it, so no test reads the events of another.
std::vector<Observed>& Events() {
  static std::vector<Observed> events;
  return events;
}

// The event's type decides which subclass it is cast to, because Qt sends each of these types with
// its matching event class. Other types are stored too, with an empty text.
void Observe(QAccessibleEvent* event) {
  Observed seen{event->type(), event->object(), event->child(), QString(), -1};
  switch (event->type()) {
    case QAccessible::TextInserted:
      seen.text = static_cast<QAccessibleTextInsertEvent*>(event)->textInserted();
      seen.position = static_cast<QAccessibleTextInsertEvent*>(event)->changePosition();
      break;
    case QAccessible::TextRemoved:
      seen.text = static_cast<QAccessibleTextRemoveEvent*>(event)->textRemoved();
      seen.position = static_cast<QAccessibleTextRemoveEvent*>(event)->changePosition();
      break;
    case QAccessible::TextUpdated:
      // Both halves go into one string: replacing "Ann" by "Bo" is stored as "Ann|Bo". A search of
      // the text thus covers what was removed as well as what was inserted.
      seen.text = static_cast<QAccessibleTextUpdateEvent*>(event)->textRemoved() + QLatin1Char('|') +
                  static_cast<QAccessibleTextUpdateEvent*>(event)->textInserted();
      seen.position = static_cast<QAccessibleTextUpdateEvent*>(event)->changePosition();
      break;
    case QAccessible::ValueChanged:
      seen.text = static_cast<QAccessibleValueChangeEvent*>(event)->value().toString();
      break;
    default:
      break;
  }
  Events().push_back(seen);
}

// Starts the shell and opens the application anew for each test. The helpers go from an element's
// name to its node, its component window, its widget and at last its accessible interface, so a
// test can read one control through the script and through accessibility and compare the two.
class AccessibilityTest : public testing::ShellAppTest {
 protected:
  AccessibilityTest() : ShellAppTest("Every") {}

  void SetUp() override {
    // A fatal failure inside StartShell returns from that call only; the macro makes SetUp stop as
    // well, before it uses a shell that did not start.
    ASSERT_NO_FATAL_FAILURE(StartShell(RunMode::kHeadless, [] {
      // The observer first: the reader's filter passes on to it what the desktop would get.
      QAccessible::installUpdateHandler(Observe);
      // The offscreen platform has no screen reader to switch this on, and Qt's widgets leave out
      // many updates while accessibility is inactive.
      QAccessible::setActive(true);
      InstallShellAccessibility();
    }));
    system_ = platform::QtWindows();
    DomNode* document = nullptr;
    // The name must be the one that Eval and Element use, since both find the document by it.
    ASSERT_EQ(ParseApplication("Every", kEveryApp, &document), 0);
    ASSERT_EQ(InvokeApplication(document, "Every"), 0);
    Eval("fMain.SetVisible(true)");
    // Showing the frame leaves work in the event queue; the tests need it done before they ask for
    // places and states.
    QApplication::processEvents();
    ASSERT_NE(Widget("tList"), nullptr);
    // Drops what start-up and the first showing reported, so a test finds the events of its own
    // steps.
    Events().clear();
  }

  // The reader stops while the observer is still installed. What it reports on the way down
  // therefore still lands in the list, which is emptied last, so that no pointer to a destroyed
  // widget stays in it.
  void TearDown() override {
    StopReader();
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::setActive(false);
    Events().clear();
  }

  // A script error is recorded as a failure with the code in its message, but the test goes on
  // with whatever result holds, empty if nothing was written to it.
  static std::string Eval(std::string_view code) {
    std::string result;
    EXPECT_TRUE(EvaluateText("Every", code, &result)) << code;
    return result;
  }
  // Looks the document and the element up on each call, so nothing here can outlive a closed
  // application.
  static DomNode* Element(std::string_view name) { return FindElementByName(FindDocument("Every"), name); }
  QWidget* Widget(std::string_view name) const { return system_->WidgetOf(FindComponentWindow(Element(name))); }
  // Qt caches one interface for an object and owns it. The tests may therefore hold the pointer
  // over several steps and must not delete it.
  static QAccessibleInterface* Of(QObject* object) { return QAccessible::queryAccessibleInterface(object); }
  QAccessibleInterface* Of(std::string_view name) const { return Of(Widget(name)); }

  // The names of the interfaces that label iface (or that iface labels).
  static QStringList Related(QAccessibleInterface* iface, QAccessible::Relation relation) {
    // The names keep the order of the relations. Callers compare the whole list, so a second label
    // would fail a test as much as a missing one.
    QStringList names;
    for (const auto& [other, kind] : iface->relations(relation)) names << other->text(QAccessible::Name);
    return names;
  }

  // Runs queued accessibility actions.
  static void Settle() {
    // An action that runs may queue further work, hence several rounds. processEvents returns when
    // nothing is pending, so spare rounds do not wait.
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
  }

  // Runs events until a pop-up menu has opened and closed again, handing
  // it to inspect while open; false when none opened.
  static bool WhenPopupOpens(const std::function<void(QMenu*)>& inspect) {
    // The caller starts the action first and then calls this. That works because the menu opens
    // from the event queue, during Settle, when the observer is already in place.
    bool opened = false;
    SetPopupOpenObserver([&](QMenu* popup) {
      opened = true;
      inspect(popup);
      popup->close();
    });
    Settle();
    // The observer refers to the local flag and to inspect, so it must be gone before this
    // function returns.
    SetPopupOpenObserver({});
    return opened;
  }

  // Null until SetUp has started the shell; not owned by the fixture.
  platform::QtWindowSystem* system_ = nullptr;
};

// Compares one row of expectations per control with what its interface reports, before any control
// has the focus, and then moves the focus to one field to see the state follow.
TEST_F(AccessibilityTest, EveryControlHasItsRoleNameValueLabelAndStates) {
  struct Case {
    const char* element;
    QAccessible::Role role;
    const char* name;
    const char* value;      // null: not checked
    const char* labelledBy;  // "" for none
    bool editable;
    bool focusable;
  };
  const Case cases[] = {
      {"lName", QAccessible::StaticText, "Name", nullptr, "", false, false},
      {"tfName", QAccessible::EditableText, "Name", "Ann", "Name", true, true},
      {"lPin", QAccessible::StaticText, "P&IN", nullptr, "", false, false},
      {"pfPin", QAccessible::EditableText, "P&IN", "****", "P&IN", true, true},
      {"coProduct", QAccessible::ComboBox, "Product", "Widget", "Product", false, true},
      {"tfWhen", QAccessible::EditableText, "Deliver by", "12/24/2003", "Deliver by", true, true},
      {"tpNotes", QAccessible::EditableText, "Notes", "Handle with care", "Notes", false, true},
      {"bSend", QAccessible::Button, "Send", nullptr, "", false, true},
      {"tfFree", QAccessible::EditableText, "", "", "", true, true},
      {"cbExpress", QAccessible::CheckBox, "Express", nullptr, "", false, true},
      {"lnkMore", QAccessible::Link, "See more", nullptr, "", false, false},
      {"iLogo", QAccessible::Graphic, "iLogo", nullptr, "", false, false},
      {"tList", QAccessible::Table, "", nullptr, "", false, true},
      {"pCustomer", QAccessible::Pane, "", nullptr, "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    QAccessibleInterface* iface = Of(c.element);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), c.role);
    // The markup's "P&amp;IN" arrives as "P&IN" and is read with its ampersand, while the link's
    // "See &amp;more" is read as "See more".
    EXPECT_EQ(iface->text(QAccessible::Name), QString::fromLatin1(c.name));
    if (c.value) {
      EXPECT_EQ(iface->text(QAccessible::Value), QString::fromLatin1(c.value));
    }
    const QStringList labels = Related(iface, QAccessible::Label);
    // An empty labelledBy stands for an empty list and not for a label with an empty name: the
    // first character being the terminator selects QStringList{}.
    EXPECT_EQ(labels, *c.labelledBy ? QStringList{QString::fromLatin1(c.labelledBy)} : QStringList{});
    const QAccessible::State state = iface->state();
    // The state flags are one-bit integers; the casts make them compare and print as the bools of
    // the table.
    EXPECT_EQ(bool(state.editable), c.editable);
    EXPECT_EQ(bool(state.focusable), c.focusable);
    // Nothing has been given the focus yet, so no control may claim it.
    EXPECT_FALSE(state.focused);
  }
  // The labels name what they label; the password field says it is one.
  EXPECT_EQ(Related(Of("lName"), QAccessible::Labelled), QStringList{QStringLiteral("Name")});
  EXPECT_EQ(Related(Of("lNotes"), QAccessible::Labelled), QStringList{QStringLiteral("Notes")});
  EXPECT_TRUE(Of("pfPin")->state().passwordEdit);
  EXPECT_FALSE(Of("tfName")->state().passwordEdit);
  // The notes are focusable but not editable in the table above, so the interface must say
  // read-only while the text can still be reached and read.
  EXPECT_TRUE(Of("tpNotes")->state().readOnly);
  EXPECT_TRUE(Of("tpNotes")->state().multiLine);
  // The bordered panel's border window is a grouping named by its title.
  QAccessibleInterface* border = Of(Widget("pCustomer")->parentWidget());
  EXPECT_EQ(border->role(), QAccessible::Grouping);
  EXPECT_EQ(border->text(QAccessible::Name), QStringLiteral("Customer"));

  // Focus is true to the screen: the field with the focus, and only it.
  Widget("tfName")->setFocus(Qt::TabFocusReason);
  // Lets the focus change take effect before the states are asked for.
  QApplication::processEvents();
  EXPECT_TRUE(Of("tfName")->state().focused);
  EXPECT_FALSE(Of("pfPin")->state().focused);
}

// Reads the three strips around the frame, then opens a pop-up menu through the accessible action
// of a menu word.
TEST_F(AccessibilityTest, TheStripsAreATitleAStatusBarAndAMenuBar) {
  QAccessibleInterface* title = Of(system_->WidgetOf(GetTitleWindow()));
  EXPECT_EQ(title->role(), QAccessible::TitleBar);
  EXPECT_EQ(title->text(QAccessible::Name), QStringLiteral("Orders & more"));

  QAccessibleInterface* status = Of(system_->WidgetOf(GetStatusWindow()));
  EXPECT_EQ(status->role(), QAccessible::StatusBar);
  // Compared with the stored message and not with a literal, so the check holds whatever start-up
  // left in the status strip.
  EXPECT_EQ(status->text(QAccessible::Name), QString::fromLatin1(GetStoredStatusMessage()));
  Eval("fMain.SetMessage('Saved & sent')");
  // The interface fetched before the change is asked again: it must read the message at the time
  // of the call and not keep the earlier one.
  EXPECT_EQ(status->text(QAccessible::Name), QStringLiteral("Saved & sent"));

  MenuStripWindow* strip = GetMenuStripWindow();
  ASSERT_NE(strip, nullptr);
  QAccessibleInterface* menu = Of(strip);
  EXPECT_EQ(menu->role(), QAccessible::MenuBar);
  // Must stop the test on a mismatch, because the loop uses the children without checking them for
  // null.
  ASSERT_EQ(menu->childCount(), 3);
  QStringList words;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(menu->child(i)->role(), QAccessible::MenuItem);
    EXPECT_EQ(menu->child(i)->parent(), menu);
    // Parent, index and child must agree in both directions, as a screen reader walks the tree
    // both up and down.
    EXPECT_EQ(menu->indexOfChild(menu->child(i)), i);
    words << menu->child(i)->text(QAccessible::Name);
  }
  EXPECT_EQ(words, (QStringList{"File", "Options", "Help"}));

  // Its item opens the pop-up menu, the first item active, the About box's keys shown.
  QStringList seen;
  // This only queues the opening; the menu appears inside WhenPopupOpens below, after the observer
  // is set.
  menu->child(1)->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
  EXPECT_TRUE(WhenPopupOpens([&](QMenu* popup) {
    // With no active item an empty string takes the first place, so the comparison fails instead
    // of following a null pointer.
    seen << (popup->activeAction() ? popup->activeAction()->text() : QString());
    for (QAction* action : popup->actions()) {
      // Adds just the items that have keys, as "text=keys". The expected list has two entries: the
      // active first item, then the one item with a shortcut.
      if (!action->shortcut().isEmpty()) seen << action->text() + "=" + action->shortcut().toString();
    }
  }));
  EXPECT_EQ(seen, (QStringList{"E&xit", "&About Tovrel PDA Emulator=Alt+?"}));
}

// Changes the field in three ways, by typed keys, by an accessible insertion and by setting the
// window text, and then searches the recorded events for the digits used.
TEST_F(AccessibilityTest, PasswordCharactersReachNoScreenReader) {
  QWidget* pin = Widget("pfPin");
  QAccessibleInterface* iface = Of(pin);
  ASSERT_NE(iface->textInterface(), nullptr);
  EXPECT_EQ(iface->textInterface()->text(0, 4), QStringLiteral("****"));
  pin->setFocus(Qt::TabFocusReason);
  QTest::keyClicks(pin, "59");
  iface->editableTextInterface()->insertText(0, QStringLiteral("3"));
  platform::Windows().SetWindowText(FindComponentWindow(Element("pfPin")), "2468");
  // Shows that the real text did change behind the mask; the events looked at below come from
  // actual edits.
  EXPECT_EQ(Eval("pfPin.GetText()"), "2468");
  int textEvents = 0;
  for (const Observed& e : Events()) {
    // Other controls may rightly report digits, so their events are passed over.
    if (e.object != pin) continue;
    textEvents += e.text.isEmpty() ? 0 : 1;
    for (const char* secret : {"4", "5", "9", "3", "2", "6", "8"}) {
      // An update event's text holds its removed and inserted parts, so a digit in either of them
      // fails here.
      EXPECT_FALSE(e.text.contains(QLatin1String(secret))) << e.type << " " << e.text.toStdString();
    }
  }
  // Four characters, "2468", read as four asterisks: the length shows, the characters do not.
  EXPECT_EQ(iface->text(QAccessible::Value), QStringLiteral("****"));
}

TEST_F(AccessibilityTest, ALongOneLineFieldReadsWholeWithOffsetsInTheWholeText) {
  // Evaluated from left to right, this rounds three stretches down to a multiple of ten, so that
  // the script can build the text from whole runs of ten digits. A stretch of 1024 would give 3072
  // / 10 * 10 = 3070, or 307 runs.
  constexpr int kLength = 3 * platform::LineFieldWindow::kStretchLength / 10 * 10;
  Eval("var s = ''; for (var i = 0; i < " + std::to_string(kLength / 10) + "; i++) s += '0123456789'; tfName.SetText(s + 'END')");
  QAccessibleTextInterface* text = Of("tfName")->textInterface();
  ASSERT_EQ(text->characterCount(), kLength + 3);
  // The three letters follow the digits, so they are found at kLength only when offsets count from
  // the start of the whole text.
  EXPECT_EQ(text->text(kLength, kLength + 3), QStringLiteral("END"));
  EXPECT_EQ(text->text(0, 4), QStringLiteral("0123"));
  // Setting the text leaves the cursor behind its last character.
  EXPECT_EQ(text->cursorPosition(), kLength + 3);
  // What is added far into the text is read at its place in the whole text.
  auto* field = static_cast<platform::LineFieldWindow*>(Widget("tfName"));
  Eval("tfName.Append('X')");
  // With a stretch starting at 0, offsets in the stretch and in the whole text would be the same,
  // and the checks below would say nothing about converting one to the other.
  ASSERT_GT(field->StretchStart(), 0);
  // The old count, kLength + 3, is the offset of the added character.
  EXPECT_EQ(text->text(kLength + 3, kLength + 4), QStringLiteral("X"));
  EXPECT_EQ(text->characterCount(), kLength + 4);
  // Selects near the start of the text although the stretch began further on, so the selection
  // must be set and read back in offsets of the whole text.
  text->setSelection(0, 2, 5);
  int start = 0;
  int end = 0;
  text->selection(0, &start, &end);
  EXPECT_EQ(std::pair(start, end), std::pair(2, 5));
  Of("tfName")->editableTextInterface()->replaceText(2, 5, QStringLiteral("-"));
  // Offsets 2 up to but not including 5 are "234"; with "-" in their place "0123456789" begins
  // "01-56789", and its first four characters are "01-5".
  EXPECT_EQ(Eval("tfName.GetText().substring(0, 4)"), "01-5");
}

// Follows the table from its shape to its cells, then scrolls it, then selects rows from the
// script and through the interface.
TEST_F(AccessibilityTest, TheTableHasHeadingsCellsSelectionAndRowsInView) {
  QAccessibleInterface* table = Of("tList");
  QAccessibleTableInterface* cells = table->tableInterface();
  ASSERT_NE(cells, nullptr);
  EXPECT_EQ(cells->rowCount(), 6);
  EXPECT_EQ(cells->columnCount(), 2);  // the hidden column is left out
  EXPECT_EQ(cells->columnDescription(0), QStringLiteral("No"));
  // The line break in the heading is read as a space.
  EXPECT_EQ(cells->columnDescription(1), QStringLiteral("Open now"));
  // Headings first, then the cells row by row.
  EXPECT_EQ(table->childCount(), 2 + 6 * 2);
  // Index 1 is the second visible column; the hidden column takes no index among the children.
  EXPECT_EQ(table->child(1)->role(), QAccessible::ColumnHeader);
  EXPECT_EQ(table->child(1)->text(QAccessible::Name), QStringLiteral("Open now"));
  struct CellCase {
    int row, column;
    QAccessible::Role role;
    const char* text;
  };
  for (const CellCase& c : {CellCase{0, 0, QAccessible::Cell, "n0"}, CellCase{0, 1, QAccessible::Link, "open 0"},
                            CellCase{5, 0, QAccessible::Cell, "n5"}}) {
    QAccessibleInterface* cell = cells->cellAt(c.row, c.column);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->role(), c.role);
    EXPECT_EQ(cell->text(QAccessible::Name), QString::fromLatin1(c.text));
    // Two headings come first and each row adds two cells: row 5, column 0 is 2 + 5 * 2 + 0 = 12
    // of the indices 0 to 13.
    EXPECT_EQ(table->indexOfChild(cell), 2 + c.row * 2 + c.column);
    EXPECT_EQ(cell->tableCellInterface()->rowIndex(), c.row);
    EXPECT_EQ(cell->tableCellInterface()->columnIndex(), c.column);
    // Guards the [0] on the next line, which needs a non-empty list.
    ASSERT_EQ(cell->tableCellInterface()->columnHeaderCells().size(), 1);
    // The same pointer is expected, not just an equal name, so a reader moving from a cell to its
    // heading arrives at the table's own child.
    EXPECT_EQ(cell->tableCellInterface()->columnHeaderCells()[0], table->child(c.column));
  }
  // Rows count from 0, so 6 is the first one past the end and must give null.
  EXPECT_EQ(cells->cellAt(6, 0), nullptr);
  // Two rows are in view; the others are off screen until the table scrolls.
  EXPECT_FALSE(cells->cellAt(1, 0)->state().invisible);
  EXPECT_TRUE(cells->cellAt(2, 0)->state().invisible);
  EXPECT_FALSE(cells->cellAt(0, 0)->rect().isEmpty());
  auto* grid = static_cast<platform::GridWindow*>(Widget("tList"));
  // One single step moves the view by a row: rows 0 and 1 were in view, then rows 1 and 2.
  grid->Bar(platform::ScrollBar::kVertical)->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  QApplication::processEvents();
  EXPECT_TRUE(cells->cellAt(0, 0)->state().invisible);
  EXPECT_FALSE(cells->cellAt(2, 0)->state().invisible);
  // A cell out of view keeps its interface but has no place on the screen, so its rectangle is
  // empty.
  EXPECT_TRUE(cells->cellAt(0, 0)->rect().isEmpty());

  // The highlighted row is the selection, and its change is told.
  Events().clear();
  Eval("tList.SetSelectedRow(3)");
  QApplication::processEvents();
  grid->repaint();
  EXPECT_EQ(cells->selectedRows(), QList<int>{3});
  EXPECT_TRUE(cells->isRowSelected(3));
  EXPECT_TRUE(cells->cellAt(3, 0)->state().selected);
  EXPECT_FALSE(cells->cellAt(2, 0)->state().selected);
  // Selecting another row is what a click on it does: the list event runs.
  EXPECT_TRUE(cells->selectRow(4));
  Settle();
  EXPECT_EQ(cells->selectedRows(), QList<int>{4});
  // The log has no entry for row 3: selecting it from the script raised no list event, while
  // selecting row 4 through the interface did.
  EXPECT_EQ(Eval("log"), "L:tList:4;");
}

// A click and an action raise the same events: the same log, the same source.
TEST_F(AccessibilityTest, TheActionsOfALinkAndALinkCellDoWhatAClickDoes) {
  QWidget* link = Widget("lnkMore");
  QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(3, 3));
  // Kept as the expected result for the action, so both ways are compared with each other and not
  // just with a constant.
  const std::string clickedLink = Eval("log");
  Eval("log = ''");
  ASSERT_EQ(Of(link)->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
  Of(link)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  Settle();
  EXPECT_EQ(Eval("log"), clickedLink);
  // Pins the shared result to a real entry; without this, two empty logs would count as equal.
  EXPECT_EQ(clickedLink, "A:lnkMore;");

  auto* grid = Widget("tList");
  QAccessibleTableInterface* cells = Of(grid)->tableInterface();
  // Row 1 is in view, so its rectangle is not empty. Column 1 here is cOpen, the script's column
  // 2, as the hidden column is left out.
  const QRect cell = cells->cellAt(1, 1)->rect();
  // Accessible rectangles are in screen coordinates, while the mouse events below take positions
  // inside the grid.
  const QPoint centre = grid->mapFromGlobal(cell.center());
  Eval("log = ''");
  QTest::mousePress(grid, Qt::LeftButton, {}, centre);
  QTest::mouseRelease(grid, Qt::LeftButton, {}, centre);
  const std::string clickedCell = Eval("log");
  // The click left row 1 selected. Without clearing it, GetSelectedRow would return 1 even if the
  // action selected nothing.
  Eval("log = ''; tList.ClearRowSelection()");
  cells->cellAt(1, 1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  Settle();
  EXPECT_EQ(Eval("log"), clickedCell);
  // No list entry comes with it: a click on a link cell raises the link's event alone.
  EXPECT_EQ(clickedCell, "A:cOpen:1;");
  // Also on a row out of view, which no click could reach.
  Eval("log = ''");
  ASSERT_TRUE(cells->cellAt(5, 1)->state().invisible);
  cells->cellAt(5, 1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  Settle();
  // The 5 comes from GetSelectedRow, so the action must have selected the row before the event
  // ran, though the row is out of view.
  EXPECT_EQ(Eval("log"), "A:cOpen:5;");
}

// Opens the drop-down list, moves to its second item, chooses it with Return and checks that the
// focus goes back from the item to the box.
TEST_F(AccessibilityTest, AClosedListLeavesNoItemFocused) {
  auto* combo = qobject_cast<QComboBox*>(Widget("coProduct"));
  ASSERT_NE(combo, nullptr);
  combo->setFocus(Qt::TabFocusReason);
  QAccessibleInterface* iface = Of(combo);
  iface->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
  // The list opens from the event queue, so it is not yet visible when doAction returns.
  Settle();
  ASSERT_TRUE(combo->view()->isVisible());
  EXPECT_TRUE(iface->state().expanded);
  // Moves the highlight to "Sprocket" without choosing it, as an arrow key would while the list is
  // open.
  combo->view()->setCurrentIndex(combo->model()->index(1, 0));
  QAccessibleInterface* list = iface->child(0);
  ASSERT_EQ(list->childCount(), 2);
  // This pointer is used again after the list has closed, which is the point of the test: the
  // item's interface remains and must report its state anew.
  QAccessibleInterface* sprocket = list->child(1);
  EXPECT_EQ(sprocket->text(QAccessible::Name), QStringLiteral("Sprocket"));
  EXPECT_EQ(sprocket->role(), QAccessible::ListItem);
  EXPECT_TRUE(sprocket->state().focused);

  Events().clear();
  QTest::keyClick(combo->view(), Qt::Key_Return);
  Settle();
  ASSERT_FALSE(combo->view()->isVisible());
  EXPECT_FALSE(sprocket->state().focused);
  // The item is still the chosen one, so selected stays true while focused becomes false.
  EXPECT_TRUE(sprocket->state().selected);
  EXPECT_TRUE(iface->state().focused);
  EXPECT_EQ(iface->text(QAccessible::Value), QStringLiteral("Sprocket"));
}

// Sends each key to a focused text field and watches whether a pop-up menu appears, with two near
// misses that must open nothing.
TEST_F(AccessibilityTest, F10ShiftF10AndTheMenuKeyOpenThePopupMenu) {
  struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool opens;
  };
  const Key keys[] = {
      {Qt::Key_F10, Qt::NoModifier, true},
      {Qt::Key_F10, Qt::ShiftModifier, true},
      {Qt::Key_Menu, Qt::NoModifier, true},
      {Qt::Key_F10, Qt::ControlModifier, false},
      {Qt::Key_F9, Qt::NoModifier, false},
  };
  QWidget* field = Widget("tfName");
  field->setFocus(Qt::TabFocusReason);
  for (const Key& k : keys) {
    SCOPED_TRACE(QKeySequence(k.key | k.modifiers).toString().toStdString());
    QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers);
    // sendEvent runs the handlers before it returns and does not take the event over, so an event
    // on the stack is fine.
    QApplication::sendEvent(field, &press);
    // The observer closes the menu before the next key is sent, so one key's menu cannot be
    // counted for another.
    EXPECT_EQ(WhenPopupOpens([](QMenu*) {}), k.opens);
  }
  // Typing still reaches the field.
  EXPECT_EQ(Eval("tfName.GetText()"), "Ann");
}

}  // namespace
}  // namespace tovrel

namespace tovrel {
namespace {

// What a screen reader asks at the caret: every boundary at every offset of
// a text area holding a line longer than a block, and of one-line fields.
TEST_F(AccessibilityTest, TextAroundEveryOffsetIsAnsweredWithinTheText) {
  // The text is "first line" and a line break (11 characters), 300 times "abc " (1200), then a
  // line break and "last" (5), 1216 in all.
  Eval("var s = ''; for (var i = 0; i < 300; i++) s += 'abc '; tpNotes.SetText('first line\\n' + s + '\\nlast')");
  Eval("tfFree.SetText('/work/samples/orders/orders.cfg')");
  for (const char* name : {"tpNotes", "tfName", "pfPin", "tfFree"}) {
    SCOPED_TRACE(name);
    QAccessibleTextInterface* text = Of(name)->textInterface();
    const int count = text->characterCount();
    ASSERT_GT(count, 0);
    // Takes both ends, their neighbours and the middle. The last value, count, is where the caret
    // stands after the final character, so it must be a valid offset. For "Ann" the offsets are 0,
    // 1, 1, 2 and 3.
    for (int offset : {0, 1, count / 2, count - 1, count}) {
      for (auto boundary : {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::SentenceBoundary,
                            QAccessible::ParagraphBoundary, QAccessible::LineBoundary, QAccessible::NoBoundary}) {
        // Start values that no answer may have: if textAtOffset left them untouched, the first
        // comparison below would fail.
        int start = -2;
        int end = -2;
        const QString at = text->textAtOffset(offset, boundary, &start, &end);
        EXPECT_LE(0, start);
        EXPECT_LE(start, end);
        EXPECT_LE(end, count);
        // The text and the range come back separately, so they must describe the same piece; for
        // the password field both are masked.
        EXPECT_EQ(at, text->text(start, end)) << offset << " " << boundary;
        // The results are not compared. The calls are made at the outermost offsets too, where
        // there may be nothing before or after.
        text->textBeforeOffset(offset, boundary, &start, &end);
        text->textAfterOffset(offset, boundary, &start, &end);
      }
      text->characterRect(offset);
    }
  }
  // Words of a path: each name with the separator after it.
  QAccessibleTextInterface* path = Of("tfFree")->textInterface();
  // In "/work/samples/..." offset 0 is the first separator, offset 2 the "o" of "work" and offset
  // 7 the "a" of "samples". The last two lie inside their words, so the answer must reach back to
  // the start of the word.
  for (const auto& [offset, word] : {std::pair{0, "/"}, std::pair{2, "work/"}, std::pair{7, "samples/"}}) {
    int start = 0;
    int end = 0;
    EXPECT_EQ(path->textAtOffset(offset, QAccessible::WordBoundary, &start, &end), QString::fromLatin1(word));
  }
  // The text area reads its long line as one line.
  QAccessibleTextInterface* notes = Of("tpNotes")->textInterface();
  int start = 0;
  int end = 0;
  // Offset 20 lies in the second line, which starts at 11, after the ten letters of "first line"
  // and its line break.
  const QString line = notes->textAtOffset(20, QAccessible::LineBoundary, &start, &end);
  EXPECT_EQ(start, 11);
  EXPECT_TRUE(line.startsWith(QStringLiteral("abc abc")));
  // The line has 300 * 4 = 1200 characters; the bound is a minimum, so a line break counted with
  // the line is accepted.
  EXPECT_GE(line.size(), 1200);
}

}  // namespace
}  // namespace tovrel

namespace tovrel {
namespace {

// Searches the interface itself and then its children, depth first, and stops at the first name
// that equals the text exactly. A null child is skipped, not followed.
bool ReadsSomewhere(QAccessibleInterface* iface, const QString& text) {
  if (iface->text(QAccessible::Name) == text) return true;
  for (int i = 0; i < iface->childCount(); ++i) {
    if (QAccessibleInterface* child = iface->child(i); child && ReadsSomewhere(child, text)) return true;
  }
  return false;
}

// Both dialogs are built on the stack and questioned without being shown or run, so no event loop
// has to be ended.
TEST_F(AccessibilityTest, BoxesAndTheDateChooserAreDialogsNamedByTheirCaption) {
  QMessageBox box(QMessageBox::Information, QStringLiteral("Orders"), QStringLiteral("Saved & sent"), QMessageBox::Ok,
                  GetDeviceWindow());
  QAccessibleInterface* iface = Of(&box);
  EXPECT_EQ(iface->role(), QAccessible::Dialog);
  EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Orders"));
  // The caption is the dialog's name and the message its description; the next check also wants
  // the message as the name of the dialog or of something inside it.
  EXPECT_EQ(iface->text(QAccessible::Description), QStringLiteral("Saved & sent"));
  EXPECT_TRUE(ReadsSomewhere(iface, QStringLiteral("Saved & sent")));

  // The chooser gets an empty optional as its second argument, and its caption and buttons must
  // still be there to read.
  platform::DateChooserDialog chooser(Widget("tfWhen"), std::nullopt);
  QAccessibleInterface* dialog = Of(&chooser);
  EXPECT_EQ(dialog->role(), QAccessible::Dialog);
  EXPECT_EQ(dialog->text(QAccessible::Name), QString::fromLatin1(platform::kDateChooserCaption));
  EXPECT_TRUE(ReadsSomewhere(dialog, QStringLiteral("OK")));
}

}  // namespace
}  // namespace tovrel
