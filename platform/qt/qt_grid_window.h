// TVRGrid on Qt: the window of a table. It owns only what a native window
// owns (its scroll bars with their ranges and positions); painting, scroll
// requests and the left button go to the core's grid procedure through the
// window seam's grid hooks.
//
// Scroll bars report their requests, never move by themselves: a step,
// page, thumb drag or end request reaches the procedure, which sets the new
// position. The mouse wheel sends line requests, three per notch. Keys do
// nothing here: the grid is a tab stop, but arrows and pages do not scroll.
// There is no mouse capture: a release outside the window is ignored, and a
// double click's second press is no press (its release still counts).
#pragma once

#include <QScrollBar>
#include <QWidget>

#include "platform/window_system.h"

namespace tovrel::platform {

// Lines scrolled per wheel notch, the desktop's usual setting.
constexpr int kWheelLinesPerNotch = 3;

class GridWindow : public QWidget {
 public:
  GridWindow(QWidget* parent, uint32_t style);

  // The window without its scroll bars.
  QRect ClientRect() const;
  QScrollBar* Bar(ScrollBar bar) const { return bar == ScrollBar::kVertical ? vertical_ : horizontal_; }
  // With Redraw::kLater the bar keeps its old look until the grid repaints.
  void SetRange(ScrollBar bar, int minimum, int maximum, Redraw redraw);
  bool Position(ScrollBar bar, int* position) const;
  int SetPosition(ScrollBar bar, int position, Redraw redraw);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  static void HoldBack(QScrollBar* bar, Redraw redraw);
  void Request(ScrollBar bar, ScrollRequest request, int track);
  void OnAction(ScrollBar bar, int action);
  void PlaceBars();

  QScrollBar* vertical_ = nullptr;
  QScrollBar* horizontal_ = nullptr;
  int wheelRemainder_ = 0;
};

}  // namespace tovrel::platform
