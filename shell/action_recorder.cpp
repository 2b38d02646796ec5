#include "shell/action_recorder.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QKeyEvent>

#include "documents/dom_tree.h"
#include "forms/component_table.h"
#include "forms/date_chooser.h"
#include "forms/element_kind.h"
#include "forms/text_field.h"
#include "platform/code_page.h"
#include "platform/message_box.h"
#include "platform/qt/qt_window_system.h"
#include "shell/actions_file.h"
#include "shell/app_menus.h"
#include "shell/screen_state.h"
#include "table/grid_data.h"
#include "table/grid_window.h"
#include "shell/shell_windows.h"

namespace tovrel {
namespace {

// The text a field shows, with the line ends the runner writes ("\n").
std::string FieldText(platform::WindowHandle handle) {
  std::string text = platform::Windows().GetWindowText(handle);
  std::string lines;
  for (char c : text) {
    if (c != '\r') lines += c;
  }
  return lines;
}

// The keys the runner can press, by Qt key; none for the others.
std::optional<std::string> RunnerKey(const QKeyEvent& event, ElementKind kind) {
  switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter matters in text controls only (a text area runs its event).
      if (IsTextKind(kind) && !(event.modifiers() & ~Qt::KeypadModifier)) return "Enter";
      return std::nullopt;
    case Qt::Key_Tab:
      return event.modifiers() == Qt::NoModifier ? std::optional<std::string>("Tab") : std::nullopt;
    case Qt::Key_Backtab:
      return "Shift+Tab";
    case Qt::Key_Escape:
      return "Escape";
    default:
      return std::nullopt;
  }
}

// The element behind a widget that is a component of the shown frame.
const DomNode* ComponentOf(QObject* object, platform::WindowHandle* handle) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (widget == nullptr) return nullptr;
  *handle = platform::QtWindowSystem::HandleOf(widget);
  if (*handle == nullptr) return nullptr;
  const DomNode* node = FindComponentNode(*handle);
  if (node == nullptr || node->kind != NodeKind::kElement) return nullptr;
  return GetElementKind(node) == ElementKind::kPanel ? nullptr : node;
}

// True when node is the first control of its name in window order, the one
// the runner reaches by that name.
bool IsFirstOfItsName(const DomNode* node, const std::string& name) {
  const ComponentTable& table = GetComponentTable();
  for (uint32_t i = 0; i < table.count && i < static_cast<uint32_t>(kMaxComponents); ++i) {
    const DomNode* entry = table.entries[i].node;
    if (entry != nullptr && entry->kind == NodeKind::kElement && ControlName(entry) == name) return entry == node;
  }
  return true;
}

}  // namespace

// The command callback the recorder installs in front of the runtime's; its
// type tells whether the installed callback is still the recorder's.
struct ActionRecorder::CommandHook {
  ActionRecorder* recorder;
  void operator()(platform::WindowHandle control, int code) const {
    recorder->OnCommand(control, code);
    if (recorder->previousCommand_) recorder->previousCommand_(control, code);
  }
};

struct ActionRecorder::GridDownHook {
  ActionRecorder* recorder;
  void operator()(platform::WindowHandle grid, int x, int y) const {
    recorder->OnGridButtonDown(grid, x, y);
    if (recorder->previousGridDown_) recorder->previousGridDown_(grid, x, y);
  }
};

struct ActionRecorder::GridScrollHook {
  ActionRecorder* recorder;
  void operator()(platform::WindowHandle grid, platform::ScrollBar bar, platform::ScrollRequest request,
                  int position) const {
    recorder->OnGridScroll(grid, bar, request);
    if (recorder->previousGridScroll_) recorder->previousGridScroll_(grid, bar, request, position);
  }
};

std::string ActionText(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (c == '\\') {
      escaped += "\\\\";
    } else if (c == '\n') {
      escaped += "\\n";
    } else if (c == '\t') {
      escaped += "\\t";
    } else {
      escaped += c;
    }
  }
  // The runner reads the file's characters through the device's code page.
  return platform::EightBitToUtf8(escaped);
}

std::unique_ptr<ActionRecorder> ActionRecorder::Start(const std::string& path, std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    *error = "cannot write " + path;
    return nullptr;
  }
  std::unique_ptr<ActionRecorder> recorder(new ActionRecorder(file));
  recorder->Line("# Recorded by tovrel --record. Replay it on the same application and a store in the");
  recorder->Line("# same state: tovrel --headless --actions FILE [CONFIG]");
  // The screen is written once the start-up's posted messages (a reply the
  // first frame asked for) have run, as the runner sees it before its first
  // line: at the first idle moment or the first action, whichever comes first.
  return recorder;
}

