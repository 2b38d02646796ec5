#include "shell/headless_runner.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <QPointer>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>

#include "devices/scanner.h"
#include "devices/serial_mock.h"
#include "devices/serial_port.h"
#include "documents/dom_tree.h"
#include "forms/component_table.h"
#include "forms/date_text.h"
#include "forms/element_kind.h"
#include "forms/frame.h"
#include "forms/layout_records.h"
#include "forms/text_field.h"
#include "platform/date_dialog.h"
#include "platform/message_box.h"
#include "platform/qt/date_chooser_dialog.h"
#include "platform/qt/qt_window_system.h"
#include "shell/app_menus.h"
#include "shell/expect_report.h"
#include "shell/headless_session.h"
#include "shell/screen_state.h"
#include "shell/screenshot_compare.h"
#include "shell/shell_windows.h"
#include "shell/title_strip.h"
#include "table/grid_data.h"
#include "table/grid_window.h"
#include "table/table.h"
#include "widgets/status_strip.h"

namespace tovrel {
namespace {

class ShellRunnerHost : public RunnerHost {
 public:
  void RunPendingMessages() override { SettleEvents(); }
  bool SaveScreenshot(const std::string& path) override { return WriteDeviceScreenshot(path); }
  void ChooseMenuCommand(int id) override { RunPopupCommand(StripKind::kMenu, id); }
};

// One entry of the component table as the runner sees it.
struct Control {
  DomNode* node = nullptr;
  platform::WindowHandle window = nullptr;
  std::string tag;   // element name; "border" for a panel's border window
  std::string name;  // `name`, of the panel for its border
  ElementKind kind = ElementKind::kOther;
};

struct Failure {
  enum class Kind { kAction, kMismatch };
  std::string reason;
  Kind kind = Kind::kAction;  // a mismatch is printed as it is, without the action word
  std::string detail = {};    // further lines: the screen around it, wanted and got
};

QWidget* WidgetOf(platform::WindowHandle window) {
  platform::QtWindowSystem* system = platform::QtWindows();
  return system && window ? system->WidgetOf(window) : nullptr;
}

QWidget* ContentWidget() { return WidgetOf(GetFormsContentWindow()); }

std::string NameOf(const DomNode* element) { return ControlName(element); }

Control DescribeEntry(const Component& entry) {
  Control control;
  control.node = entry.node;
  control.window = entry.window;
  if (entry.node == nullptr) return control;
  if (entry.node->kind == NodeKind::kAttribute) {
    // A panel's border window is registered with the panel's border record.
    control.tag = "border";
    control.name = NameOf(GetParent(entry.node));
    return control;
  }
  control.tag = std::string(entry.node->nameView());
  control.name = NameOf(entry.node);
  control.kind = GetElementKind(entry.node);
  return control;
}

std::vector<Control> ShownControls() {
  const ComponentTable& table = GetComponentTable();
  std::vector<Control> controls;
  for (uint32_t i = 0; i < table.count && i < static_cast<uint32_t>(kMaxComponents); ++i) {
    controls.push_back(DescribeEntry(table.entries[i]));
  }
  return controls;
}

// Multi-line fields hold "\r\n" line ends; actions files write "\n".
std::string ToActionLines(std::string text) {
  std::string lines;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    lines += text[i];
  }
  return lines;
}

bool HasCaption(ElementKind kind) {
  return kind == ElementKind::kLabel || kind == ElementKind::kButton || kind == ElementKind::kCheckBox ||
         kind == ElementKind::kHyperlink;
}

// The text a user reads on the control; nullopt for kinds without one.
std::optional<std::string> ShownText(const Control& control) {
  platform::WindowSystem& windows = platform::Windows();
  if (IsTextKind(control.kind)) return ToActionLines(windows.GetWindowText(control.window));
  // Captions reach their windows with "&" doubled; the user sees single ones.
  if (HasCaption(control.kind)) return StripMnemonics(windows.GetWindowText(control.window));
  if (control.kind == ElementKind::kComboBox) {
    return windows.ComboGetItemText(control.window, windows.ComboGetCurSel(control.window));
  }
  return std::nullopt;
}

bool IsShown(const Control& control) {
  QWidget* widget = WidgetOf(control.window);
  QWidget* content = ContentWidget();
  if (!widget) return false;
  return content ? widget->isVisibleTo(content) : !widget->isHidden();
}

// Bounds relative to the content window: from the window when there is one,
// else the stored layout record offset by the nearest ancestor's window.
platform::Rect ContentBoundsOf(const Control& control) {
  QWidget* content = ContentWidget();
  QWidget* widget = WidgetOf(control.window);
  if (widget && content && content->isAncestorOf(widget)) {
    QPoint origin = widget->mapTo(content, QPoint(0, 0));
    return {origin.x(), origin.y(), widget->width(), widget->height()};
  }
  ComponentBounds bounds;
  const DomNode* record = FindAttribute(control.node, kBoundsAttribute);
  if (!record || !DecodeBounds(record->value(), record->valueSize, &bounds)) return {};
  platform::Rect rect{bounds.x, bounds.y, bounds.width, bounds.height};
  for (const DomNode* up = GetParent(control.node); up; up = GetParent(up)) {
    QWidget* parent = WidgetOf(FindComponentWindow(up));
    if (parent && content && content->isAncestorOf(parent)) {
      QPoint origin = parent->mapTo(content, QPoint(0, 0));
      rect.x += origin.x();
      rect.y += origin.y();
      break;
    }
  }
  return rect;
}

std::string BoundsText(const platform::Rect& r) {
  return std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.width) + " " +
         std::to_string(r.height);
}

