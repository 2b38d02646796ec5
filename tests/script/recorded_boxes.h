// The message boxes the headless recorder kept, in the forms tests compare.
#pragma once

#include <string>
#include <vector>

#include "platform/message_box.h"

namespace tovrel::testing {

// Every box recorded since the last clear, as "Error #N: text" or "Box: text".
inline std::vector<std::string> Boxes() {
  std::vector<std::string> boxes;
  for (const platform::MessageRecord& record : platform::RecordedMessages()) {
    boxes.push_back(platform::FormatMessageRecord(record));
  }
  return boxes;
}

// The error number of every recorded box, in order (0 for a box without one).
inline std::vector<int> ErrorNumbers() {
  std::vector<int> numbers;
  for (const platform::MessageRecord& record : platform::RecordedMessages()) numbers.push_back(record.errorNumber);
  return numbers;
}

}  // namespace tovrel::testing
