// The elements of an application document and the attributes the reader
// reads on each, with their defaults: the table the generated reference
// prints. Attributes the system writes itself ("Layout!", "CompBounds!" ...)
// are not listed; authors never write them.
#pragma once

#include <string_view>

namespace tovrel {

// One row of the table. Each field is text, even where the attribute holds a number, so a fallback
// can also be a phrase such as "all columns". An attribute whose default differs between elements
// gets a row for each default: "rows" is 5 for a textarea and 1 for a textpane.
struct ElementAttribute {
  // Split this at the separator and compare whole names. A plain substring search goes wrong:
  // "hyperlink" is also found in "hyperlinkCellEditor", and "menu" in "menuitem".
  std::string_view elements;  // the element names it is read on, separated by ", "
  // Not unique by itself: "columns" stands in five rows. An element name together with an
  // attribute picks out one row, and a new row should keep it so.
  std::string_view attribute;
  // "-" and "0" differ: "0" is a value the reader goes on with, as for fieldType, while "-" means
  // there is no value at all.
  std::string_view fallback;  // what the reader takes when it is missing; "-" for nothing
  std::string_view meaning;
};

// The text kinds and every component, as the rows name them.
#define TOVREL_TEXT_KINDS "textfield, textarea, textpane, passwordfield"
// These are macros because the compiler joins only adjacent string literals. The leading ", " is
// needed, or the list would run together as "passwordfieldlabel". A component name added here gets
// the name, isVisible and isEnabled rows at once. Both macros are undefined after the tables so
// that they do not reach the including files.
#define TOVREL_COMPONENTS TOVREL_TEXT_KINDS ", label, button, checkbox, combobox, panel, table, hyperlink, image"

// Some rows have to be read together. A gbc without attributes puts its component in column 0, row
// 0, over one cell, unfilled and at the bottom left, since anchor falls back to 16. An anchor
// counts only along a direction that fill leaves free. An image with only a height of 100 is
// measured 25 by 25, because one missing size resets both. The array takes its length from its
// rows, so adding one needs no count changed.
inline constexpr ElementAttribute kElementAttributes[] = {
    {"app", "name", "-", "the application's name"},
    {"app", "initTasklist", "-", "the script function called when the application starts"},
    {"app", "elementCount", "-", "written by authoring tools; not read"},
    {"frame", "name", "-", "the frame's script name"},
    {"frame", "title", "-", "the title strip's text while the frame is shown (SetTitle)"},
    {"frame", "msg", "-", "the status strip's message while the frame is shown (SetMessage)"},
    {TOVREL_COMPONENTS, "name", "-", "the script name, and the event source's name while its event runs"},
    {TOVREL_COMPONENTS, "isVisible", "true", "whether the window is created visible (SetVisible writes it)"},
    {TOVREL_COMPONENTS, "isEnabled", "true", "read at creation, no effect"},
    {TOVREL_TEXT_KINDS ", label, hyperlink", "text", "-", "the text shown; written back when the frame is left"},
    {TOVREL_TEXT_KINDS ", checkbox", "defaultValue", "-", "the first value, used once per document"},
    {TOVREL_TEXT_KINDS ", checkbox", "init", "-", "\"true\" once the default has been applied (written by the reader)"},
    {TOVREL_TEXT_KINDS, "fieldType", "0", "3 makes a date field (a click opens the date chooser)"},
    {"textfield, passwordfield", "columns", "10", "the preferred width in characters"},
    {"textarea, textpane", "columns", "32", "the preferred width in characters"},
    {"textarea", "rows", "5", "the preferred height in lines"},
    {"textpane", "rows", "1", "the preferred height in lines"},
    {"textarea, textpane", "verticalScrollBarPolicy", "-", "when present, whatever its value: a vertical scroll bar"},
    {TOVREL_TEXT_KINDS, "fontID", "-", "the font number SetFontID wrote; not read at creation"},
    {"button, checkbox", "label", "-", "the caption; \"&\" marks the mnemonic"},
    {"checkbox", "selected", "false", "\"true\" (exactly) checks the box"},
    {"combobox", "selectedItem", "-", "the selected item's index; missing: item 0 is shown"},
    {"combobox", "columns", "12", "the preferred width in characters"},
    {"listItem", "text", "-", "one item of the combo box that holds it"},
    {"layout", "layoutType", "-", "\"GridBag\"; not read: every frame and panel lays out on its grid"},
    {"property", "name", "-", "\"border\" on a panel's property holds its border element; other properties are not read"},
    {"border", "borderType", "-", "the kind of border; missing: the panel has none"},
    {"border", "lineWidth", "0", "the border's line width in pixels"},
    {"border", "borderTitle", "-", "the title in the border's top line (SetTitle)"},
    {"table", "initialRowCount", "25", "the rows the table holds at first"},
    {"table", "visibleRowCount", "5", "the rows shown at once"},
    {"table", "visibleColumnCount", "all columns", "the columns shown at once"},
    {"textCellEditor, hyperlinkCellEditor", "name", "-", "the column's name"},
    {"textCellEditor, hyperlinkCellEditor", "colTitle", "-", "a table column's heading (a line break makes two lines)"},
    {"textCellEditor, hyperlinkCellEditor", "columns", "10", "the column's width in characters"},
    {"hyperlink", "columns", "10", "the preferred width in characters"},
    {"hyperlink", "data", "-", "the user data (SetUserData, the \"SU\" instruction)"},
    {"image", "fileSpec", "-", "the picture's file under the configuration's MediaRootDir"},
    {"image", "width", "25", "the preferred width in pixels (both become 25 when either is missing)"},
    {"image", "height", "25", "the preferred height in pixels"},
    {"gbc", "gridX", "0", "first column (0 to 11)"},
    {"gbc", "gridY", "0", "first row (0 to 23)"},
    {"gbc", "gridW", "1", "columns spanned"},
    {"gbc", "gridH", "1", "rows spanned"},
    {"gbc", "fill", "0", "0 none, 1 both, 2 horizontal, 3 vertical"},
    {"gbc", "anchor", "16", "place in the cell when not filled: 10 centre, 11 top, 12 top right, 13 right, 14 bottom "
                            "right, 15 bottom, 16 bottom left, 17 left, 18 top left"},
    {"gbc", "iPadX", "0", "added to the component's preferred width"},
    {"gbc", "iPadY", "0", "added to the component's preferred height"},
    {"gbc", "topInset", "0", "free space above, inside the cell"},
    {"gbc", "leftInset", "0", "free space to the left"},
    {"gbc", "bottomInset", "0", "free space below"},
    {"gbc", "rightInset", "0", "free space to the right"},
    {"gbc", "weightX", "0", "share of horizontal surplus, read as a whole number"},
    {"gbc", "weightY", "0", "share of vertical surplus, read as a whole number"},
    {"ActionEvent, ListSelectionEvent, ColumnSelectionEvent", "taskNames", "-",
     "the script function the event calls"},
    {"menu", "text", "-", "the menu's caption in the frame's menu strip"},
    {"menuitem", "name", "-", "the item's event source name"},
    {"menuitem", "text", "-", "the item's caption; \"&\" marks the mnemonic"},
};

// Elements that carry no attribute of their own.
inline constexpr std::string_view kPlainElements[] = {"menubar", "script"};

#undef TOVREL_COMPONENTS
#undef TOVREL_TEXT_KINDS

}  // namespace tovrel
