/*
 * Takes a whole-number zoom from the first source that has one, and parses the sources' texts
 * strictly, so a partly numeric text counts as no value.
 */
#include "shell/device_zoom.h"

#include <charconv>
#include <cmath>

namespace tovrel {

int ChooseZoom(const ZoomInputs& inputs) {
  if (inputs.commandLine) return *inputs.commandLine;
  if (inputs.setting) return *inputs.setting;
  if (inputs.qtScale) {
    const double whole = std::floor(*inputs.qtScale);
    // 0.75 floors to 0 and becomes 1. The limits are compared as doubles, before the cast could
    // overflow an int.
    return whole < 1 ? 1 : whole > kMaxZoom ? kMaxZoom : static_cast<int>(whole);
  }
  if (inputs.headless || inputs.availableHeight <= 0) return 1;
  // A height of 1080 gives 1080 / 496 = 2.
  const int fits = inputs.availableHeight / kDeviceHeight;
  return fits < 1 ? 1 : fits > kMaxZoom ? kMaxZoom : fits;
}

std::optional<int> ParseZoom(std::string_view text) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > kMaxZoom) {
    return std::nullopt;
  }
  return value;
}

std::optional<double> ParseQtScale(std::string_view text) {
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Written as !(value > 0) so that NaN is refused too.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || !(value > 0) ||
      !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

}  // namespace tovrel
