// `expect screenshot FILE.png [N]`: the screen against a reference picture,
// pixel for pixel, with N pixels allowed to differ.
#pragma once

#include <string>

namespace tovrel {

enum class ReferenceUpdate { kCompare, kRewrite };

struct PictureComparison {
  bool matched = false;
  long differing = 0;  // pixels that differ (all of them when the sizes differ)
  std::string failure;  // why it did not match, naming the pictures written
};

// Compares the picture in actualFile with reference. On a mismatch the
// picture is kept beside the reference as NAME.actual.png with a difference
// picture NAME.diff.png (differing pixels red on a faded copy). kRewrite
// writes the actual picture as the reference and matches.
PictureComparison CompareWithReference(const std::string& actualFile, const std::string& reference, long allowed,
                                       ReferenceUpdate update);

// NAME.actual.png and NAME.diff.png for reference NAME.png.
std::string ActualPictureFor(const std::string& reference);
std::string DiffPictureFor(const std::string& reference);

}  // namespace tovrel
