/*
 * Asks the window system to measure a text and passes on only the width.
 */
#include "forms/text_metrics.h"

#include "platform/window_system.h"

namespace tovrel {

int MeasureTextWidth(int fontNumber, std::string_view text) {
  int width = 0;
  int height = 0;
  if (!platform::Windows().MeasureText(fontNumber, text, &width, &height)) return 0;
  return width;
}

}  // namespace tovrel
