// The element kinds of a form and the name each is written with in documents.
// The element name selects how a node is measured, created, placed and saved.
#pragma once

#include <string_view>

#include "documents/forward.h"

namespace tovrel {

// X(enumerator, element name)
#define TOVREL_ELEMENT_KINDS(X)        \
  X(kTextField, "textfield")           \
  X(kTextArea, "textarea")             \
  X(kTextPane, "textpane")             \
  X(kPasswordField, "passwordfield")   \
  X(kLabel, "label")                   \
  X(kButton, "button")                 \
  X(kCheckBox, "checkbox")             \
  X(kComboBox, "combobox")             \
  X(kPanel, "panel")                   \
  X(kTable, "table")                   \
  X(kHyperlink, "hyperlink")           \
  X(kImage, "image")                   \
  X(kMenubar, "menubar")               \
  X(kProperty, "property")             \
  X(kGbc, "gbc")

enum class ElementKind {
#define TOVREL_KIND_ENUM(id, text) id,
  TOVREL_ELEMENT_KINDS(TOVREL_KIND_ENUM)
#undef TOVREL_KIND_ENUM
  kOther,  // any other element name: measured 50 by 20, registered, no window
};

// Element names are read through 35-byte buffers: 34 characters at most.
constexpr size_t kElementNameCapacity = 35;

// The kind of an element name (case-sensitive); kOther for unlisted names.
ElementKind ElementKindFromName(std::string_view name);
// The kind of an element node; kOther for a null node, a non-element or a
// name too long for the name buffer (such names are never components).
ElementKind GetElementKind(const DomNode* node);
// True for the four text kinds, whose kind number is their order 0 to 3.
constexpr bool IsTextKind(ElementKind kind) {
  return kind == ElementKind::kTextField || kind == ElementKind::kTextArea ||
         kind == ElementKind::kTextPane || kind == ElementKind::kPasswordField;
}
// True for configuration children that the layout skips.
constexpr bool IsConfigurationKind(ElementKind kind) {
  return kind == ElementKind::kProperty || kind == ElementKind::kGbc;
}
// True when the node's name is too long to read (the element is not usable).
bool HasUnreadableName(const DomNode* node);

}  // namespace tovrel
