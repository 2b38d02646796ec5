/*
 * Answers layout questions from the window system and from two values in the reader's shared
 * widgets part, the default font's cell and the content area.
 */
#include "widgets/toolkit.h"

#include <optional>

#include "widgets/widgets_state.h"

namespace tovrel {
namespace {

std::optional<CharCell>& CachedCell() { return WidgetsPart().charCell; }

ContentArea& Area() { return WidgetsPart().contentArea; }

}  // namespace

void StartToolkit() { CachedCell().reset(); }

void StopToolkit() { CachedCell().reset(); }

bool HasFont(int fontNumber) { return fontNumber >= kDefaultFont && fontNumber <= kUnderlineFont; }

CharCell GetCharCell(int fontNumber) {
  CharCell cell;
  // Fonts other than 0 are measured on every call; a failure falls through to the font-0 cell.
  if (fontNumber != kDefaultFont && platform::Windows().MeasureText(fontNumber, "p", &cell.width, &cell.height)) {
    return cell;
  }
  std::optional<CharCell>& cached = CachedCell();
  if (!cached) {
    if (!platform::Windows().MeasureText(kDefaultFont, "p", &cell.width, &cell.height)) {
      cell = {kFallbackCellWidth, kFallbackCellHeight};
    }
    // The fallback is kept too, so a failed measurement is not retried until the cache is reset.
    cached = cell;
  }
  return *cached;
}

void ResetCharCellCache() { CachedCell().reset(); }

int GetVScrollWidth() { return platform::Windows().GetVScrollWidth(); }

int GetHScrollHeight() { return platform::Windows().GetHScrollHeight(); }

void SetContentArea(const ContentArea& area) { Area() = area; }

const ContentArea& GetContentArea() { return Area(); }

// Not clamped: left 10 and right 4 give -6.
int GetContentWidth() { return Area().right - Area().left; }

int GetContentHeight() { return Area().bottom - Area().top; }

}  // namespace tovrel
