// What the toolkit's plain side holds while the reader runs: the character
// cell measured once per start, the content area and the status strip. One
// part of the Reader.
#pragma once

#include <optional>

#include "platform/reader_part.h"
#include "platform/window_system.h"
#include "widgets/status_strip.h"
#include "widgets/toolkit.h"

namespace tovrel {

struct StatusStrip {
  platform::WindowHandle window = nullptr;
  char storedMessage[kStatusMessageCapacity] = {};
};

struct WidgetsState {
  static constexpr const char* kPartName = "widgets";

  std::optional<CharCell> charCell;  // measured on first use after StartToolkit
  ContentArea contentArea;
  StatusStrip statusStrip;
};

inline WidgetsState& WidgetsPart() { return platform::ReaderPart<WidgetsState>(); }

}  // namespace tovrel
