/*
 * Checks which zoom the device window gets and which written values count as a zoom or as a Qt
 * scale factor. The choice is tested as a function of plain inputs, so no screen is needed. The
 * command line goes before the setting, the setting before Qt's factor, and the height of the
 * screen decides only when none of these is given and the run is not headless.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/device_zoom.h"

namespace tovrel {
namespace {

TEST(DeviceZoomTest, TheZoomInForce) {
  struct Case {
    const char* name;
    ZoomInputs inputs;
    int zoom;
  };
  auto window = [](int height) {
    ZoomInputs inputs;
    inputs.availableHeight = height;
    return inputs;
  };
  // Takes the inputs by value and a pointer to the member to change, and returns the altered copy.
  // Calls can therefore be nested to set several fields, and the shared headless inputs stay as
  // they are.
  auto with = [](ZoomInputs inputs, auto field, auto value) {
    inputs.*field = value;
    return inputs;
  };
  const ZoomInputs headless = with(window(2000), &ZoomInputs::headless, true);
  // Heights are given in multiples of kDeviceHeight where the limit matters: one row short of
  // three devices still gives 2, because only whole devices count. Factors are cut the same way,
  // 2.75 to 2, but never below 1.
  const std::vector<Case> cases = {
      {"a 900-row screen fits no larger device", window(900), 1},
      {"exactly twice the device", window(2 * kDeviceHeight), 2},
      {"one row short of three times", window(3 * kDeviceHeight - 1), 2},
      {"a screen smaller than the device", window(300), 1},
      {"an unknown screen", window(0), 1},
      {"a wall of screens stops at the largest zoom", window(100'000), kMaxZoom},
      {"headless ignores the screen", headless, 1},
      {"Qt's factor counts as the zoom", with(window(2000), &ZoomInputs::qtScale, 2.0), 2},
      {"a fractional factor rounds down", with(window(2000), &ZoomInputs::qtScale, 2.75), 2},
      {"a factor below one is one", with(window(2000), &ZoomInputs::qtScale, 0.5), 1},
      {"Qt's factor in a headless run", with(headless, &ZoomInputs::qtScale, 3.0), 3},
      {"the setting beats Qt's factor", with(with(window(2000), &ZoomInputs::qtScale, 3.0), &ZoomInputs::setting,
                                             std::optional<int>(2)), 2},
      {"the setting in a headless run", with(headless, &ZoomInputs::setting, std::optional<int>(2)), 2},
      {"the command line beats the setting",
       with(with(window(2000), &ZoomInputs::setting, std::optional<int>(2)), &ZoomInputs::commandLine,
            std::optional<int>(1)), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(ChooseZoom(c.inputs), c.zoom) << c.name;
}

TEST(DeviceZoomTest, WrittenZoomsAndFactors) {
  struct Case {
    std::string text;
    std::optional<int> zoom;
    std::optional<double> scale;
  };
  // The two readers differ on purpose in these rows: 9 is too large for a zoom and 1.5 is not
  // whole, yet both are valid factors. Zero, negative numbers, nan, inf, a leading blank and
  // trailing letters give no value in either.
  const std::vector<Case> cases = {
      {"1", 1, 1.0},      {"8", 8, 8.0},          {"9", std::nullopt, 9.0},
      {"0", std::nullopt, std::nullopt},          {"-2", std::nullopt, std::nullopt},
      {"1.5", std::nullopt, 1.5},                 {"2x", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},           {" 2", std::nullopt, std::nullopt},
      {"nan", std::nullopt, std::nullopt},        {"inf", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseZoom(c.text), c.zoom) << '"' << c.text << '"';
    EXPECT_EQ(ParseQtScale(c.text), c.scale) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace tovrel
