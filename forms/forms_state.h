// What the forms hold while the reader runs: the component table and the
// content window, the frame on screen, the routines of every element kind,
// the environment the runtime hands in, and the date chooser's field. One
// part of the Reader.
#pragma once

#include <array>

#include "documents/forward.h"
#include "forms/component_factory.h"
#include "forms/component_table.h"
#include "forms/element_kind.h"
#include "forms/forms_environment.h"
#include "platform/reader_part.h"
#include "platform/window_system.h"

namespace tovrel {

struct FormsState {
  static constexpr const char* kPartName = "forms";

  ComponentTable table;
  platform::WindowHandle contentWindow = nullptr;
  DomNode* currentFrame = nullptr;
  bool relayoutRequested = false;
  int layoutDepth = 0;  // containers being laid out inside one another
  // The factory's own routines until another subsystem registers its kind's.
  std::array<KindRoutines, kKindCount> routines = BuiltInKindRoutines();
  FormsEnvironment environment;
  platform::WindowHandle dateTarget = nullptr;  // the date field the chooser fills
  bool dateDialogOpen = false;
};

inline FormsState& FormsPart() { return platform::ReaderPart<FormsState>(); }

}  // namespace tovrel
