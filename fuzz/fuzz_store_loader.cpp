// Any bytes as a store file: loading must end without reading past the data,
// and a tree that loaded completely must survive a save and a second load.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "documents/document_store.h"
#include "documents/dom_tree.h"
#include "fuzz/fuzz_checks.h"
#include "platform/message_box.h"

namespace {

const std::string& ScratchFile() {
  static const std::string path = [] {
    char pattern[] = "/tmp/tovrel-fuzz-store-XXXXXX";
    const char* directory = mkdtemp(pattern);
    if (directory == nullptr) std::abort();
    return std::string(directory) + "/round.dom";
  }();
  return path;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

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
    if (SaveDocumentTo(root, ScratchFile()) != 0) std::abort();
    std::string saved = ReadAll(ScratchFile());
    DomNode* again = nullptr;
    if (LoadDocumentFromBytes(saved, &again) != 0) std::abort();
    if (SaveDocumentTo(again, ScratchFile()) != 0 || ReadAll(ScratchFile()) != saved) std::abort();
  }
  platform::ClearRecordedMessages();
  CloseDocumentHeap();
  return 0;
}
