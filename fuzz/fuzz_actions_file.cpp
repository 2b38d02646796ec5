// Any bytes as an actions file: read whole, every action's text quoted back.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz/fuzz_reader.h"
#include "shell/actions_file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tovrel::fuzzing::KeepReaderParts<tovrel::platform::PlatformState>();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1'000'000) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const tovrel::ActionsParse parse = tovrel::ParseActions(text);
  // A refused line has a reason and stands after every action read before it.
  if (!parse.ok() && parse.error.empty()) std::abort();
  int previous = 0;
  for (const tovrel::Action& action : parse.actions) {
    if (action.line <= previous) std::abort();
    if (!parse.ok() && action.line >= parse.errorLine) std::abort();
    previous = action.line;
    const std::string quoted = tovrel::QuoteText(action.text);
    if (quoted.size() < action.text.size() + 2) std::abort();
  }
  return 0;
}
