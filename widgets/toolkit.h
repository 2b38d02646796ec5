// What the reader's windows share: the font numbers, the character cell that
// preferred sizes are counted in, scroll-bar metrics and the content area.
//
// Plain C++: measurement goes through the window seam, so code and tests
// without windows see the fallback cell.
#pragma once

#include "platform/window_system.h"

namespace tovrel {

constexpr int kFontSlots = 10;        // font numbers 0 to 9
constexpr int kDefaultFont = 0;       // "MS Sans Serif" 9 points, normal
constexpr int kBoldFont = 1;          // bold
constexpr int kBoldUnderlineFont = 2; // bold, underlined
constexpr int kUnderlineFont = 3;     // normal, underlined
constexpr int kFallbackCellWidth = 6;
constexpr int kFallbackCellHeight = 13;

struct CharCell {
  int width = 0;
  int height = 0;
  bool operator==(const CharCell&) const = default;
};

// The toolkit's life: fonts and window classes belong to the installed window
// system and live as long as it does; these bracket their use by the core.
// StartToolkit forgets any cell measured before; StopToolkit releases the cell.
void StartToolkit();
void StopToolkit();

// True for the numbers whose slot holds a font (0 to 3).
bool HasFont(int fontNumber);

// The extent of "p" in the given font. Font 0, and any font that cannot be
// measured, give the font-0 cell, measured once and kept for the run (6 x 13
// when even font 0 cannot be measured).
CharCell GetCharCell(int fontNumber);
// Forgets the cached font-0 cell (for tests that install another window system).
void ResetCharCellCache();

// Width of a vertical and height of a horizontal scroll bar.
int GetVScrollWidth();
int GetHScrollHeight();

// The rectangle of the content window that frames may use.
struct ContentArea {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};
void SetContentArea(const ContentArea& area);
const ContentArea& GetContentArea();
// right - left and bottom - top of the content area.
int GetContentWidth();
int GetContentHeight();

}  // namespace tovrel
