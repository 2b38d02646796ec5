// Any bytes as a host reply: split into lines and records, never applied.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "runtime/host_instructions.h"
#include "fuzz/fuzz_reader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tovrel::fuzzing::KeepReader();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1'000'000) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t position = 0;
  while (auto line = tovrel::NextInstructionLine(text, &position)) {
    if (position > text.size()) std::abort();
    // 0x80 stands for a line break inside a value; a CR ends the line.
    if (line->find('\r') != std::string::npos) std::abort();
    const tovrel::InstructionRecord record = tovrel::ParseInstruction(*line);
    if (record.valueCount > tovrel::kMaxInstructionValues) std::abort();
    for (int k = 0; k <= 10; ++k) (void)tovrel::GetIntParam(record, k);
  }
  return 0;
}
