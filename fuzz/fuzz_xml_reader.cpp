// Any bytes as an application document: the reader must end on every input
// with a sound tree and a result code it defines.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "documents/dom_tree.h"
#include "documents/xml_reader.h"
#include "fuzz/fuzz_checks.h"
#include "platform/message_box.h"
#include "fuzz/fuzz_reader.h"

namespace {

using namespace tovrel;

// Every node below top in document order.
std::vector<DomNode*> Nodes(DomNode* top) {
  std::vector<DomNode*> nodes;
  for (DomNode* node = top->firstChild; node != nullptr;) {
    nodes.push_back(node);
    if (node->firstChild != nullptr) {
      node = node->firstChild;
      continue;
    }
    while (node != top && node->nextSibling == nullptr) node = node->parent;
    node = node == top ? nullptr : node->nextSibling;
  }
  return nodes;
}

// The bytes of every node are its own and outlive the text it was parsed
// from: each name ends with its NUL and each text value with one, and a text
// value written to its whole capacity without a NUL still reads as a C string
// of that length and leaves every name as it was.
void CheckNodeBytes(DomNode* root) {
  std::vector<DomNode*> nodes = Nodes(root);
  std::string names;
  for (const DomNode* node : nodes) {
    if (node->nameLength == 0 || node->name()[node->nameLength - 1] != 0) std::abort();
    names.append(node->name(), node->nameLength);
    if (node->valueType == ValueType::kText && (node->valueSize == 0 || node->value()[node->valueSize - 1] != 0)) {
      std::abort();
    }
  }
  for (DomNode* node : nodes) {
    if (node->valueType != ValueType::kText) continue;
    const std::string fill(node->valueCapacity, 'x');
    DomNode* same = node;
    if (SetNodeValue(same, fill.data(), node->valueCapacity) != kOk || same != node) std::abort();
    if (std::strlen(node->value()) != node->valueCapacity) std::abort();
  }
  std::string after;
  for (const DomNode* node : nodes) after.append(node->name(), node->nameLength);
  if (after != names) std::abort();
}

}  // namespace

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
  // The caller may free or reuse its text at once.
  std::vector<char>().swap(text);
  if (code != result.code || code < kParseOk || code > kParseNoNode) std::abort();
  if (root == nullptr && code != kParseUnterminated) std::abort();
  fuzzing::CheckTree(root);
  if (root != nullptr) CheckNodeBytes(root);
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