std::string ComboItems(const Control& control) {
  platform::WindowSystem& windows = platform::Windows();
  std::string items = "[";
  int count = windows.ComboGetCount(control.window);
  for (int i = 0; i < count; ++i) {
    if (i > 0) items += ",";
    items += QuoteText(windows.ComboGetItemText(control.window, i));
  }
  return items + "]";
}

constexpr std::string_view kCellProperty = ".cell";

const char* BoolText(bool value) { return value ? "true" : "false"; }

bool AnyKind(ElementKind) { return true; }
bool HasText(ElementKind kind) { return IsTextKind(kind) || HasCaption(kind) || kind == ElementKind::kComboBox; }
bool IsCheckBox(ElementKind kind) { return kind == ElementKind::kCheckBox; }
bool IsComboBox(ElementKind kind) { return kind == ElementKind::kComboBox; }
bool IsTable(ElementKind kind) { return kind == ElementKind::kTable; }
bool IsImage(ElementKind kind) { return kind == ElementKind::kImage; }
bool IsHyperlink(ElementKind kind) { return kind == ElementKind::kHyperlink; }

// A table's record, made current; null when it cannot be loaded.
const GridData* TableRecord(const Control& control) { return LoadGridData(control.node); }

// One number of a table's record, "-" when the table cannot be loaded.
template <auto kField>
std::string ReadRecord(const Control& control) {
  const GridData* record = TableRecord(control);
  return record ? std::to_string(record->*kField) : "-";
}

// The row lines of a table's dump: each row the window shows, its cells quoted.
std::string TableRows(const Control& control) {
  const GridData* found = TableRecord(control);
  if (found == nullptr) return {};
  GridData record = *found;
  std::string lines;
  uint32_t shown = ShownRowCount(record);
  for (uint32_t i = 0; i < shown; ++i) {
    uint32_t row = record.topRow + i;
    lines += "\n  row " + std::to_string(row) + " [";
    for (uint32_t k = 0; k < record.columnCount; ++k) {
      if (k > 0) lines += ",";
      lines += QuoteText(GetTableCell(control.node, row, k));
    }
    lines += "]";
  }
  return lines;
}

std::string ReadText(const Control& control) { return ShownText(control).value_or(""); }
std::string ReadChecked(const Control& control) { return BoolText(platform::Windows().GetCheck(control.window)); }
std::string ReadIndex(const Control& control) {
  return std::to_string(platform::Windows().ComboGetCurSel(control.window));
}
std::string ReadItem(const Control& control) {
  platform::WindowSystem& windows = platform::Windows();
  return windows.ComboGetItemText(control.window, windows.ComboGetCurSel(control.window));
}
// The picture's natural size as "WxH", "none" without one.
std::string ReadPicture(const Control& control) {
  int width = 0;
  int height = 0;
  if (!platform::Windows().GetWindowPictureSize(control.window, &width, &height)) return "none";
  return std::to_string(width) + "x" + std::to_string(height);
}
// The user data a link keeps in its element.
std::string ReadData(const Control& control) {
  const DomNode* data = FindAttribute(control.node, "data");
  return data ? std::string(data->textView()) : std::string();
}
std::string ReadVisible(const Control& control) { return BoolText(IsShown(control)); }
std::string ReadBounds(const Control& control) { return BoundsText(ContentBoundsOf(control)); }

enum class NeedsWindow { kNo, kYes };
enum class InDump { kNo, kQuoted, kPlain };

// The properties `expect NAME.PROPERTY` reads, and how `dump` shows them
// (bounds and visibility have their own places at the front of the line).
struct PropertySpec {
  std::string_view name;
  bool (*applies)(ElementKind);
  std::string (*read)(const Control&);
  NeedsWindow needsWindow;
  InDump inDump;
};

constexpr PropertySpec kProperties[] = {
    {"text", HasText, ReadText, NeedsWindow::kYes, InDump::kQuoted},
    {"checked", IsCheckBox, ReadChecked, NeedsWindow::kYes, InDump::kPlain},
    {"index", IsComboBox, ReadIndex, NeedsWindow::kYes, InDump::kPlain},
    {"item", IsComboBox, ReadItem, NeedsWindow::kYes, InDump::kNo},
    {"rows", IsTable, ReadRecord<&GridData::rowCount>, NeedsWindow::kNo, InDump::kPlain},
    {"top", IsTable, ReadRecord<&GridData::topRow>, NeedsWindow::kNo, InDump::kPlain},
    {"selected", IsTable, ReadRecord<&GridData::selectedRow>, NeedsWindow::kNo, InDump::kPlain},
    {"column", IsTable, ReadRecord<&GridData::selectedColumn>, NeedsWindow::kNo, InDump::kPlain},
    {"data", IsHyperlink, ReadData, NeedsWindow::kNo, InDump::kQuoted},
    {"picture", IsImage, ReadPicture, NeedsWindow::kYes, InDump::kPlain},
    {"visible", AnyKind, ReadVisible, NeedsWindow::kNo, InDump::kNo},
    {"bounds", AnyKind, ReadBounds, NeedsWindow::kNo, InDump::kNo},
};

