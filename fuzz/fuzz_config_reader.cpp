// Configuration texts of any bytes: the scan keeps its invariants and
// installing never reaches past the text or the table of pairs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "documents/document_store.h"
#include "documents/dom_tree.h"
#include "platform/message_box.h"
#include "runtime/config_reader.h"
#include "fuzz/fuzz_reader.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tovrel::fuzzing::KeepReader();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tovrel;
  static bool ready = [] {
    // A directory that does not exist: installing writes nothing.
    SetCacheDirectory("/nonexistent/tovrel-fuzz-cache");
    return OpenDocumentHeap() == 0;
  }();
  Check(ready);

  std::string_view text(reinterpret_cast<const char*>(data), size);
  ConfigText config = ReadConfigText(text);
  Check(config.pairs.size() <= kMaxConfigPairs);
  for (const ConfigPair& pair : config.pairs) {
    Check(!pair.key.empty() && pair.key.find_first_of("=\r\n") == std::string::npos);
    Check(pair.value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos);
    Check(pair.value.find('\t', 1) == std::string::npos);
    if (auto trimmed = TrimValue(pair.value)) Check(trimmed->size() <= pair.value.size());
  }

  std::string name;
  if (LoadAppConfig(text, name, kScriptConfigNameCapacity) == 0) {
    Check(!name.empty() && name.size() < kScriptConfigNameCapacity);
    Check(GetDocumentCount() == 1);
  } else {
    Check(name.empty() && GetDocumentCount() == 0);
  }
  CloseDocumentHeap();
  OpenDocumentHeap();
  platform::ClearRecordedMessages();
  return 0;
}
