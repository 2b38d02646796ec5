// The title and menu strips for a screen reader: the title strip is a title
// bar named by the frame's title; the menu strip a menu bar whose items
// ("File", "Options", "Help") open the pop-up menu, as a press on it does.
#pragma once

namespace tovrel {

// Installs the strips' interfaces and those of the reader's other windows.
void InstallShellAccessibility();

}  // namespace tovrel
