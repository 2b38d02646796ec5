// Any bytes as an application document: the reader must end on every input
// with a sound tree and a result code it defines.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "documents/dom_tree.h"
#include "documents/xml_reader.h"
#include "fuzz/fuzz_checks.h"
#include "platform/message_box.h"
#include "fuzz/fuzz_reader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tovrel::fuzzing::KeepReaderParts<tovrel::platform::PlatformState, tovrel::DocumentsState>();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tovrel;
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  OpenDocumentHeap();
  DomNode* root = nullptr;
  ParseResult result;
  int code = ParseDocument("fuzz", text.data(), &root, &result);
  if (code != result.code || code < kParseOk || code > kParseNoNode) std::abort();
  if (root == nullptr && code != kParseUnterminated) std::abort();
  fuzzing::CheckTree(root);
  // Every box the parse showed is one of its own.
  for (const auto& box : platform::RecordedMessages()) {
    if (box.errorNumber != 0 && box.errorNumber != 7520 && box.errorNumber != 7521 && box.errorNumber != 7522) {
      std::abort();
    }
  }
  platform::ClearRecordedMessages();
  CloseDocumentHeap();
  return 0;
}