// What `expect` can read, for the generated reference: the screen's own
// words first, then each property of kProperties (a property without a row
// here is listed with an empty meaning, which the reference test refuses).
struct ExpectHelp {
  std::string_view what;
  std::string_view is;
};

constexpr ExpectHelp kExpectHelp[] = {
    {"title", "the title strip's text"},
    {"status", "the status strip's message"},
    {"frame", "the name of the frame on screen"},
    {"box", "the next message box not yet expected, as \"Error #N: message\" or \"Box: text\"; empty for none"},
    {"serial PORT", "what the application sent to COM1 or COM2 since the last such expectation"},
    {"screenshot FILE.png [N]", "the device's picture against the reference FILE.png, at most N pixels differing (default 0)"},
    {"NAME.cell R C", "the text of row R, column C of a table"},
    {"text", "what the control shows: a field's text, a caption, a combo box's selected item"},
    {"checked", "true or false, for check boxes"},
    {"index", "the selected item of a combo box, from 0; -1 for none"},
    {"item", "the text of a combo box's selected item"},
    {"rows", "a table's row count"},
    {"top", "the first row a table shows"},
    {"selected", "the row of a table's last click on a cell; -1 for none"},
    {"column", "the column of a table's last click on a cell; -1 for none"},
    {"data", "a hyperlink's user data"},
    {"picture", "an image's picture as WxH, its natural size; none without one"},
    {"visible", "true or false"},
    {"bounds", "x y w h in pixels, relative to the content window"},
};

std::string DumpLine(const Control& control) {
  std::string line = (control.tag.empty() ? "-" : control.tag) + " " + (control.name.empty() ? "-" : control.name) +
                     " " + ReadBounds(control) + " visible=" + ReadVisible(control);
  if (!control.window) return line;
  for (const PropertySpec& property : kProperties) {
    // A combo box shows its whole list in place of the selected text.
    if (property.inDump == InDump::kNo || !property.applies(control.kind)) continue;
    if (control.kind == ElementKind::kComboBox && property.name == "text") continue;
    std::string value = property.read(control);
    line += " " + std::string(property.name) + "=" + (property.inDump == InDump::kQuoted ? QuoteText(value) : value);
  }
  if (control.kind == ElementKind::kComboBox) line += " items=" + ComboItems(control);
  if (control.kind == ElementKind::kTable) line += TableRows(control);
  return line;
}


// The answer a `date` action gives the dialog its focus opens.
std::optional<platform::DateDialogAnswer>& PendingDateAnswer() {
  static std::optional<platform::DateDialogAnswer> answer;
  return answer;
}

