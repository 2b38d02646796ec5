// The shared pop-up menu of the title and menu strips: the shell's three
// commands, then the "Options" items of the frame on screen.
//
// The item table is plain data; the strips build the visible menu from it
// each time it opens, so the menu always shows what the table holds.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "documents/dom_tree.h"

namespace tovrel {

enum MenuCommand : int {
  kCommandExit = 100,
  kCommandSettings = 200,
  kCommandAbout = 300,
  kCommandAboutAccelerator = 104,
  kCommandScanPicture = 350,  // shown while the scanner is open
  kFirstAppMenuId = 400,
};

constexpr size_t kMaxAppMenuItems = 16;
// `text` of menus and items is read through buffers of this many bytes.
constexpr size_t kMenuTextCapacity = 128;

constexpr const char* kSettingsMessage = "This feature is not yet implemented";
constexpr const char* kScanPictureText = "Scan from picture...";

// One line of the pop-up menu; a separator has id 0 and no text.
struct MenuLine {
  int id = 0;
  std::string text;
  bool operator==(const MenuLine&) const = default;
};

struct AppMenuEntry {
  unsigned id = 0;
  DomNode* item = nullptr;
  std::string text;
};

// Connects the table to the pop-up menu: later items get ids from firstId on.
void SetAppMenuBase(unsigned firstId);
// Adds the `menuitem`s of the frame's "Options" menu (any letter case) of its
// first `menubar`, at most 16 in all; items without a usable text are left out.
void BuildAppMenus(const DomNode* frame);
// Removes every application item; ids are never given out again.
void RemoveAppMenus();
// Runs the ActionEvent of the item with that id; an unknown id does nothing.
void DispatchAppMenuItem(unsigned id);

const std::vector<AppMenuEntry>& GetAppMenuEntries();
// The whole pop-up menu in order: the three commands with their separators,
// then the application items, then, while the scanner is open, a separator
// and "Scan from picture...".
std::vector<MenuLine> GetPopupMenuLines();
// text without its "&" markers ("&&" stays one "&").
std::string StripMnemonics(const std::string& text);

// What runs an item's ActionEvent; the runtime's event dispatch in the program.
using MenuEventDispatcher = std::function<void(DomNode* item)>;
void SetMenuEventDispatcher(MenuEventDispatcher dispatcher);

}  // namespace tovrel
