// The reason an action of a headless run failed, as the runner prints it.
#pragma once

#include <string>

namespace tovrel::headless {

struct Failure {
  enum class Kind { kAction, kMismatch };
  std::string reason;
  Kind kind = Kind::kAction;  // a mismatch is printed as it is, without the action word
  std::string detail = {};    // further lines: the screen around it, wanted and got
};

}  // namespace tovrel::headless
