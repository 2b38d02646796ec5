// Reading a shown control the way a user sees it: its text, state and
// place, for the runner's dump lines and its `expect NAME.PROPERTY`.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "forms/element_kind.h"
#include "platform/window_system.h"

class QWidget;

namespace tovrel {
struct DomNode;
struct GridData;
}  // namespace tovrel

namespace tovrel::headless {

// One entry of the component table as the runner sees it.
struct Control {
  DomNode* node = nullptr;
  platform::WindowHandle window = nullptr;
  std::string tag;   // element name; "border" for a panel's border window
  std::string name;  // `name`, of the panel for its border
  ElementKind kind = ElementKind::kOther;
};

// The Qt widget of a window; null without one (or without the Qt window system).
QWidget* WidgetOf(platform::WindowHandle window);

// Every entry of the component table, in window order.
std::vector<Control> ShownControls();

// Multi-line fields hold "\r\n" line ends; actions files write "\n".
std::string ToActionLines(std::string text);

bool HasCaption(ElementKind kind);
bool IsShown(const Control& control);
// The combo box's whole list as ["a","b"].
std::string ComboItems(const Control& control);

// A table's record, made current; null when it cannot be loaded.
const GridData* TableRecord(const Control& control);
// The row lines of a table's dump: each row the window shows, its cells quoted.
std::string TableRows(const Control& control);

// The readers of the property table's rows.
std::string ReadText(const Control& control);
std::string ReadChecked(const Control& control);
std::string ReadIndex(const Control& control);
std::string ReadItem(const Control& control);
std::string ReadPicture(const Control& control);
std::string ReadData(const Control& control);
std::string ReadVisible(const Control& control);
std::string ReadBounds(const Control& control);

}  // namespace tovrel::headless
