#include "forms/grid_layout.h"

#include <algorithm>
#include <vector>

namespace tovrel {
namespace {

int32_t ClampPixels(int32_t value) { return std::clamp<int32_t>(value, 0, kMaxConstraintPixels); }

double ClampWeight(double value) {
  if (!(value > 0)) return 0;  // also catches NaN
  return std::min(value, kMaxConstraintWeight);
}

// The sizes and weights of one direction of the grid.
struct Track {
  int32_t* sizes;
  double* weights;
};

double SumWeights(const double* weights, int first, int end) {
  double sum = 0;
  for (int k = first; k < end; ++k) sum += weights[k];
  return sum;
}

int32_t SumSizes(const int32_t* sizes, int first, int end) {
  int32_t sum = 0;
  for (int k = first; k < end; ++k) sum += sizes[k];
  return sum;
}

// Gives cells first..end-1 the weight and pixels one component asks for:
// only what they still lack, spread by the cells' weights, the rest to the
// last cell.
void ApplyNeed(Track track, int first, int end, double weight, int32_t need) {
  double diff = weight - SumWeights(track.weights, first, end);
  if (diff > 0) {
    double total = SumWeights(track.weights, first, end);
    for (int k = first; total > 0 && k < end; ++k) {
      double wt = track.weights[k];
      double d = wt * diff / total;
      track.weights[k] += d;
      diff -= d;
      total -= wt;
    }
    track.weights[end - 1] += diff;
  }
  int32_t pixels = need - SumSizes(track.sizes, first, end);
  if (pixels > 0) {
    double total = SumWeights(track.weights, first, end);
    for (int k = first; total > 0 && k < end; ++k) {
      double wt = track.weights[k];
      int32_t d = static_cast<int32_t>(pixels * wt / total);
      track.sizes[k] += d;
      pixels -= d;
      total -= wt;
    }
    track.sizes[end - 1] += pixels;
  }
}

int32_t NeedWidth(const GridItem& item) {
  const GridConstraints& c = item.constraints;
  return item.width + c.iPadX + c.leftInset + c.rightInset;
}

int32_t NeedHeight(const GridItem& item) {
  const GridConstraints& c = item.constraints;
  return item.height + c.iPadY + c.topInset + c.bottomInset;
}

// Measured sizes are outside input too (a huge `columns`); cap them like
// paddings so that sums stay in range.
GridItem Normalize(const GridItem& item) {
  constexpr int32_t kMaxItemPixels = 1 << 20;
  GridItem out;
  out.constraints = ClampConstraints(item.constraints);
  out.width = std::clamp<int32_t>(item.width, 0, kMaxItemPixels);
  out.height = std::clamp<int32_t>(item.height, 0, kMaxItemPixels);
  return out;
}

// Distributes surplus by weight; returns what is left for centring.
int32_t Spread(int32_t surplus, int count, int32_t* sizes, const double* weights) {
  if (surplus <= 0) return 0;
  double total = SumWeights(weights, 0, count);
  if (!(total > 0)) return surplus;
  for (int i = 0; i < count; ++i) {
    sizes[i] += static_cast<int32_t>(surplus * weights[i] / total);
  }
  return 0;
}

void SetOrigins(int32_t start, int count, const int32_t* sizes, int32_t* origins) {
  if (count <= 0) return;
  origins[0] = start;
  for (int i = 1; i < count; ++i) origins[i] = origins[i - 1] + sizes[i - 1];
}

// Offsets of the anchor table for a cell surplus of dx by dy.
void AnchorOffsets(int32_t anchor, int32_t dx, int32_t dy, int32_t* offX, int32_t* offY) {
  switch (anchor) {
    case kAnchorCenter: *offX = dx / 2; *offY = dy / 2; return;
    case kAnchorTop: *offX = dx / 2; *offY = 0; return;
    case kAnchorTopRight: *offX = dx; *offY = 0; return;
    case kAnchorRight: *offX = dx; *offY = dy / 2; return;
    case kAnchorBottom: *offX = dx / 2; *offY = dy; return;
    case kAnchorBottomLeft: *offX = 0; *offY = dy; return;
    case kAnchorLeft: *offX = 0; *offY = dy / 2; return;
    case kAnchorTopLeft: *offX = 0; *offY = 0; return;
    default: *offX = dx; *offY = dy; return;  // bottom right, and unknown codes
  }
}

}  // namespace

GridConstraints ClampConstraints(const GridConstraints& in) {
  GridConstraints c = in;
  c.gridX = std::clamp<int32_t>(c.gridX, 0, kMaxGridColumns - 1);
  c.gridY = std::clamp<int32_t>(c.gridY, 0, kMaxGridRows - 1);
  c.gridW = std::clamp<int32_t>(c.gridW, 1, kMaxGridColumns - c.gridX);
  c.gridH = std::clamp<int32_t>(c.gridH, 1, kMaxGridRows - c.gridY);
  c.iPadX = ClampPixels(c.iPadX);
  c.iPadY = ClampPixels(c.iPadY);
  c.topInset = ClampPixels(c.topInset);
  c.leftInset = ClampPixels(c.leftInset);
  c.bottomInset = ClampPixels(c.bottomInset);
  c.rightInset = ClampPixels(c.rightInset);
  c.weightX = ClampWeight(c.weightX);
  c.weightY = ClampWeight(c.weightY);
  return c;
}

void ComputeGrid(std::span<const GridItem> rawItems, LayoutInfo* info) {
  *info = LayoutInfo{};
  std::vector<GridItem> items;
  items.reserve(rawItems.size());
  for (const GridItem& item : rawItems) items.push_back(Normalize(item));

  // Extent pass: the grid in use and the widest span.
  int32_t maxSpan = 0;
  for (const GridItem& item : items) {
    const GridConstraints& c = item.constraints;
    info->columns = std::max<uint32_t>(info->columns, c.gridX + c.gridW);
    info->rows = std::max<uint32_t>(info->rows, c.gridY + c.gridH);
    maxSpan = std::max({maxSpan, c.gridW, c.gridH});
  }

  // Span passes in increasing span: single cells fix the sizes first, and a
  // spanning component only adds what its cells still lack.
  Track columns{info->columnWidth, info->columnWeight};
  Track rows{info->rowHeight, info->rowWeight};
  int32_t curSpan = 1;
  bool lastPass = false;
  int32_t nextSpan = maxSpan;
  while (curSpan <= maxSpan) {
    if (curSpan == maxSpan) {
      lastPass = true;
    } else {
      nextSpan = maxSpan;
    }
    for (const GridItem& item : items) {
      const GridConstraints& c = item.constraints;
      if (c.gridW == curSpan) {
        ApplyNeed(columns, c.gridX, c.gridX + c.gridW, c.weightX, NeedWidth(item));
      } else if (curSpan < c.gridW && c.gridW < nextSpan) {
        nextSpan = c.gridW;
      }
      if (c.gridH == curSpan) {
        ApplyNeed(rows, c.gridY, c.gridY + c.gridH, c.weightY, NeedHeight(item));
      } else if (curSpan < c.gridH && c.gridH < nextSpan) {
        nextSpan = c.gridH;
      }
    }
    if (lastPass) break;
    curSpan = nextSpan;
  }

  // Preferred size: the farthest edge any component needs from its own first
  // cell, measured with provisional origins.
  int columnCount = static_cast<int>(info->columns);
  int rowCount = static_cast<int>(info->rows);
  SetOrigins(0, columnCount, info->columnWidth, info->columnX);
  SetOrigins(0, rowCount, info->rowHeight, info->rowY);
  for (const GridItem& item : items) {
    const GridConstraints& c = item.constraints;
    info->preferredWidth = std::max(info->preferredWidth, info->columnX[c.gridX] + NeedWidth(item));
    info->preferredHeight = std::max(info->preferredHeight, info->rowY[c.gridY] + NeedHeight(item));
  }
  // The origins are fixed only by the arrangement.
  std::fill_n(info->columnX, columnCount, 0);
  std::fill_n(info->rowY, rowCount, 0);

  info->targetWidth = info->preferredWidth;
  info->targetHeight = info->preferredHeight;
  info->computed = 1;
}

void ArrangeGrid(LayoutInfo* info, BorderSpace border) {
  // Target sizes come from stored bounds and grids from stored records,
  // which a damaged store file can fill with anything.
  auto clamp = [](int32_t value) {
    return std::clamp<int32_t>(value, -kMaxArrangedPixels, kMaxArrangedPixels);
  };
  info->targetWidth = clamp(info->targetWidth);
  info->targetHeight = clamp(info->targetHeight);
  info->preferredWidth = clamp(info->preferredWidth);
  info->preferredHeight = clamp(info->preferredHeight);
  for (int32_t& width : info->columnWidth) width = clamp(width);
  for (int32_t& height : info->rowHeight) height = clamp(height);
  for (double& weight : info->columnWeight) weight = ClampWeight(weight);
  for (double& weight : info->rowWeight) weight = ClampWeight(weight);
  border.horizontal = std::clamp<int32_t>(border.horizontal, 0, kMaxArrangedPixels);
  border.vertical = std::clamp<int32_t>(border.vertical, 0, kMaxArrangedPixels);
  int32_t dw = info->targetWidth - info->preferredWidth;
  int32_t dh = info->targetHeight - info->preferredHeight;
  // A bordered container's target includes its border; the border comes off
  // only when there is horizontal surplus, and then from both directions.
  if (dw > 0 && (border.horizontal != 0 || border.vertical != 0)) {
    dw -= border.horizontal;
    dh -= border.vertical;
  }
  int columnCount = std::min<int>(static_cast<int>(info->columns), kMaxGridColumns);
  int rowCount = std::min<int>(static_cast<int>(info->rows), kMaxGridRows);
  dw = Spread(dw, columnCount, info->columnWidth, info->columnWeight);
  dh = Spread(dh, rowCount, info->rowHeight, info->rowWeight);
  // What no weight took centres the grid; the odd pixel goes right or down.
  SetOrigins(dw / 2, columnCount, info->columnWidth, info->columnX);
  SetOrigins(dh / 2, rowCount, info->rowHeight, info->rowY);
}

ComponentBounds CellBounds(const GridItem& rawItem, const LayoutInfo& info) {
  GridItem item = Normalize(rawItem);
  const GridConstraints& c = item.constraints;
  int32_t cellW = SumSizes(info.columnWidth, c.gridX, c.gridX + c.gridW);
  int32_t cellH = SumSizes(info.rowHeight, c.gridY, c.gridY + c.gridH);
  int32_t needW = item.width + c.iPadX;
  int32_t needH = item.height + c.iPadY;
  int32_t dx = std::max(0, cellW - needW - c.leftInset - c.rightInset);
  int32_t dy = std::max(0, cellH - needH - c.topInset - c.bottomInset);
  int32_t offX = 0;
  int32_t offY = 0;
  AnchorOffsets(c.anchor, dx, dy, &offX, &offY);

  ComponentBounds bounds;
  Fill fill = static_cast<Fill>(c.fill);
  if (fill == Fill::kHorizontal || fill == Fill::kBoth) {
    bounds.x = info.columnX[c.gridX] + c.leftInset;
    bounds.width = cellW - c.leftInset - c.rightInset;
  } else {
    bounds.x = info.columnX[c.gridX] + offX + c.leftInset;
    bounds.width = needW;
  }
  if (fill == Fill::kVertical || fill == Fill::kBoth) {
    bounds.y = info.rowY[c.gridY] + c.topInset;
    bounds.height = cellH - c.topInset - c.bottomInset;
  } else {
    bounds.y = info.rowY[c.gridY] + offY + c.topInset;
    bounds.height = needH;
  }
  return bounds;
}

}  // namespace tovrel
