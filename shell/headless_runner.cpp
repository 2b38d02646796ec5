/*
 * Plays a list of actions against the running shell and turns the outcome into an exit code.
 * RunFile reads and parses the text, Run drives the steps, and a Session carries out each one and
 * remembers how many recorded message boxes have been expected and dumped. Pending messages are
 * settled before each step, so that it sees the effects of the one before. The first failure ends
 * the run, and error reports that no expectation took can still fail it at the end. One property
 * table serves expect, dump and the generated reference.
 */
#include "shell/headless_runner.h"

#include <QApplication>
#include <QWidget>

#include <unistd.h>

#include <cstdio>
#include <optional>
#include <sstream>

#include "devices/scanner.h"
#include "documents/dom_tree.h"
#include "documents/held_writes.h"
#include "forms/component_table.h"
#include "forms/date_text.h"
#include "forms/element_kind.h"
#include "forms/frame.h"
#include "forms/layout_records.h"
#include "forms/text_field.h"
#include "platform/date_dialog.h"
#include "platform/message_box.h"
#include "platform/qt/qt_window_system.h"
#include "shell/app_menus.h"
#include "shell/control_inspection.h"
#include "shell/expect_report.h"
#include "shell/headless_session.h"
#include "shell/input_synthesis.h"
#include "shell/runner_devices.h"
#include "shell/screen_state.h"
#include "shell/screenshot_compare.h"
#include "shell/shell_windows.h"
#include "shell/title_strip.h"
#include "table/grid_data.h"
#include "table/grid_window.h"
#include "table/table.h"
#include "widgets/status_strip.h"

