// Presenters of message boxes for the Qt program.
#pragma once

#include <QWidget>

#include <cstdio>
#include <string>

#include "platform/message_box.h"

namespace tovrel::platform {

enum class BoxPresentation {
  kDialog,  // a modal QMessageBox with an OK button
  kPrint,   // one line on the stream, never blocking (headless runs)
};

// The title a box's window gets for its caption: the caption, and for an
// empty one a title that shows nothing (never the program's name).
QString BoxTitle(const std::string& caption);

// Installs the presenter of every later box. owner (may be null) parents the
// dialogs; kPrint writes FormatMessageRecord lines to stream (stderr if null).
void InstallMessagePresenter(BoxPresentation presentation, QWidget* owner = nullptr, std::FILE* stream = nullptr);

}  // namespace tovrel::platform
