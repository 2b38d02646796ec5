/*
 * Reads the controls on screen through the window system and the element tree and returns what it
 * finds as text. ShownControls turns the component table into Control values, which the readers
 * then take one at a time. A reader asks the control's window for live state such as text, check
 * mark or selection, and the element for what is stored there, such as link data or layout bounds.
 * Control holds plain pointers to both, so it must not be kept once the frame it came from is
 * gone.
 */
#include "shell/control_inspection.h"

#include <QPoint>
#include <QWidget>

#include "documents/dom_tree.h"
#include "forms/component_table.h"
#include "forms/layout_records.h"
#include "forms/text_field.h"
#include "platform/qt/qt_window_system.h"
#include "shell/app_menus.h"
#include "shell/actions_file.h"
#include "shell/expect_report.h"
#include "shell/screen_state.h"
#include "table/grid_data.h"
#include "table/grid_window.h"
#include "table/table.h"

namespace tovrel::headless {

// A null handle is answered here without asking the window system, so callers may pass on the
// result of a failed lookup.
QWidget* WidgetOf(platform::WindowHandle window) {
  platform::QtWindowSystem* system = platform::QtWindows();
  return system && window ? system->WidgetOf(window) : nullptr;
}

namespace {
QWidget* ContentWidget() { return WidgetOf(GetFormsContentWindow()); }

std::string NameOf(const DomNode* element) { return ControlName(element); }

// An entry without a node keeps just its window; its tag and name stay empty and its kind is
// kOther.
Control DescribeEntry(const Component& entry) {
  Control control;
  control.node = entry.node;
  control.window = entry.window;
  if (entry.node == nullptr) return control;
  if (entry.node->kind == NodeKind::kAttribute) {
    // A panel's border window is registered with the panel's border record.
    control.tag = "border";
    // An attribute has no name of its own to offer, so the name comes from the element it belongs
    // to, and kind keeps its default.
    control.name = NameOf(GetParent(entry.node));
    return control;
  }
  control.tag = std::string(entry.node->nameView());
  control.name = NameOf(entry.node);
  control.kind = GetElementKind(entry.node);
  return control;
}
}  // namespace

std::vector<Control> ShownControls() {
  const ComponentTable& table = GetComponentTable();
  std::vector<Control> controls;
  // The second bound keeps the loop within kMaxComponents entries even if count says more.
  for (uint32_t i = 0; i < table.count && i < static_cast<uint32_t>(kMaxComponents); ++i) {
    controls.push_back(DescribeEntry(table.entries[i]));
  }
  return controls;
}

// Multi-line fields hold "\r\n" line ends; actions files write "\n".
std::string ToActionLines(std::string text) {
  std::string lines;
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a "\r" directly before "\n" is dropped: "a\r\nb" becomes "a\nb", and a lone "\r" stays.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    lines += text[i];
  }
  return lines;
}

bool HasCaption(ElementKind kind) {
  return kind == ElementKind::kLabel || kind == ElementKind::kButton || kind == ElementKind::kCheckBox ||
         kind == ElementKind::kHyperlink;
}

namespace {
// The text a user reads on the control; nullopt for kinds without one.
std::optional<std::string> ShownText(const Control& control) {
  platform::WindowSystem& windows = platform::Windows();
  if (IsTextKind(control.kind)) return ToActionLines(windows.GetWindowText(control.window));
  // Captions reach their windows with "&" doubled; the user sees single ones.
  if (HasCaption(control.kind)) return StripMnemonics(windows.GetWindowText(control.window));
  if (control.kind == ElementKind::kComboBox) {
    // The text of a combo box is that of its selected entry, not of its window.
    return windows.ComboGetItemText(control.window, windows.ComboGetCurSel(control.window));
  }
  return std::nullopt;
}
}  // namespace

bool IsShown(const Control& control) {
  QWidget* widget = WidgetOf(control.window);
  QWidget* content = ContentWidget();
  if (!widget) return false;
  // isVisibleTo asks whether the control would be visible if the content window were, so the
  // answer does not depend on that window being on screen, and a hidden panel in between still
  // hides its controls. Without a content window only the widget's own hidden flag counts.
  return content ? widget->isVisibleTo(content) : !widget->isHidden();
}

