// Recording a session as an actions file: in a windowed run, every action
// of the user on the device is written as the headless runner's lines as it
// happens, with the frame, status and boxes it led to as expectations, so
// that replaying the file headless checks the same session.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "documents/forward.h"
#include "platform/date_dialog.h"
#include "platform/window_system.h"

namespace tovrel {

// The actions-file form of a text: "\", line breaks and tabs escaped, the
// reader's 8-bit characters written as UTF-8 through the device's code page
// (as the runner reads them).
std::string ActionText(const std::string& text);

class ActionRecorder : public QObject {
 public:
  // Creates path and starts recording; null with the reason in *error when
  // it cannot be written.
  static std::unique_ptr<ActionRecorder> Start(const std::string& path, std::string* error);
  // Writes what is still pending and stops listening.
  ~ActionRecorder() override;

  // Writes the pending typing of a field and the expectations for whatever
  // changed since the last line. When the event loop goes idle outside a
  // modal box or menu, only the expectations are written, and none while a
  // field is being typed into: its one `type` line comes when the typing
  // ends (the focus leaves, another action, the end of the recording).
  void Flush();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit ActionRecorder(std::FILE* file);
  struct CommandHook;
  struct GridDownHook;
  struct GridScrollHook;

  void WriteChanges();
  void FlushTyping();
  // True while the field being typed into differs from its text at the start.
  bool IsTyping() const;
  void BeginTyping(QWidget* widget, platform::WindowHandle handle, const DomNode* node);
  // A click or a pick the runtime is told of, written before it runs.
  void OnCommand(platform::WindowHandle control, int code);
  void OnPopupCommand(int strip, int command);
  // A press on a table's cell or heading, and a request to its scroll bars.
  void OnGridButtonDown(platform::WindowHandle grid, int x, int y);
  void OnGridScroll(platform::WindowHandle grid, platform::ScrollBar bar, platform::ScrollRequest request);
  // Writes line when the headless runner can read it, else says what it could not record.
  void WriteIfRunnerReads(const std::string& line, const std::string& what);
  // The answer the user gave a date field's chooser, as a `date` line.
  void OnDateAnswer(platform::WindowHandle field, const platform::DateDialogAnswer& answer);
  void WriteAction(const DomNode* node, const std::string& action, const std::string& rest);
  void Line(const std::string& text);

  std::FILE* file_;
  std::function<void(platform::WindowHandle, int)> previousCommand_;
  std::function<void(platform::WindowHandle, int, int)> previousGridDown_;
  std::function<void(platform::WindowHandle, platform::ScrollBar, platform::ScrollRequest, int)> previousGridScroll_;
  platform::DateDialogPresenter previousDates_;
  QMetaObject::Connection idle_;
  // The field being typed into and its text when the typing began.
  QPointer<QWidget> typingWidget_;
  platform::WindowHandle typingHandle_ = nullptr;
  const DomNode* typingNode_ = nullptr;
  std::string typingBaseline_;
  std::optional<std::string> lastFrame_;
  std::optional<std::string> lastStatus_;
  size_t boxesWritten_ = 0;
  bool ended_ = false;  // the device was closed: nothing after it is the user's
};

}  // namespace tovrel