QKeyEvent MakeKeyEvent(QEvent::Type type, const Action& action) {
  switch (action.key) {
    case KeyName::kEnter: return QKeyEvent(type, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    case KeyName::kTab: return QKeyEvent(type, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    case KeyName::kShiftTab: return QKeyEvent(type, Qt::Key_Backtab, Qt::ShiftModifier);
    case KeyName::kEscape: return QKeyEvent(type, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
    case KeyName::kCharacter: break;
  }
  QString text = platform::FromCoreText(action.text);
  // Qt names letter keys by their capital; other keys by their code point.
  int key = text.isEmpty() ? 0 : static_cast<int>(text.toUpper().toUcs4().value(0));
  return QKeyEvent(type, key, Qt::NoModifier, text);
}

}  // namespace

std::vector<ExpectUsage> ExpectUsages() {
  auto meaning = [](std::string_view what) {
    for (const ExpectHelp& help : kExpectHelp) {
      if (help.what == what) return help.is;
    }
    return std::string_view();
  };
  std::vector<ExpectUsage> usages;
  for (const ExpectHelp& help : kExpectHelp) {
    if (help.what.find(' ') != std::string_view::npos || help.what == "title" || help.what == "status" ||
        help.what == "frame" || help.what == "box") {
      usages.push_back({std::string(help.what), help.is});
    }
  }
  for (const PropertySpec& property : kProperties) {
    usages.push_back({"NAME." + std::string(property.name), meaning(property.name)});
  }
  return usages;
}

void InstallHeadlessDateChooser() {
  platform::SetDateDialogPresenter([](const platform::DateDialogRequest&) {
    std::optional<platform::DateDialogAnswer>& pending = PendingDateAnswer();
    if (pending) {
      platform::DateDialogAnswer answer = *pending;
      pending.reset();
      return answer;
    }
    platform::ShowMessage(platform::kDateChooserCaption, platform::kDateChooserCaption, platform::MessageIcon::kNone);
    return platform::DateDialogAnswer{};
  });
}

std::unique_ptr<RunnerHost> MakeShellRunnerHost() { return std::make_unique<ShellRunnerHost>(); }

// The state of one run: how far the recorded boxes have been expected and dumped.
class HeadlessRunner::Session {
 public:
  explicit Session(HeadlessRunner& runner) : runner_(runner) {}

  enum class Step { kGoOn, kEnded };

  // Carries out one action; a failure leaves its reason in *failure.
  Step Perform(const Action& action, std::optional<Failure>* failure);
  // The recorded boxes before this index were taken by `expect box`.
  size_t BoxesExpected() const { return boxesExpected_; }

 private:
  std::optional<Control> FindControl(const std::string& name, std::optional<Failure>* failure);
  void Dump();
  // The lines `dump` prints for the screen, without the boxes.
  std::vector<std::string> ScreenLines();
  void ExpectScreenshot(const Action& action, std::optional<Failure>* failure);
  void Expect(const Action& action, std::optional<Failure>* failure);
  std::optional<std::string> Actual(const std::string& what, std::optional<Failure>* failure);
  // The text of a table cell for `expect NAME.cell R C TEXT`; *wanted comes in
  // as "R C TEXT" and leaves as TEXT, R and C are added to *what.
  std::optional<std::string> CellText(const std::string& name, std::string* wanted, std::string* what,
                                      std::optional<Failure>* failure);
  void ClickCell(const Control& control, const Action& action, std::optional<Failure>* failure);
  void Scroll(const Control& control, ScrollName scroll, std::optional<Failure>* failure);
  void Click(const Control& control);
  void Type(const Control& control, const std::string& text, std::optional<Failure>* failure);
  void Key(const Control& control, const Action& action);
  void Choose(const Control& control, int index, std::optional<Failure>* failure);
  void Date(const Control& control, const std::string& answer, std::optional<Failure>* failure);
  Step Menu(const std::string& text, std::optional<Failure>* failure);
  void Serial(const Action& action, std::optional<Failure>* failure);
  void ExpectSerial(const Action& action, std::optional<Failure>* failure);
  void ScanPictureFile(const std::string& path, std::optional<Failure>* failure);

  HeadlessRunner& runner_;
  size_t boxesExpected_ = 0;
  size_t boxesDumped_ = 0;
};

std::optional<Control> HeadlessRunner::Session::FindControl(const std::string& name,
                                                            std::optional<Failure>* failure) {
  // Names may repeat in a document; the first control in window order answers.
  for (Control& control : ShownControls()) {
    if (control.name == name && control.node && control.node->kind == NodeKind::kElement) return control;
  }
  *failure = Failure{"no control named \"" + name + "\" in the shown frame" +
                     (FrameShown().empty() ? std::string() : " " + FrameShown())};
  return std::nullopt;
}

std::vector<std::string> HeadlessRunner::Session::ScreenLines() {
  std::vector<std::string> lines = {"title " + QuoteText(TitleShown()), "status " + QuoteText(StatusShown()),
                                    "frame " + (FrameShown().empty() ? std::string("-") : FrameShown())};
  for (const Control& control : ShownControls()) lines.push_back(DumpLine(control));
  return lines;
}

void HeadlessRunner::Session::Dump() {
  std::FILE* out = runner_.out_;
  for (const std::string& line : ScreenLines()) std::fprintf(out, "%s\n", line.c_str());
  const std::vector<platform::MessageRecord>& boxes = platform::RecordedMessages();
  for (size_t i = std::min(boxesDumped_, boxes.size()); i < boxes.size(); ++i) {
    std::fprintf(out, "box %s\n", QuoteText(platform::FormatMessageRecord(boxes[i])).c_str());
  }
  boxesDumped_ = boxes.size();
  std::fflush(out);
}

std::optional<std::string> HeadlessRunner::Session::Actual(const std::string& what,
                                                           std::optional<Failure>* failure) {
  if (what == "title") return TitleShown();
  if (what == "status") return StatusShown();
  if (what == "frame") return FrameShown();
  if (what == "box") {
    const std::vector<platform::MessageRecord>& boxes = platform::RecordedMessages();
    if (boxesExpected_ >= boxes.size()) return std::string();
    return platform::FormatMessageRecord(boxes[boxesExpected_++]);
  }
  size_t dot = what.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == what.size()) {
    *failure = Failure{"expect needs title, status, frame, box or NAME.PROPERTY, not \"" + what + "\""};
    return std::nullopt;
  }
  std::optional<Control> control = FindControl(what.substr(0, dot), failure);
  if (!control) return std::nullopt;
  const std::string property = what.substr(dot + 1);
  for (const PropertySpec& spec : kProperties) {
    if (spec.name != property) continue;
    if (!spec.applies(control->kind)) {
      *failure = Failure{control->name + " is a " + control->tag + ", which has no " + property};
      return std::nullopt;
    }
    if (spec.needsWindow == NeedsWindow::kYes && !control->window) {
      *failure = Failure{control->name + " has no window"};
      return std::nullopt;
    }
    return spec.read(*control);
  }
  *failure = Failure{"unknown property \"" + property +
                     "\" (text, checked, index, item, rows, top, selected, column, cell, data, picture, visible, bounds)"};
  return std::nullopt;
}

void HeadlessRunner::Session::ExpectScreenshot(const Action& action, std::optional<Failure>* failure) {
  // "FILE.png [N]": the reference, relative to the actions file, and the
  // pixels allowed to differ.
  std::string file = action.text;
  long allowed = 0;
  const size_t blank = file.find_last_of(' ');
  if (blank != std::string::npos && blank + 1 < file.size() &&
      file.find_first_not_of("0123456789", blank + 1) == std::string::npos && file.size() - blank - 1 <= 9) {
    allowed = std::stol(file.substr(blank + 1));
    file = file.substr(0, blank);
  }
  if (file.empty()) {
    *failure = Failure{"expect screenshot needs a reference picture: expect screenshot FILE.png [N]"};
    return;
  }
  if (file.front() != '/') file = runner_.folder_ + file;
  char scratch[] = "/tmp/tovrel-screen-XXXXXX";
  const int fd = mkstemp(scratch);
  if (fd < 0) {
    *failure = Failure{"cannot make a scratch picture"};
    return;
  }
  close(fd);
  const std::string actual = std::string(scratch) + ".png";
  std::rename(scratch, actual.c_str());
  PictureComparison comparison;
  if (runner_.host_->SaveScreenshot(actual)) {
    comparison = CompareWithReference(actual, file, allowed, runner_.referenceUpdate_);
  } else {
    comparison.failure = "the screen's picture could not be taken";
  }
  std::remove(actual.c_str());
  if (!comparison.matched) *failure = Failure{"expect failed: screenshot: " + comparison.failure, Failure::Kind::kMismatch};
}

void HeadlessRunner::Session::Expect(const Action& action, std::optional<Failure>* failure) {
  if (action.target == "serial") return ExpectSerial(action, failure);
  if (action.target == "screenshot") return ExpectScreenshot(action, failure);
  std::string wanted = action.text;
  std::string what = action.target;
  std::optional<std::string> actual;
  if (what.size() > kCellProperty.size() && what.ends_with(kCellProperty)) {
    actual = CellText(what.substr(0, what.size() - kCellProperty.size()), &wanted, &what, failure);
  } else {
    actual = Actual(what, failure);
  }
  if (!actual || *actual == wanted) return;
  // The lines a box has beyond those the file gives (a detail the reader
  // added below a message) do not make it another box.
  if (what == "box" && !wanted.empty() && actual->starts_with(wanted + "\n")) return;
  *failure = Failure{"expect failed: " + what + ": wanted " + QuoteText(wanted) + ", got " + QuoteText(*actual),
                     Failure::Kind::kMismatch, MismatchDetail(ScreenLines(), what, wanted, *actual)};
}

std::optional<std::string> HeadlessRunner::Session::CellText(const std::string& name, std::string* wanted,
                                                             std::string* what, std::optional<Failure>* failure) {
  // "R C TEXT": the row and column, then the text (possibly empty).
  std::istringstream words(*wanted);
  long long row = -1;
  long long column = -1;
  if (!(words >> row >> column) || row < 0 || column < 0) {
    *failure = Failure{"expect NAME.cell needs a row, a column and the text"};
    return std::nullopt;
  }
  std::string rest;
  std::getline(words, rest);
  *wanted = rest.empty() ? rest : rest.substr(1);
  *what += " " + std::to_string(row) + " " + std::to_string(column);
  std::optional<Control> control = FindControl(name, failure);
  if (!control) return std::nullopt;
  if (control->kind != ElementKind::kTable) {
    *failure = Failure{control->name + " is a " + control->tag + ", which has no cell"};
    return std::nullopt;
  }
  // Cells written with SetCellData hold CR LF; actions files write "\n".
  return ToActionLines(std::string(GetTableCell(control->node, row, column)));
}

void HeadlessRunner::Session::Click(const Control& control) {
  QWidget* widget = WidgetOf(control.window);
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    // The press gives the button the focus, as a mouse press does.
    if (button->focusPolicy() & Qt::ClickFocus) button->setFocus(Qt::MouseFocusReason);
    button->click();
    return;
  }
  // Other windows (hyperlinks, text fields) see the mouse itself, pressed and
  // released at their centre; the press gives the focus as a user's does.
  QPointer<QWidget> pressed(widget);
  if (widget->focusPolicy() & Qt::ClickFocus) widget->setFocus(Qt::MouseFocusReason);
  if (!pressed || !WidgetOf(control.window)) return;  // what the focus opened replaced the frame
  QPointF centre(widget->width() / 2.0, widget->height() / 2.0);
  QPointF global = widget->mapToGlobal(centre);
  QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  if (!WidgetOf(control.window)) return;  // the press replaced the frame
  QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &release);
}

