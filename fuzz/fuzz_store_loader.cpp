// Any bytes as a store file: loading must end without reading past the data,
// and a tree that loaded completely must survive a save and a second load.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "documents/document_store.h"
#include "documents/dom_tree.h"
#include "fuzz/fuzz_checks.h"
#include "platform/message_box.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tovrel;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  OpenDocumentHeap();

  DomNode* configuration = nullptr;
  ReadStoredConfigurationFromBytes(bytes, &configuration);
  fuzzing::CheckTree(configuration);

  DomNode* root = nullptr;
  int status = LoadDocumentFromBytes(bytes, &root);
  fuzzing::CheckTree(root);
  if (status == 0) {
    if (root == nullptr) std::abort();
    // The saved form of a loaded tree loads again and saves to the same bytes.
    std::string saved;
    if (SaveDocumentToBytes(root, saved) != 0) std::abort();
    DomNode* again = nullptr;
    std::string resaved;
    if (LoadDocumentFromBytes(saved, &again) != 0) std::abort();
    if (SaveDocumentToBytes(again, resaved) != 0 || resaved != saved) std::abort();
  }
  platform::ClearRecordedMessages();
  CloseDocumentHeap();
  return 0;
}
