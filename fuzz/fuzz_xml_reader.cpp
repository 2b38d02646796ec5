// Any bytes as an application document: the reader must end on every input
// with a sound tree and a result code it defines.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "documents/document_heap.h"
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

// The tree below root in document order: each node's depth, kind, name and
// value bytes.
std::string Picture(DomNode* root) {
  std::string picture;
  for (const DomNode* node : Nodes(root)) {
    int depth = 0;
    for (const DomNode* up = node->parent; up != root; up = up->parent) ++depth;
    picture += std::to_string(depth) + ' ' + std::to_string(static_cast<int>(node->kind)) + ' ';
    picture.append(node->name(), node->nameLength);
    picture += ' ' + std::to_string(static_cast<int>(node->valueType)) + ' ' + std::to_string(node->valueSize) + ' ';
    if (node->valueType != ValueType::kContainer) picture.append(node->value(), node->valueSize);
    picture += '\n';
  }
  return picture;
}

// Makes the reader keep every node's bytes in the node itself.
class NoObserver : public ParseObserver {
 public:
  void NodeMade(const DomNode*, size_t) override {}
};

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
  // First the same text with an observer, whose nodes hold their own bytes:
  // the tree must come out the same either way.
  std::vector<char> inlineText = text;
  DomNode* inlineRoot = nullptr;
  ParseResult inlineResult;
  NoObserver observer;
  const int inlineCode = ParseDocument("fuzz", inlineText.data(), &inlineRoot, &inlineResult, &observer);
  const std::string inlinePicture = inlineRoot != nullptr ? Picture(inlineRoot) : std::string();
  if (inlineRoot != nullptr) RemoveDocument(inlineRoot);

  int code = ParseDocument("fuzz", text.data(), &root, &result);
  // The caller may free or reuse its text at once.
  std::vector<char>().swap(text);
  if (inlineCode != code || inlineResult.line != result.line || inlineResult.offset != result.offset) std::abort();
  if (root != nullptr && Picture(root) != inlinePicture) std::abort();
  if (code != result.code || code < kParseOk || code > kParseNoNode) std::abort();
  if (root == nullptr && code != kParseUnterminated) std::abort();
  fuzzing::CheckTree(root);
  // The document keeps of the text little more than its nodes' bytes.
  if (root != nullptr && SourceCopyKeepsTooMuch(ArenaOf(root)->sourceCopyBytes, ArenaOf(root)->deviceBytes)) {
    std::abort();
  }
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