void HeadlessRunner::Session::ClickCell(const Control& control, const Action& action,
                                        std::optional<Failure>* failure) {
  const GridData* record = control.kind == ElementKind::kTable ? TableRecord(control) : nullptr;
  if (record == nullptr) {
    *failure = Failure{control.name + " is a " + control.tag + ", it has no cells"};
    return;
  }
  std::optional<platform::Rect> cell =
      GridCellRect(*record, action.row, static_cast<uint32_t>(action.column));
  if (!cell) {
    *failure = Failure{control.name + " does not show " +
                       (action.row < 0 ? "the heading of column " + std::to_string(action.column)
                                       : "row " + std::to_string(action.row) + " column " + std::to_string(action.column))};
    return;
  }
  // Pressed and released at the cell's centre, as a user clicks it.
  QWidget* widget = WidgetOf(control.window);
  QPointF centre(cell->x + cell->width / 2, cell->y + cell->height / 2);
  QPointF global = widget->mapToGlobal(centre);
  QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  if (!WidgetOf(control.window)) return;
  QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &release);
}

void HeadlessRunner::Session::Scroll(const Control& control, ScrollName scroll, std::optional<Failure>* failure) {
  struct Request {
    ScrollName scroll;
    Qt::Orientation orientation;
    QAbstractSlider::SliderAction action;
  };
  static constexpr Request kRequests[] = {
      {ScrollName::kUp, Qt::Vertical, QAbstractSlider::SliderSingleStepSub},
      {ScrollName::kDown, Qt::Vertical, QAbstractSlider::SliderSingleStepAdd},
      {ScrollName::kPageUp, Qt::Vertical, QAbstractSlider::SliderPageStepSub},
      {ScrollName::kPageDown, Qt::Vertical, QAbstractSlider::SliderPageStepAdd},
      {ScrollName::kTop, Qt::Vertical, QAbstractSlider::SliderToMinimum},
      {ScrollName::kBottom, Qt::Vertical, QAbstractSlider::SliderToMaximum},
      {ScrollName::kLeft, Qt::Horizontal, QAbstractSlider::SliderSingleStepSub},
      {ScrollName::kRight, Qt::Horizontal, QAbstractSlider::SliderSingleStepAdd},
  };
  for (const Request& request : kRequests) {
    if (request.scroll != scroll) continue;
    // The window's own bar: the request goes through its scroll handling.
    for (QScrollBar* bar : WidgetOf(control.window)->findChildren<QScrollBar*>(Qt::FindDirectChildrenOnly)) {
      if (bar->orientation() == request.orientation) {
        bar->triggerAction(request.action);
        return;
      }
    }
    *failure = Failure{control.name + " has no " +
                       (request.orientation == Qt::Vertical ? "vertical" : "horizontal") + " scroll bar"};
  }
}

