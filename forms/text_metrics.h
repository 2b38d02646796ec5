// Text widths for preferred sizes, in the font table's fonts. The cell
// itself comes from the toolkit (GetCharCell).
#pragma once

#include <string_view>

#include "widgets/toolkit.h"

namespace tovrel {

// The width of text in font fontNumber; 0 when it cannot be measured.
int MeasureTextWidth(int fontNumber, std::string_view text);

}  // namespace tovrel
