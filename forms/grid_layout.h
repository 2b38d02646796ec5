// The GridBag algorithm on plain data: constraints and measured sizes in,
// column and row geometry and cell bounds out. No document and no windows,
// so every stage can be run and checked on its own.
//
// Stage 1 (ComputeGrid) sizes columns and rows from the components' needs,
// stage 2 (ArrangeGrid) spreads a container's surplus by weight and fixes the
// origins, stage 3 (CellBounds) places one component inside its cells.
#pragma once

#include <span>

#include "forms/layout_records.h"

namespace tovrel {

enum class Fill : int32_t { kNone = 0, kBoth = 1, kHorizontal = 2, kVertical = 3 };

// Anchor codes: position inside the cell when not filled.
enum Anchor : int32_t {
  kAnchorCenter = 10,
  kAnchorTop = 11,
  kAnchorTopRight = 12,
  kAnchorRight = 13,
  kAnchorBottomRight = 14,
  kAnchorBottom = 15,
  kAnchorBottomLeft = 16,
  kAnchorLeft = 17,
  kAnchorTopLeft = 18,
};

// Paddings and insets are capped here so that no sum over a grid can
// overflow; no real form comes near it.
constexpr int32_t kMaxConstraintPixels = 4096;
// Sizes an arrangement works with are kept within this, so that sums over a
// whole grid stay in range whatever a stored record held.
constexpr int32_t kMaxArrangedPixels = 1 << 24;
// Weights are capped likewise.
constexpr double kMaxConstraintWeight = 1'000'000.0;

struct GridConstraints {
  int32_t gridX = 0;
  int32_t gridY = 0;
  int32_t gridW = 1;
  int32_t gridH = 1;
  int32_t fill = 0;
  int32_t anchor = kAnchorBottomLeft;
  int32_t iPadX = 0;
  int32_t iPadY = 0;
  int32_t topInset = 0;
  int32_t leftInset = 0;
  int32_t bottomInset = 0;
  int32_t rightInset = 0;
  double weightX = 0;
  double weightY = 0;
};

// Brings constraints into the grid: a negative cell becomes 0, a cell past
// the last column or row becomes the last one, a span below 1 becomes 1 and
// a span that runs past the grid is cut at its edge; negative paddings,
// insets and weights become 0 and all are capped. Valid constraints are
// unchanged.
GridConstraints ClampConstraints(const GridConstraints& constraints);

// One component as the algorithm sees it: its constraints and measured size.
struct GridItem {
  GridConstraints constraints;
  int32_t width = 0;
  int32_t height = 0;
};

// Stage 1: resets info and fills columns, rows, sizes and weights; sets the
// preferred and target sizes to the preferred size and computed to 1.
// Constraints are clamped first.
void ComputeGrid(std::span<const GridItem> items, LayoutInfo* info);

// Horizontal and vertical border insets taken off a bordered container.
struct BorderSpace {
  int32_t horizontal = 0;  // left + right
  int32_t vertical = 0;    // top + bottom
};

// Stage 2: spreads targetWidth/Height minus the preferred size over the
// weighted columns and rows (truncation remainders are dropped), centres an
// unweighted grid, and sets every column's and row's origin.
void ArrangeGrid(LayoutInfo* info, BorderSpace border);

// Stage 3: the bounds of one component in an arranged grid.
ComponentBounds CellBounds(const GridItem& item, const LayoutInfo& info);

}  // namespace tovrel