void HeadlessRunner::Session::Type(const Control& control, const std::string& text, std::optional<Failure>* failure) {
  QWidget* widget = WidgetOf(control.window);
  if (auto* line = qobject_cast<QLineEdit*>(widget); line && !line->isReadOnly()) {
    if (text.find('\n') != std::string::npos) {
      *failure = Failure{control.name + " holds one line; the text has a line break"};
      return;
    }
    line->setFocus(Qt::MouseFocusReason);
    // Through the window system: the line edit itself may hold only part of a long text.
    platform::WindowSystem& windows = platform::Windows();
    windows.EditSetSelection(control.window, 0, -1);
    windows.EditReplaceSelection(control.window, text);
    return;
  }
  if (auto* area = qobject_cast<QPlainTextEdit*>(widget); area && !area->isReadOnly()) {
    area->setFocus(Qt::MouseFocusReason);
    area->selectAll();
    area->insertPlainText(platform::FromCoreText(text));
    return;
  }
  *failure = Failure{control.name + " is a " + control.tag + ", a user cannot type into it"};
}

void HeadlessRunner::Session::Key(const Control& control, const Action& action) {
  QWidget* widget = WidgetOf(control.window);
  widget->setFocus(Qt::OtherFocusReason);
  // The key goes where the focus landed (a compound control may pass it on).
  QWidget* focused = QApplication::focusWidget();
  if (!focused) focused = widget->window()->focusWidget();
  if (!focused) focused = widget;
  QPointer<QWidget> target(focused);
  QKeyEvent press = MakeKeyEvent(QEvent::KeyPress, action);
  QApplication::sendEvent(target, &press);
  if (!target) return;
  QKeyEvent release = MakeKeyEvent(QEvent::KeyRelease, action);
  QApplication::sendEvent(target, &release);
}

void HeadlessRunner::Session::Choose(const Control& control, int index, std::optional<Failure>* failure) {
  auto* combo = qobject_cast<QComboBox*>(WidgetOf(control.window));
  if (!combo) {
    *failure = Failure{control.name + " is a " + control.tag + ", not a combo box"};
    return;
  }
  if (index >= combo->count()) {
    *failure = Failure{control.name + " has " + std::to_string(combo->count()) + " items, no item " +
                       std::to_string(index)};
    return;
  }
  // What the drop-down list does when the user picks an item.
  combo->setCurrentIndex(index);
  emit combo->activated(index);
}

