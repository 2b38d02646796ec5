/*
 * Keeps the table of application menu items and turns it into the lines of the pop-up menu.
 * SetAppMenuBase must come first, because BuildAppMenus adds nothing while the table has no menu.
 * The table lives in the shell's shared state, and each entry ties an id to its element, so a
 * chosen id leads back to the element that the dispatcher receives.
 */
#include "shell/app_menus.h"

#include <strings.h>

#include "devices/scanner.h"
#include "shell/shell_state.h"

namespace tovrel {
namespace {

AppMenuItems& Items() { return ShellPart().appMenus; }

void AddAppMenuItem(DomNode* item) {
  AppMenuItems& items = Items();
  if (!items.hasMenu || items.entries.size() >= kMaxAppMenuItems) return;
  std::string text;
  if (GetAttribute(item, "text", text, kMenuTextCapacity) != kOk) return;
  // An id is used up only by an item that is kept: from 400, three items of which the second has
  // no text get 400 and 401.
  items.entries.push_back({items.nextId++, item, std::move(text)});
}

}  // namespace

void SetAppMenuBase(unsigned firstId) {
  AppMenuItems& items = Items();
  items.hasMenu = true;
  items.nextId = firstId;
  items.entries.clear();
}

void BuildAppMenus(const DomNode* frame) {
  const DomNode* menubar = FindChildElement(frame, "menubar");
  if (!menubar) return;
  for (DomNode* menu = FindChildElement(menubar, "menu"); menu; menu = FindNextSiblingElement(menu, "menu")) {
    std::string text;
    if (GetAttribute(menu, "text", text, kMenuTextCapacity) != kOk) continue;
    if (strcasecmp(text.c_str(), "Options") != 0) continue;
    for (DomNode* item = FindChildElement(menu, "menuitem"); item; item = FindNextSiblingElement(item, "menuitem")) {
      AddAppMenuItem(item);
    }
  }
}

// nextId stays as it is, so an id from a menu still open matches no later item.
void RemoveAppMenus() { Items().entries.clear(); }

void DispatchAppMenuItem(unsigned id) {
  AppMenuItems& items = Items();
  for (const AppMenuEntry& entry : items.entries) {
    if (entry.id != id) continue;
    // The dispatch may show another frame, which rebuilds the table.
    DomNode* item = entry.item;
    if (items.dispatcher) items.dispatcher(item);
    // The loop must end here: entries may have been rebuilt, which leaves its iterator invalid.
    return;
  }
}

const std::vector<AppMenuEntry>& GetAppMenuEntries() { return Items().entries; }

std::vector<MenuLine> GetPopupMenuLines() {
  std::vector<MenuLine> lines = {
      {kCommandExit, "E&xit"}, {}, {kCommandSettings, "&Settings"}, {}, {kCommandAbout, "&About Tovrel PDA Emulator"}, {},
  };
  for (const AppMenuEntry& entry : Items().entries) lines.push_back({static_cast<int>(entry.id), entry.text});
  if (IsScannerOpen()) {
    lines.push_back({});
    lines.push_back({kCommandScanPicture, kScanPictureText});
  }
  return lines;
}

std::string StripMnemonics(const std::string& text) {
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    // Skips the marker and copies the character after it unchecked, so "E&xit" gives "Exit" and
    // "A&&B" gives "A&B"; a lone "&" at the end is dropped.
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    else if (text[i] == '&') continue;
    plain += text[i];
  }
  return plain;
}

void SetMenuEventDispatcher(MenuEventDispatcher dispatcher) { Items().dispatcher = std::move(dispatcher); }

}  // namespace tovrel
