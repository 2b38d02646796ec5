// The GridBag layout of one container (a frame or a panel) on the document
// tree: reads the components' constraints, measures them through the
// factory, and stores the results as the hidden records "Layout!" and
// "CompBounds!", which later shows reuse.
#pragma once

#include "documents/forward.h"
#include "forms/grid_layout.h"
#include "platform/window_system.h"

namespace tovrel {

// Nested containers deeper than this are not laid out (a tree built by a
// script or a tool has no reader depth limit); they measure 0 by 0.
constexpr int kMaxContainerDepth = 32;
// Constraint values are read through 128-byte buffers.
constexpr size_t kConstraintValueCapacity = 128;

constexpr int kErrorNoChildren = 5010;

// True when node takes part in its container's grid as a component: an
// element other than `property` and `gbc`.
bool IsLayoutChild(const DomNode* node);

// The constraints of component's `gbc` child, clamped into the grid;
// kFailed when it has none.
int ReadConstraints(const DomNode* component, GridConstraints* constraints);
// The same constraints as written, before ClampConstraints.
int ReadWrittenConstraints(const DomNode* component, GridConstraints* constraints);

// Stage 1 for container: measures its components, fills info, stores it as
// "Layout!" and gives the preferred size.
int ComputeLayout(DomNode* container, LayoutInfo* info, int* preferredWidth, int* preferredHeight);
// Stage 2 with info's target size; a bordered panel's insets come off.
// Changes info only; the caller stores it.
void ArrangeLayout(DomNode* container, LayoutInfo* info);
// Writes info as container's "Layout!" (616 bytes).
int StoreLayout(DomNode* container, const LayoutInfo& info);
// Reads container's "Layout!"; kFailed when missing or shorter than 616 bytes.
int LoadLayout(const DomNode* container, LayoutInfo* info);

// Stage 3 for one component; runs stages 1 and 2 first when info has not
// been computed.
int ComputeCellBounds(DomNode* container, DomNode* component, LayoutInfo* info,
                      ComponentBounds* bounds);

enum class Recompute { kNo, kYes };
// The stored "CompBounds!" of component, or freshly computed (and stored)
// bounds when missing or when asked to recompute.
int GetComponentBounds(DomNode* container, DomNode* component, LayoutInfo* info, Recompute recompute,
                       ComponentBounds* bounds);
// Reads a component's stored "CompBounds!"; kFailed when missing or short.
int LoadBounds(const DomNode* component, ComponentBounds* bounds);

enum class LayoutMode { kCreate, kRelayout };
// Gives every component of container its bounds and creates (or moves) its
// window in parentWindow, recursing into panels. kFailed when the container
// has no valid "Layout!" (nothing is created then).
int LayOutContainer(DomNode* container, platform::WindowHandle parentWindow, LayoutMode mode);

}  // namespace tovrel