void HeadlessRunner::Session::Date(const Control& control, const std::string& answer,
                                   std::optional<Failure>* failure) {
  if (!IsDateFieldWindow(control.window)) {
    *failure = Failure{control.name + " is a " + control.tag + " without fieldType 3, not a date field"};
    return;
  }
  platform::DateDialogAnswer reply;
  if (answer != kDateCancelWord) {
    platform::CalendarDate date{std::stoi(answer.substr(6, 4)), std::stoi(answer.substr(0, 2)),
                                std::stoi(answer.substr(3, 2))};
    if (!IsValidDate(date)) {
      *failure = Failure{answer + " is not a day of the calendar"};
      return;
    }
    reply.result = platform::DateDialogResult::kOk;
    reply.selection = date;
  }
  // The focus moves to the field from elsewhere, as a user tabbing into it;
  // a field that has it already gives it up first.
  QWidget* widget = WidgetOf(control.window);
  if (widget->hasFocus()) widget->clearFocus();
  if (!widget->window()->isActiveWindow()) widget->window()->activateWindow();
  PendingDateAnswer() = reply;
  widget->setFocus(Qt::TabFocusReason);
  if (PendingDateAnswer()) {
    PendingDateAnswer().reset();
    *failure = Failure{"the date chooser of " + control.name + " did not open"};
  }
}

HeadlessRunner::Session::Step HeadlessRunner::Session::Menu(const std::string& text, std::optional<Failure>* failure) {
  std::string known;
  for (const MenuLine& line : GetPopupMenuLines()) {
    if (line.id == 0) continue;
    if (StripMnemonics(line.text) == text) {
      if (line.id == kCommandScanPicture) {
        *failure = Failure{QuoteText(text) + " asks for a file: write scan-picture FILE"};
        return Step::kGoOn;
      }
      runner_.host_->ChooseMenuCommand(line.id);
      return line.id == kCommandExit ? Step::kEnded : Step::kGoOn;
    }
    known += (known.empty() ? "" : ", ") + QuoteText(StripMnemonics(line.text));
  }
  *failure = Failure{"no menu item " + QuoteText(text) + " (the menu holds " + known + ")"};
  return Step::kGoOn;
}

// COM1 is port 0, COM2 port 1; none for other words.
static std::optional<int> PortOf(std::string_view word) {
  if (word == "COM1") return 0;
  if (word == "COM2") return 1;
  return std::nullopt;
}

static std::optional<int> MockedPortOf(std::string_view word, std::optional<Failure>* failure) {
  std::optional<int> port = PortOf(word);
  if (!port) {
    *failure = Failure{"a port is COM1 or COM2, not " + QuoteText(word)};
  } else if (!IsMockedPort(*port)) {
    *failure = Failure{std::string(word) + " is " + SerialPortPath(*port) + " from the environment, not a line of this run"};
    port.reset();
  }
  return port;
}

void HeadlessRunner::Session::Serial(const Action& action, std::optional<Failure>* failure) {
  std::optional<int> port = MockedPortOf(action.target, failure);
  if (!port) return;
  std::string error;
  if (!SendFromDevice(*port, action.text, &error)) *failure = Failure{error};
}

void HeadlessRunner::Session::ExpectSerial(const Action& action, std::optional<Failure>* failure) {
  // "COM1 TEXT": the port, one blank, then what the application sent.
  const size_t blank = action.text.find(' ');
  const std::string word = action.text.substr(0, blank);
  const std::string wanted = blank == std::string::npos ? std::string() : action.text.substr(blank + 1);
  std::optional<int> port = MockedPortOf(word, failure);
  if (!port) return;
  const std::string sent = TakeSentToDevice(*port, wanted);
  if (sent == wanted) return;
  *failure = Failure{"expect failed: serial " + word + ": wanted " + QuoteText(wanted) + ", got " + QuoteText(sent),
                     Failure::Kind::kMismatch};
}

void HeadlessRunner::Session::ScanPictureFile(const std::string& path, std::optional<Failure>* failure) {
  if (!IsScannerOpen()) {
    *failure = Failure{std::string("the scanner is not open, so the menu has no ") + QuoteText(kScanPictureText)};
    return;
  }
  if (!std::ifstream(path, std::ios::binary)) {
    *failure = Failure{"cannot read " + QuoteText(path)};
    return;
  }
  // A picture without a code scans nothing, as in the device window.
  ScanPicture(path);
}