namespace {
// Bounds relative to the content window: from the window when there is one,
// else the stored layout record offset by the nearest ancestor's window.
platform::Rect ContentBoundsOf(const Control& control) {
  QWidget* content = ContentWidget();
  QWidget* widget = WidgetOf(control.window);
  if (widget && content && content->isAncestorOf(widget)) {
    // mapTo needs the target to be an ancestor of the widget, which the condition above makes sure
    // of.
    QPoint origin = widget->mapTo(content, QPoint(0, 0));
    return {origin.x(), origin.y(), widget->width(), widget->height()};
  }
  ComponentBounds bounds;
  const DomNode* record = FindAttribute(control.node, kBoundsAttribute);
  // A control with neither a usable window nor a readable record gets a default rectangle, not an
  // error.
  if (!record || !DecodeBounds(record->value(), record->valueSize, &bounds)) return {};
  platform::Rect rect{bounds.x, bounds.y, bounds.width, bounds.height};
  // The stored position is relative to the enclosing window. A record at 10 20 of size 80 25,
  // inside a panel whose window lies at 5 40 in the content, gives 15 60 80 25.
  for (const DomNode* up = GetParent(control.node); up; up = GetParent(up)) {
    QWidget* parent = WidgetOf(FindComponentWindow(up));
    if (parent && content && content->isAncestorOf(parent)) {
      QPoint origin = parent->mapTo(content, QPoint(0, 0));
      rect.x += origin.x();
      rect.y += origin.y();
      // One ancestor is enough, since mapTo has already added up the offsets of the windows
      // further out.
      break;
    }
  }
  return rect;
}

std::string BoundsText(const platform::Rect& r) {
  return std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.width) + " " +
         std::to_string(r.height);
}
}  // namespace

std::string ComboItems(const Control& control) {
  platform::WindowSystem& windows = platform::Windows();
  std::string items = "[";
  int count = windows.ComboGetCount(control.window);
  for (int i = 0; i < count; ++i) {
    if (i > 0) items += ",";
    // Each entry is quoted, so a comma inside an entry cannot be mistaken for the separator.
    items += QuoteText(windows.ComboGetItemText(control.window, i));
  }
  return items + "]";
}

namespace {
const char* BoolText(bool value) { return value ? "true" : "false"; }
}  // namespace

// A table's record, made current; null when it cannot be loaded.
const GridData* TableRecord(const Control& control) { return LoadGridData(control.node); }

// The row lines of a table's dump: each row the window shows, its cells quoted.
std::string TableRows(const Control& control) {
  const GridData* found = TableRecord(control);
  if (found == nullptr) return {};
  // Works on a copy, so the row range and column count hold still while GetTableCell is called for
  // the same table.
  GridData record = *found;
  std::string lines;
  uint32_t shown = ShownRowCount(record);
  for (uint32_t i = 0; i < shown; ++i) {
    // Rows are numbered by their place in the whole table: with topRow 5 and three rows shown, the
    // lines say 5, 6 and 7.
    uint32_t row = record.topRow + i;
    lines += "\n  row " + std::to_string(row) + " [";
    for (uint32_t k = 0; k < record.columnCount; ++k) {
      if (k > 0) lines += ",";
      lines += QuoteText(GetTableCell(control.node, row, k));
    }
    lines += "]";
  }
  return lines;
}

// A kind without a text, such as a table, reads as "", the same as an empty field.
std::string ReadText(const Control& control) { return ShownText(control).value_or(""); }
std::string ReadChecked(const Control& control) { return BoolText(platform::Windows().GetCheck(control.window)); }
std::string ReadIndex(const Control& control) {
  return std::to_string(platform::Windows().ComboGetCurSel(control.window));
}
std::string ReadItem(const Control& control) {
  platform::WindowSystem& windows = platform::Windows();
  return windows.ComboGetItemText(control.window, windows.ComboGetCurSel(control.window));
}
// The picture's natural size as "WxH", "none" without one.
std::string ReadPicture(const Control& control) {
  int width = 0;
  int height = 0;
  if (!platform::Windows().GetWindowPictureSize(control.window, &width, &height)) return "none";
  return std::to_string(width) + "x" + std::to_string(height);
}
// The user data a link keeps in its element.
std::string ReadData(const Control& control) {
  const DomNode* data = FindAttribute(control.node, "data");
  // A link without the attribute and one with empty data both read as "".
  return data ? std::string(data->textView()) : std::string();
}
std::string ReadVisible(const Control& control) { return BoolText(IsShown(control)); }
std::string ReadBounds(const Control& control) { return BoundsText(ContentBoundsOf(control)); }

}  // namespace tovrel::headless