namespace tovrel {

using namespace headless;

namespace {

// The host a runner makes for itself when its caller passes none; it hands the runner's requests
// to the shell's own event, screenshot and menu functions.
class ShellRunnerHost : public RunnerHost {
 public:
  void RunPendingMessages() override { SettleEvents(); }
  bool SaveScreenshot(const std::string& path) override { return WriteDeviceScreenshot(path); }
  void ChooseMenuCommand(int id) override { RunPopupCommand(StripKind::kMenu, id); }
  // The store files the start held back wait no longer (nothing once written).
  void ScreenSeen() override { WriteHeldStoreFiles(); }
};

constexpr std::string_view kCellProperty = ".cell";

bool AnyKind(ElementKind) { return true; }
// A combo box counts as having text, so that expect can read its selected item as NAME.text;
// DumpLine leaves that property out again for combo boxes.
bool HasText(ElementKind kind) { return IsTextKind(kind) || HasCaption(kind) || kind == ElementKind::kComboBox; }
bool IsCheckBox(ElementKind kind) { return kind == ElementKind::kCheckBox; }
bool IsComboBox(ElementKind kind) { return kind == ElementKind::kComboBox; }
bool IsTable(ElementKind kind) { return kind == ElementKind::kTable; }
bool IsImage(ElementKind kind) { return kind == ElementKind::kImage; }
bool IsHyperlink(ElementKind kind) { return kind == ElementKind::kHyperlink; }

// One number of a table's record, "-" when the table cannot be loaded.
template <auto kField>
std::string ReadRecord(const Control& control) {
  // The field is a template argument, so each instantiation is a plain function whose address fits
  // PropertySpec::read.
  const GridData* record = TableRecord(control);
  return record ? std::to_string(record->*kField) : "-";
}

// With kYes, a control without a window is refused before the property's read function is called.
enum class NeedsWindow { kNo, kYes };
// kQuoted sends the value through QuoteText, kPlain prints it as read, and kNo keeps it out of the
// dump while expect can still read it.
enum class InDump { kNo, kQuoted, kPlain };

// The properties `expect NAME.PROPERTY` reads, and how `dump` shows them
// (bounds and visibility have their own places at the front of the line).
struct PropertySpec {
  std::string_view name;
  // Asked before read is called, so a read function meets only the kinds of control its row
  // admits.
  bool (*applies)(ElementKind);
  std::string (*read)(const Control&);
  NeedsWindow needsWindow;
  InDump inDump;
};

// The order of the rows is the order of the values in a dump line and of the NAME.PROPERTY entries
// in ExpectUsages. A new property needs a row in kExpectHelp under the same name too, and a place
// in the list that Actual prints for an unknown property.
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

// The first rows are shown as they stand, in this order. Those named after a property are only
// looked up by name, so their order here does not matter.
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

// An empty tag or name is printed as "-" so that the later values keep their places. The name must
// stay the second word of the line, because MismatchDetail finds a control's line by it.
std::string DumpLine(const Control& control) {
  std::string line = (control.tag.empty() ? "-" : control.tag) + " " + (control.name.empty() ? "-" : control.name) +
                     " " + ReadBounds(control) + " visible=" + ReadVisible(control);
  // Without a window the line ends here, before any read function that needs one could be called.
  // A table's numbers are then missing as well, although expect can still read them.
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


}  // namespace

// Builds the list in two passes: the expectations that are not plain properties come straight from
// kExpectHelp, then every row of kProperties is joined with its meaning from there.
std::vector<ExpectUsage> ExpectUsages() {
  auto meaning = [](std::string_view what) {
    for (const ExpectHelp& help : kExpectHelp) {
      if (help.what == what) return help.is;
    }
    return std::string_view();
  };
  std::vector<ExpectUsage> usages;
  for (const ExpectHelp& help : kExpectHelp) {
    // A blank marks an entry that takes arguments, such as "NAME.cell R C". The four single words
    // must be named here, since nothing else tells them from property names like "rows".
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

std::unique_ptr<RunnerHost> MakeShellRunnerHost() { return std::make_unique<ShellRunnerHost>(); }

// The state of one run: how far the recorded boxes have been expected and dumped.
class HeadlessRunner::Session {
 public:
  explicit Session(HeadlessRunner& runner) : runner_(runner) {}

  // kEnded stops the run without calling it failed. A failure travels separately through *failure,
  // usually beside kGoOn, and Run looks at it before it looks at the step.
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
  // Returns nullopt only with *failure set; an empty string is a proper value, such as the text of
  // an empty field.
  std::optional<std::string> Actual(const std::string& what, std::optional<Failure>* failure);
  // The text of a table cell for `expect NAME.cell R C TEXT`; *wanted comes in
  // as "R C TEXT" and leaves as TEXT, R and C are added to *what.
  std::optional<std::string> CellText(const std::string& name, std::string* wanted, std::string* what,
                                      std::optional<Failure>* failure);
  Step Menu(const std::string& text, std::optional<Failure>* failure);

  // The session lives inside one call of Run, so the runner outlives it.
  HeadlessRunner& runner_;
  // Moved on only by an expectation of a box. It is kept apart from boxesDumped_ so that a dump,
  // which also lists boxes, does not use them up for expect.
  size_t boxesExpected_ = 0;
  size_t boxesDumped_ = 0;
};

std::optional<Control> HeadlessRunner::Session::FindControl(const std::string& name,
                                                            std::optional<Failure>* failure) {
  // Names may repeat in a document; the first control in window order answers.
  for (Control& control : ShownControls()) {
    // Entries without an element node are passed over, which CellText relies on when it hands the
    // node on without a check of its own.
    if (control.name == name && control.node && control.node->kind == NodeKind::kElement) return control;
  }
  *failure = Failure{"no control named \"" + name + "\" in the shown frame" +
                     (FrameShown().empty() ? std::string() : " " + FrameShown())};
  return std::nullopt;
}

std::vector<std::string> HeadlessRunner::Session::ScreenLines() {
  // Title, status and frame must stay the first three lines in this order: MismatchDetail finds
  // them by position, not by their first word.
  std::vector<std::string> lines = {"title " + QuoteText(TitleShown()), "status " + QuoteText(StatusShown()),
                                    "frame " + (FrameShown().empty() ? std::string("-") : FrameShown())};
  for (const Control& control : ShownControls()) lines.push_back(DumpLine(control));
  return lines;
}

void HeadlessRunner::Session::Dump() {
  std::FILE* out = runner_.out_;
  for (const std::string& line : ScreenLines()) std::fprintf(out, "%s\n", line.c_str());
  const std::vector<platform::MessageRecord>& boxes = platform::RecordedMessages();
  // Prints only the boxes that came since the last dump: with one dumped and three recorded, those
  // at index 1 and 2 follow, and the mark moves to 3.
  for (size_t i = std::min(boxesDumped_, boxes.size()); i < boxes.size(); ++i) {
    std::fprintf(out, "box %s\n", QuoteText(platform::FormatMessageRecord(boxes[i])).c_str());
  }
  boxesDumped_ = boxes.size();
  // Flushed at once so that the dump comes before a later failure message when both streams go to
  // the same place.
  std::fflush(out);
}

std::optional<std::string> HeadlessRunner::Session::Actual(const std::string& what,
                                                           std::optional<Failure>* failure) {
  if (what == "title") return TitleShown();
  if (what == "status") return StatusShown();
  if (what == "frame") return FrameShown();
  if (what == "box") {
    const std::vector<platform::MessageRecord>& boxes = platform::RecordedMessages();
    // No box left is an empty text and not a failure, so expecting an empty box text checks that
    // none is waiting.
    if (boxesExpected_ >= boxes.size()) return std::string();
    // Reading a box takes it: the index moves on, and the check at the end of Run starts from
    // there.
    return platform::FormatMessageRecord(boxes[boxesExpected_++]);
  }
  // Split at the last dot, so a control's name may hold dots itself: "a.b.text" asks for the text
  // of "a.b". A missing name or property, as in ".text" or "name.", is refused below.
  size_t dot = what.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == what.size()) {
    *failure = Failure{"expect needs title, status, frame, box or NAME.PROPERTY, not \"" + what + "\""};
    return std::nullopt;
  }
  std::optional<Control> control = FindControl(what.substr(0, dot), failure);
  if (!control) return std::nullopt;
  const std::string property = what.substr(dot + 1);
  for (const PropertySpec& spec : kProperties) {
    // For the matching row, the kind is checked first, then the window, and only then is the value
    // read, so each refusal has its own message.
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
  // Only a last word made wholly of digits is the count: "ref.png 25" allows 25 pixels, while "my
  // ref.png" stays a file name with a blank in it. At most nine digits are taken, which keeps
  // std::stol within the range of a long.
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
  // folder_ ends with a slash or is empty; when it is empty, the reference is found from the
  // working directory.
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
  // The comparison runs only on a picture that was really written. Both branches go on to the
  // removal below, so the scratch picture does not stay behind.
  if (runner_.host_->SaveScreenshot(actual)) {
    comparison = CompareWithReference(actual, file, allowed, runner_.referenceUpdate_);
  } else {
    comparison.failure = "the screen's picture could not be taken";
  }
  std::remove(actual.c_str());
  // Marked as a mismatch because the reason already says "expect failed"; Run would otherwise put
  // the action's word in front of it.
  if (!comparison.matched) *failure = Failure{"expect failed: screenshot: " + comparison.failure, Failure::Kind::kMismatch};
}

void HeadlessRunner::Session::Expect(const Action& action, std::optional<Failure>* failure) {
  // Serial output and screenshots have comparisons of their own; everything below comes down to
  // comparing two texts.
  if (action.target == "serial") return ExpectSerial(action, failure);
  if (action.target == "screenshot") return ExpectScreenshot(action, failure);
  std::string wanted = action.text;
  std::string what = action.target;
  std::optional<std::string> actual;
  // A cell is treated apart because its row and column stand in the action's text, not in its
  // target. A bare ".cell" is too short for this branch and gets its error from Actual.
  if (what.size() > kCellProperty.size() && what.ends_with(kCellProperty)) {
    actual = CellText(what.substr(0, what.size() - kCellProperty.size()), &wanted, &what, failure);
  } else {
    actual = Actual(what, failure);
  }
  // Without a value the failure has been set already, and it must not be replaced by a mismatch.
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
  // Starting at -1 is only a default: words that are not numbers fail the extraction, and negative
  // numbers are refused by the same test.
  long long row = -1;
  long long column = -1;
  if (!(words >> row >> column) || row < 0 || column < 0) {
    *failure = Failure{"expect NAME.cell needs a row, a column and the text"};
    return std::nullopt;
  }
  // Extraction stops right after the column, so rest begins with the separating blank. Just that
  // one is dropped: for "2 1  Bolt" the wanted text is " Bolt", and for "2 1" it is empty.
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

HeadlessRunner::Session::Step HeadlessRunner::Session::Menu(const std::string& text, std::optional<Failure>* failure) {
  // Collects the texts of the items passed on the way, so that the message for an unknown item can
  // list the whole menu.
  std::string known;
  for (const MenuLine& line : GetPopupMenuLines()) {
    // Lines with id 0 can be neither chosen nor listed in the message.
    if (line.id == 0) continue;
    if (StripMnemonics(line.text) == text) {
      if (line.id == kCommandScanPicture) {
        *failure = Failure{QuoteText(text) + " asks for a file: write scan-picture FILE"};
        return Step::kGoOn;
      }
      runner_.host_->ChooseMenuCommand(line.id);
      // The exit command has been given by now, so the actions after it must not run.
      return line.id == kCommandExit ? Step::kEnded : Step::kGoOn;
    }
    known += (known.empty() ? "" : ", ") + QuoteText(StripMnemonics(line.text));
  }
  *failure = Failure{"no menu item " + QuoteText(text) + " (the menu holds " + known + ")"};
  return Step::kGoOn;
}

HeadlessRunner::Session::Step HeadlessRunner::Session::Perform(const Action& action,
                                                               std::optional<Failure>* failure) {
  // Messages are settled before anything is looked up, so controls are searched for in the frame
  // that is shown now.
  runner_.host_->RunPendingMessages();
  if (HeadlessRunEnded()) return Step::kEnded;  // the process was told to stop meanwhile
  switch (action.kind) {
    case ActionKind::kWait:
      // Nothing is left to do: settling the messages above was the wait.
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
      // The path is passed on as written, whereas the reference of an expect screenshot is joined
      // to the actions file's folder.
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
    // Leaves the switch for the kinds that need a control, which the second switch handles once
    // the control is found and can be reached.
    default:
      break;
  }

  // The rest act on a control, which a user can reach only while it is shown.
  std::optional<Control> control = FindControl(action.target, failure);
  if (!control) return Step::kGoOn;
  QWidget* widget = WidgetOf(control->window);
  // A disabled widget counts as out of reach too and gives the same message, so an action cannot
  // do what a user's click or key could not.
  if (!widget || !IsShown(*control) || !widget->isEnabled()) {
    *failure = Failure{control->name + " is not shown, a user cannot reach it"};
    return Step::kGoOn;
  }
  switch (action.kind) {
    case ActionKind::kClick:
      // With a cell given, the click goes to that cell of a table; otherwise it goes to the
      // control as a whole.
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
  // ownHost_ only keeps a self-made host alive; all calls go through host_. A host passed in is
  // not owned and must outlive the runner.
  if (!host_) {
    ownHost_ = MakeShellRunnerHost();
    host_ = ownHost_.get();
  }
}

HeadlessRunner::~HeadlessRunner() = default;

// The whole text is parsed before the first action runs, so a syntax error further down leaves the
// application untouched. An unreadable file returns kRunnerUsage, a syntax error kRunnerFailed.
int HeadlessRunner::RunFile(const std::string& path) {
  // Read through stdio: the first stream object of a run sets up the C++
  // locale, a good part of the standard library paged in for nothing.
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    std::fprintf(err_, "tovrel: cannot read the actions file %s\n", path.c_str());
    return kRunnerUsage;
  }
  std::string text;
  char block[4096];
  for (size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) text.append(block, got);
  std::fclose(file);
  fileName_ = path;
  const size_t slash = path.rfind('/');
  // "tests/a.txt" gives "tests/", and "a.txt" gives an empty folder.
  folder_ = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  ActionsParse parse = ParseActions(text);
  if (!parse.ok()) {
    std::fprintf(err_, "%s:%d: %s\n", fileName_.c_str(), parse.errorLine, parse.error.c_str());
    return kRunnerFailed;
  }
  return Run(parse.actions);
}

namespace {

// Actions that read the screen and change nothing of the application.
bool OnlyLooks(ActionKind kind) {
  return kind == ActionKind::kDump || kind == ActionKind::kExpect || kind == ActionKind::kScreenshot ||
         kind == ActionKind::kWait;
}

}  // namespace

// Decides which boxes fail a run when no expectation took them. Script errors count always, the
// reader's own boxes only with an error number, and boxes the application shows on purpose never.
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
    // Settled and noted before the next action starts, so that late boxes are still put down to
    // lastLine, the action before it.
    host_->RunPendingMessages();
    noteBoxes(lastLine);
    std::optional<Failure> failure;
    // What a user does never waits on writes of the start; a look at the
    // screen comes first.
    const bool looks = OnlyLooks(action.kind);
    if (!looks) host_->ScreenSeen();
    Session::Step step = session.Perform(action, &failure);
    if (looks) host_->ScreenSeen();
    if (failure) {
      std::string where = fileName_ + ":" + std::to_string(action.line) + ": ";
      // A mismatch names itself in its reason; other failures get the action's word, so the
      // message reads "FILE:LINE: WORD: reason".
      if (failure->kind == Failure::Kind::kAction) where += std::string(ActionWord(action.kind)) + ": ";
      std::fprintf(err_, "%s%s\n", where.c_str(), failure->reason.c_str());
      std::fputs(failure->detail.c_str(), err_);
      std::fflush(err_);
      // Returns at once, so error reports waiting in the recorded boxes are not listed after a
      // failed action.
      return kRunnerFailed;
    }
    lastLine = action.line;
    // The remaining actions are skipped, but the check for unexpected error reports below still
    // runs.
    if (step == Session::Step::kEnded) break;
  }
  // Nothing follows the last action to settle its posted messages, so this is done here before the
  // boxes are counted.
  host_->RunPendingMessages();
  noteBoxes(lastLine);
  // Only the unexpected error reports are forgiven here; a failed action has returned before this
  // point.
  if (errors_ == ErrorReports::kAllowed) return kRunnerPassed;
  const std::vector<platform::MessageRecord>& boxes = platform::RecordedMessages();
  int unexpected = 0;
  // Expectations take boxes from the front, so the ones not taken are the tail: with four boxes
  // and two expected, those at index 2 and 3 are examined.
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