ActionRecorder::ActionRecorder(std::FILE* file) : file_(file) {
  qApp->installEventFilter(this);
  platform::WindowEvents& events = platform::Events();
  previousCommand_ = events.onCommand;
  events.onCommand = CommandHook{this};
  SetPopupCommandObserver([this](StripKind strip, int command) { OnPopupCommand(static_cast<int>(strip), command); });
  previousGridDown_ = events.gridButtonDown;
  if (previousGridDown_) events.gridButtonDown = GridDownHook{this};
  previousGridScroll_ = events.gridScroll;
  if (previousGridScroll_) events.gridScroll = GridScrollHook{this};
  previousDates_ = platform::GetDateDialogPresenter();
  platform::SetDateDialogPresenter([this](const platform::DateDialogRequest& request) {
    platform::DateDialogAnswer answer = previousDates_ ? previousDates_(request) : platform::DateDialogAnswer{};
    OnDateAnswer(request.owner, answer);
    return answer;
  });
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
    idle_ = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
      // Inside a modal box or a menu the action that opened it is still
      // running, and messages the reader posted to itself are part of it: the
      // runner replays the next line only once they have run.
      platform::QtWindowSystem* system = platform::QtWindows();
      if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return;
      if (system != nullptr && system->PendingAppMessages() > 0) return;
      // A field being typed into is written once, when the typing ends.
      if (!IsTyping()) WriteChanges();
    });
  }
}

ActionRecorder::~ActionRecorder() {
  Flush();
  QObject::disconnect(idle_);
  qApp->removeEventFilter(this);
  SetPopupCommandObserver({});
  platform::SetDateDialogPresenter(previousDates_);
  platform::WindowEvents& events = platform::Events();
  if (events.onCommand.target<CommandHook>() != nullptr) events.onCommand = previousCommand_;
  if (events.gridButtonDown.target<GridDownHook>() != nullptr) events.gridButtonDown = previousGridDown_;
  if (events.gridScroll.target<GridScrollHook>() != nullptr) events.gridScroll = previousGridScroll_;
  std::fclose(file_);
}

void ActionRecorder::Flush() {
  if (ended_) return;
  WriteChanges();
  FlushTyping();
}

void ActionRecorder::Line(const std::string& text) {
  std::fputs(text.c_str(), file_);
  std::fputc('\n', file_);
  std::fflush(file_);
}

void ActionRecorder::WriteChanges() {
  // Messages the reader posted to itself (a reply's notification) run before
  // the runner's next line; what the screen shows until then is not what the
  // replay will see, so nothing is written for it.
  if (platform::QtWindowSystem* system = platform::QtWindows(); system != nullptr && system->PendingAppMessages() > 0) {
    return;
  }
  const std::vector<platform::MessageRecord>& boxes = platform::RecordedMessages();
  if (boxesWritten_ > boxes.size()) boxesWritten_ = 0;  // the record was cleared
  for (; boxesWritten_ < boxes.size(); ++boxesWritten_) {
    Line("expect box " + ActionText(platform::FormatMessageRecord(boxes[boxesWritten_])));
  }
  std::string frame = FrameShown();
  if (lastFrame_ != frame) {
    Line("expect frame " + ActionText(frame));
    lastFrame_ = frame;
  }
  std::string status = StatusShown();
  if (lastStatus_ != status) {
    Line("expect status " + ActionText(status));
    lastStatus_ = status;
  }
}

void ActionRecorder::FlushTyping() {
  if (typingWidget_.isNull() || !platform::Windows().IsWindow(typingHandle_)) {
    typingWidget_.clear();
    return;
  }
  std::string text = FieldText(typingHandle_);
  if (text == typingBaseline_) return;
  typingBaseline_ = text;
  // What the last action changed comes before the typing that followed it.
  WriteChanges();
  if (GetElementKind(typingNode_) == ElementKind::kPasswordField && !text.empty()) {
    std::string name = ControlName(typingNode_);
    Line("# " + name + " is a password field: its text is not recorded. Replace *** with it before replaying.");
    WriteAction(typingNode_, "type", "***");
    return;
  }
  WriteAction(typingNode_, "type", ActionText(text));
}

bool ActionRecorder::IsTyping() const {
  return !typingWidget_.isNull() && platform::Windows().IsWindow(typingHandle_) &&
         FieldText(typingHandle_) != typingBaseline_;
}

void ActionRecorder::BeginTyping(QWidget* widget, platform::WindowHandle handle, const DomNode* node) {
  if (typingWidget_ == widget) return;
  FlushTyping();
  typingWidget_ = widget;
  typingHandle_ = handle;
  typingNode_ = node;
  typingBaseline_ = FieldText(handle);
}

void ActionRecorder::WriteAction(const DomNode* node, const std::string& action, const std::string& rest) {
  std::string name = ControlName(node);
  if (name.empty()) {
    Line("# " + action + " on a " + std::string(node->nameView()) +
         " without a usable name (the runner reaches controls by name): not recorded");
    return;
  }
  if (!IsFirstOfItsName(node, name)) {
    Line("# another control of the frame is also named " + name + "; the replay reaches the first of them");
  }
  Line(action + " " + name + (rest.empty() && action != "type" ? "" : " " + rest));
}

