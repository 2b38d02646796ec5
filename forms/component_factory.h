// The factory: measures, creates and places every kind of component by its
// element name. The layout calls it for each child of a frame or panel.
//
// Kinds owned by other subsystems (table, hyperlink, image) register their
// routines here at start-up; until they do, such an element behaves like an
// unlisted kind (a table entry, no window), measured 50 by 20 unless the
// factory knows its size rule (hyperlink, image).
#pragma once

#include <array>
#include <cstddef>

#include "documents/forward.h"
#include "forms/element_kind.h"
#include "forms/layout_records.h"
#include "platform/window_system.h"

namespace tovrel {

// Every kind of element, kOther included.
constexpr size_t kKindCount = static_cast<size_t>(ElementKind::kOther) + 1;

// Size of an element whose kind has no rule of its own.
constexpr int kDefaultComponentWidth = 50;
constexpr int kDefaultComponentHeight = 20;

// A kind's routines. measure gives the preferred size; create makes the
// window as a child of parent with the control ID and binds it with
// SetComponentWindow; place moves the existing window.
struct KindRoutines {
  int (*measure)(DomNode* node, int* width, int* height) = nullptr;
  int (*create)(platform::WindowHandle parent, int controlId, DomNode* node,
                const ComponentBounds& bounds) = nullptr;
  int (*place)(platform::WindowHandle parent, platform::WindowHandle window, DomNode* node,
               const ComponentBounds& bounds) = nullptr;
};

// Installs the routines of a kind that lives in another subsystem; a null
// routine keeps what the factory has (only the hyperlink and the image have
// a size rule).
void SetKindRoutines(ElementKind kind, KindRoutines routines);

// The factory's own routines of every kind, before any is registered.
std::array<KindRoutines, kKindCount> BuiltInKindRoutines();

enum class Container { kNo, kYes };

// The preferred width and height of node (50 by 20 for unlisted kinds).
int MeasureComponent(DomNode* node, int* width, int* height);
// Registers node in the component table and creates its window in parent.
// Non-elements and menu bars succeed without anything created. *container
// is kYes for panels.
int CreateComponent(platform::WindowHandle parent, DomNode* node, const ComponentBounds& bounds,
                    Container* container);
// Moves node's existing window to bounds; fails when it has none.
int PlaceComponent(platform::WindowHandle parent, DomNode* node, const ComponentBounds& bounds,
                   Container* container);

// The style bits every created window starts from: visible unless the
// node's `isVisible` is other than "true" (ignoring case); a value of 20
// characters or more counts as missing.
uint32_t VisibilityStyle(const DomNode* node);
// Moves window to bounds with repaint (the placement of most kinds).
int MoveComponentWindow(platform::WindowHandle parent, platform::WindowHandle window, DomNode* node,
                        const ComponentBounds& bounds);
// The platform rectangle of bounds.
platform::Rect ToRect(const ComponentBounds& bounds);
// The create parameters a control's window starts from: its class, parent,
// control id, place and VisibilityStyle(node); callers add their own style
// bits and text.
platform::CreateParams ControlWindowParams(platform::WindowClass windowClass, platform::WindowHandle parent,
                                           int controlId, const DomNode* node, const platform::Rect& bounds);

}  // namespace tovrel