HeadlessRunner::Session::Step HeadlessRunner::Session::Perform(const Action& action,
                                                               std::optional<Failure>* failure) {
  runner_.host_->RunPendingMessages();
  if (HeadlessRunEnded()) return Step::kEnded;  // the process was told to stop meanwhile
  switch (action.kind) {
    case ActionKind::kWait:
      return Step::kGoOn;
    case ActionKind::kDump:
      Dump();
      return Step::kGoOn;
    case ActionKind::kExpect:
      Expect(action, failure);
      return Step::kGoOn;
    case ActionKind::kMenu:
      return Menu(action.text, failure);
    case ActionKind::kQuit:
      // The shell ends the program as E&xit does once the run returns, after
      // the picture of --screenshot, which then still shows the application.
      return Step::kEnded;
    case ActionKind::kScreenshot:
      if (!runner_.host_->SaveScreenshot(action.text)) *failure = Failure{"cannot write " + QuoteText(action.text)};
      return Step::kGoOn;
    case ActionKind::kSerial:
      Serial(action, failure);
      return Step::kGoOn;
    case ActionKind::kScan:
      // Taken only while the scanner is open, like a press of its trigger.
      PushScan(action.text);
      return Step::kGoOn;
    case ActionKind::kScanPicture:
      ScanPictureFile(action.text, failure);
      return Step::kGoOn;
    default:
      break;
  }

  // The rest act on a control, which a user can reach only while it is shown.
  std::optional<Control> control = FindControl(action.target, failure);
  if (!control) return Step::kGoOn;
  QWidget* widget = WidgetOf(control->window);
  if (!widget || !IsShown(*control) || !widget->isEnabled()) {
    *failure = Failure{control->name + " is not shown, a user cannot reach it"};
    return Step::kGoOn;
  }
  switch (action.kind) {
    case ActionKind::kClick:
      if (action.hasCell) ClickCell(*control, action, failure);
      else Click(*control);
      break;
    case ActionKind::kScroll: Scroll(*control, action.scroll, failure); break;
    case ActionKind::kType: Type(*control, action.text, failure); break;
    case ActionKind::kKey: Key(*control, action); break;
    case ActionKind::kChoose: Choose(*control, action.index, failure); break;
    case ActionKind::kDate: Date(*control, action.text, failure); break;
    default: break;
  }
  return Step::kGoOn;
}

HeadlessRunner::HeadlessRunner(std::FILE* out, std::FILE* err, RunnerHost* host) : out_(out), err_(err), host_(host) {
  if (!host_) {
    ownHost_ = MakeShellRunnerHost();
    host_ = ownHost_.get();
  }
}

HeadlessRunner::~HeadlessRunner() = default;

int HeadlessRunner::RunFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::fprintf(err_, "tovrel: cannot read the actions file %s\n", path.c_str());
    return kRunnerUsage;
  }
  std::stringstream text;
  text << file.rdbuf();
  fileName_ = path;
  const size_t slash = path.rfind('/');
  folder_ = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  ActionsParse parse = ParseActions(text.str());
  if (!parse.ok()) {
    std::fprintf(err_, "%s:%d: %s\n", fileName_.c_str(), parse.errorLine, parse.error.c_str());
    return kRunnerFailed;
  }
  return Run(parse.actions);
}

bool IsErrorReport(const platform::MessageRecord& record) {
  switch (record.origin) {
    case platform::MessageOrigin::kScriptError: return true;
    case platform::MessageOrigin::kReader: return record.errorNumber != 0;
    case platform::MessageOrigin::kApplication: return false;
  }
  return false;
}

int HeadlessRunner::Run(const std::vector<Action>& actions) {
  Session session(*this);
  // The line of the action each box came after (0: the start-up); a box that
  // a posted message shows belongs to the action that posted it.
  std::vector<int> boxLines;
  auto noteBoxes = [&boxLines](int line) {
    boxLines.resize(platform::RecordedMessages().size(), line);
  };
  int lastLine = 0;
  for (const Action& action : actions) {
    host_->RunPendingMessages();
    noteBoxes(lastLine);
    std::optional<Failure> failure;
    Session::Step step = session.Perform(action, &failure);
    if (failure) {
      std::string where = fileName_ + ":" + std::to_string(action.line) + ": ";
      if (failure->kind == Failure::Kind::kAction) where += std::string(ActionWord(action.kind)) + ": ";
      std::fprintf(err_, "%s%s\n", where.c_str(), failure->reason.c_str());
      std::fputs(failure->detail.c_str(), err_);
      std::fflush(err_);
      return kRunnerFailed;
    }
    lastLine = action.line;
    if (step == Session::Step::kEnded) break;
  }
  host_->RunPendingMessages();
  noteBoxes(lastLine);
  if (errors_ == ErrorReports::kAllowed) return kRunnerPassed;
  const std::vector<platform::MessageRecord>& boxes = platform::RecordedMessages();
  int unexpected = 0;
  for (size_t i = session.BoxesExpected(); i < boxes.size() && i < boxLines.size(); ++i) {
    if (!IsErrorReport(boxes[i])) continue;
    const std::string after = boxLines[i] == 0 ? std::string(" at start-up") : ":" + std::to_string(boxLines[i]);
    std::fprintf(err_, "%s%s: error report no expect box took: %s\n", fileName_.c_str(), after.c_str(),
                 QuoteText(platform::FormatMessageRecord(boxes[i])).c_str());
    ++unexpected;
  }
  if (unexpected == 0) return kRunnerPassed;
  std::fprintf(err_,
               "%s: the run failed: %d error report%s no expect box took (expect them where they are meant to "
               "happen, or run with --allow-errors)\n",
               fileName_.c_str(), unexpected, unexpected == 1 ? "" : "s");
  std::fflush(err_);
  return kRunnerFailed;
}

}  // namespace tovrel
