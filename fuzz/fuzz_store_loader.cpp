// Any bytes as a store file: loading must end without reading past the data,
// a file must load exactly as its bytes do, and a tree that loaded completely
// must survive a save and a second load.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "documents/document_store.h"
#include "documents/dom_tree.h"
#include "fuzz/fuzz_checks.h"
#include "platform/message_box.h"
#include "fuzz/fuzz_reader.h"

namespace {

const std::string& ScratchFile() {
  static const std::string path = [] {
    char pattern[] = "/dev/shm/tovrel-fuzz-store-XXXXXX";
    const char* directory = mkdtemp(pattern);
    if (directory == nullptr) std::abort();
    return std::string(directory) + "/input.dom";
  }();
  return path;
}

bool SameTree(const tovrel::DomNode* a, const tovrel::DomNode* b) {
  std::string first;
  std::string second;
  if ((a == nullptr) != (b == nullptr)) return false;
  if (a == nullptr) return true;
  return tovrel::SaveDocumentToBytes(a, first) == tovrel::SaveDocumentToBytes(b, second) && first == second;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tovrel::fuzzing::KeepReaderParts<tovrel::platform::PlatformState, tovrel::DocumentsState>();
  return 0;
}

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

  // The file reader takes the bytes through its window and must agree.
  FILE* file = std::fopen(ScratchFile().c_str(), "wb");
  if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) std::abort();
  DomNode* fromFile = nullptr;
  if (LoadDocumentFrom(ScratchFile(), &fromFile) != status || !SameTree(root, fromFile)) std::abort();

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