void ActionRecorder::OnCommand(platform::WindowHandle control, int code) {
  if (ended_) return;
  const DomNode* node = FindComponentNode(control);
  if (node == nullptr || node->kind != NodeKind::kElement) return;
  Flush();
  if (code == platform::kCommandClicked) {
    WriteAction(node, "click", "");
  } else if (code == platform::kCommandSelectionMade) {
    WriteAction(node, "choose", std::to_string(platform::Windows().ComboGetCurSel(control)));
  }
}

void ActionRecorder::OnPopupCommand(int strip, int command) {
  if (ended_) return;
  // Application items run from the menu strip only.
  if (command >= kFirstAppMenuId && strip != static_cast<int>(StripKind::kMenu)) return;
  for (const MenuLine& line : GetPopupMenuLines()) {
    if (line.id != command || line.id == 0) continue;
    Flush();
    Line("menu " + ActionText(StripMnemonics(line.text)));
    ended_ = command == kCommandExit;
    return;
  }
}

void ActionRecorder::OnDateAnswer(platform::WindowHandle field, const platform::DateDialogAnswer& answer) {
  if (ended_) return;
  const DomNode* node = FindComponentNode(field);
  if (node == nullptr || node->kind != NodeKind::kElement) return;
  Flush();
  const bool chosen = answer.result == platform::DateDialogResult::kOk && answer.selection;
  WriteAction(node, "date", chosen ? FormatChosenDate(*answer.selection) : std::string(kDateCancelWord));
}

void ActionRecorder::WriteIfRunnerReads(const std::string& line, const std::string& what) {
  if (ParseActions(line).ok()) {
    Line(line);
  } else {
    Line("# " + what + ": not recorded, the headless runner has no action for it");
  }
}

void ActionRecorder::OnGridButtonDown(platform::WindowHandle grid, int x, int y) {
  if (ended_) return;
  DomNode* table = GridTableOf(grid);
  const GridData* record = table ? LoadGridData(table) : nullptr;
  if (record == nullptr) return;
  std::optional<GridHit> hit = HitTestGrid(*record, x, y);
  // Below the last row or right of the last column a press does nothing.
  if (!hit || hit->row >= static_cast<int64_t>(record->rowCount) || hit->column >= record->columnCount) return;
  std::string name = ControlName(table);
  Flush();
  if (name.empty()) {
    Line("# a press on a table without a usable name (the runner reaches controls by name): not recorded");
    return;
  }
  std::string cell = std::to_string(hit->row) + " " + std::to_string(hit->column);
  WriteIfRunnerReads("click " + name + " " + cell, "a press on table " + name + " at row and column " + cell);
}

void ActionRecorder::OnGridScroll(platform::WindowHandle grid, platform::ScrollBar bar,
                                  platform::ScrollRequest request) {
  if (ended_) return;
  DomNode* table = GridTableOf(grid);
  if (table == nullptr) return;
  const bool vertical = bar == platform::ScrollBar::kVertical;
  const char* word = nullptr;
  switch (request) {
    case platform::ScrollRequest::kLineUp: word = vertical ? "up" : "left"; break;
    case platform::ScrollRequest::kLineDown: word = vertical ? "down" : "right"; break;
    case platform::ScrollRequest::kPageUp: word = vertical ? "pageup" : nullptr; break;
    case platform::ScrollRequest::kPageDown: word = vertical ? "pagedown" : nullptr; break;
    case platform::ScrollRequest::kTop: word = vertical ? "top" : nullptr; break;
    case platform::ScrollRequest::kBottom: word = vertical ? "bottom" : nullptr; break;
    default: break;  // the thumb and the end of a scroll have no action of their own
  }
  std::string name = ControlName(table);
  if (word == nullptr || name.empty()) return;
  Flush();
  WriteIfRunnerReads("scroll " + name + " " + word, "scrolling table " + name + " " + word);
}

bool ActionRecorder::eventFilter(QObject* watched, QEvent* event) {
  if (ended_) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::KeyPress: {
      platform::WindowHandle handle = nullptr;
      const DomNode* node = ComponentOf(watched, &handle);
      if (node == nullptr) break;
      ElementKind kind = GetElementKind(node);
      std::optional<std::string> key = RunnerKey(*static_cast<QKeyEvent*>(event), kind);
      if (key) {
        Flush();
        WriteAction(node, "key", *key);
      } else if (IsTextKind(kind)) {
        BeginTyping(static_cast<QWidget*>(watched), handle, node);
      }
      break;
    }
    case QEvent::FocusIn: {
      platform::WindowHandle handle = nullptr;
      const DomNode* node = ComponentOf(watched, &handle);
      // A date field's text comes from its chooser, recorded as a `date` line.
      if (node != nullptr && IsTextKind(GetElementKind(node)) && !IsDateFieldWindow(handle)) {
        BeginTyping(static_cast<QWidget*>(watched), handle, node);
      }
      break;
    }
    case QEvent::FocusOut:
      if (watched == typingWidget_) FlushTyping();
      break;
    case QEvent::Close:
      // Closing the device ends the application: what was typed goes first.
      if (watched == GetDeviceWindow()) {
        Flush();
        ended_ = true;
      }
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace tovrel
