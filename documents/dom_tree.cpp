/*
 * Builds, edits, searches and frees trees of nodes for the open documents. Each document owns an
 * arena: CreateDocument makes it with the root, InsertChild takes further blocks from the parent's
 * arena, and RemoveDocument drops it whole. A node is one block with its name, NUL included,
 * directly before its value, so a value that outgrows its block moves the node and Relink points
 * the neighbours at the new one. Roots have no parent and are chained through their sibling links
 * in the shared DocumentList. Attributes and text are ordinary children told apart by kind, and
 * the attribute calls at the end rest on FindAttribute, InsertChild and SetNodeValue.
 */
#include "documents/dom_tree.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "documents/document_heap.h"
#include "documents/documents_state.h"

namespace tovrel {
namespace {

DocumentList& OpenDocuments() { return DocumentsPart().documents; }

std::string& ReserveName() { return DocumentsPart().reserveName; }

// Only A to Z are folded, whatever the locale; bytes outside ASCII pass through and so compare
// exactly.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// Names are read back through fixed buffers: a name that does not fit one
// (with its NUL) is never equal to anything.
bool FitsBuffer(std::string_view text, size_t capacity) { return text.size() + 1 <= capacity; }

// Case matters here, unlike in FindAttribute: "Page" does not match "page".
bool NameMatches(const DomNode* node, std::string_view name) {
  std::string_view own = node->nameView();
  return FitsBuffer(own, kNameCapacity) && FitsBuffer(name, kNameCapacity) && own == name;
}

// Bytes of a value up to its first NUL; what a C string read of it gives.
std::string_view ValueText(const DomNode* node) {
  // The four bytes "a", "b", NUL, "c" give "ab"; a value without a NUL gives all valueSize bytes.
  // The view points into the node, so it goes stale when the value is changed or the node is
  // freed.
  if (node->valueType == ValueType::kContainer || node->valueSize == 0) return {};
  const char* value = node->value();
  const void* nul = std::memchr(value, 0, node->valueSize);
  size_t length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - value) : node->valueSize;
  return {value, length};
}

inline void CopyBytes(char* to, const char* from, size_t n) { CopyNodeBytes(to, from, n); }

// Compares pointers only and does not read through root. The walk costs time in proportion to the
// number of open documents.
bool IsListedDocument(const DomNode* root) {
  for (DomNode* d = OpenDocuments().first; d != nullptr; d = d->nextSibling) {
    if (d == root) return true;
  }
  return false;
}

// Post-order walk that frees as it goes; needs no stack, so any depth is safe.
void FreeTree(DomNode* top) {
  // With children a and b under top, a is freed, top's firstChild becomes b, b is freed,
  // firstChild becomes null and the walk is back at top, which now looks like a leaf. The siblings
  // and parent of top itself are not touched, so a caller has to unlink it first if anything still
  // points at it.
  DomNode* node = top;
  while (true) {
    if (node->firstChild != nullptr) {
      node = node->firstChild;
      continue;
    }
    if (node == top) break;
    // Both links are read before the release, since the block must not be used after it.
    DomNode* parent = node->parent;
    DomNode* next = node->nextSibling;
    ReleaseNodeBlock(node);
    // Moving firstChild past the freed child is what lets the walk end: the parent would otherwise
    // lead back down into a released block.
    parent->firstChild = next;
    node = next ? next : parent;
  }
  ReleaseNodeBlock(top);
}

// Points the neighbours (or the parent's ends, or the list's ends for a root)
// that referred to `from` at `to`; to == nullptr unlinks.
void Relink(DomNode* from, DomNode* to) {
  DomNode* previous = from->previousSibling;
  DomNode* next = from->nextSibling;
  DomNode* parent = from->parent;
  // Only a parentless node that is really in the list may change the list's ends; a block never
  // linked must leave first and last alone.
  DocumentList* list = (parent == nullptr && IsListedDocument(from)) ? &OpenDocuments() : nullptr;
  // Unlinking b from a, b, c gives a the next node c, and c the previous node a. If b is the last
  // child, a gets null and the parent's lastChild becomes a. The links inside `from` and `to` are
  // not changed, so a replacement must already carry copies of them.
  DomNode* replacementPrevious = to ? to : next;
  DomNode* replacementNext = to ? to : previous;
  if (previous != nullptr) {
    previous->nextSibling = replacementPrevious;
  } else if (parent != nullptr) {
    parent->firstChild = replacementPrevious;
  } else if (list != nullptr) {
    list->first = replacementPrevious;
  }
  if (next != nullptr) {
    next->previousSibling = replacementNext;
  } else if (parent != nullptr) {
    parent->lastChild = replacementNext;
  } else if (list != nullptr) {
    list->last = replacementNext;
  }
}

}  // namespace

std::string_view DomNode::textView() const {
  if (valueType != ValueType::kText) return {};
  return ValueText(this);
}

// --- Heap and document list -------------------------------------------------

int OpenDocumentHeap() { return CloseDocumentHeap(); }

// CreateDocument compares the name when it makes an arena, so this has to be called before the
// document is created; a document already open is not marked by a later call.
void SetDocumentHeapReserve(std::string_view name, size_t bytes) {
  ReserveName().assign(name);
  DocumentHeap().reserve = bytes;
}

// Every DomNode pointer a caller still holds is invalid afterwards. The list is emptied first so
// that it never refers to released blocks.
int CloseDocumentHeap() {
  OpenDocuments() = DocumentList{};
  ReleaseAllNodeBlocks();
  return kOk;
}

// Names are not checked for duplicates: a second document of the same name is appended, and
// FindDocument keeps returning the older one.
DomNode* CreateDocument(std::string_view name) {
  // The length is stored in 32 bits with the NUL counted, so the limit keeps the + 1 below from
  // wrapping to 0.
  if (name.size() >= UINT32_MAX) return nullptr;
  auto nameLength = static_cast<uint32_t>(name.size() + 1);
  NodeArena* arena = CreateNodeArena();
  // The arena is marked before its first block, the root, is requested.
  if (arena != nullptr && DocumentHeap().reserve > 0 && name == ReserveName()) arena->usesReserve = true;
  DomNode* root = AllocateNodeBlock(arena, nameLength, ValueType::kContainer, 0, ZeroFill::kFixedPart);
  if (root == nullptr) {
    ReleaseNodeArena(arena);
    return nullptr;
  }
  root->kind = NodeKind::kDocument;
  // The name ends where the value begins: for "abc" nameLength is 4, the letters start at value()
  // - 4 and the NUL lies at value()[-1].
  std::memcpy(root->value() - nameLength, name.data(), name.size());
  root->value()[-1] = 0;
  DocumentList& list = OpenDocuments();
  root->previousSibling = list.last;
  if (list.last != nullptr) {
    list.last->nextSibling = root;
  } else {
    list.first = root;
  }
  list.last = root;
  ++list.count;
  return root;
}

// Fails for null, for a node with a parent and for a root not in the list. The root is unlinked
// while its sibling links can still be read; releasing the arena then ends the life of all nodes
// of the document at once, without a tree walk.
int RemoveDocument(DomNode* root) {
  if (root == nullptr || root->parent != nullptr || !IsListedDocument(root)) return kFailed;
  Relink(root, nullptr);
  --OpenDocuments().count;
  // Every node of a document comes from the document's own arena.
  ReleaseNodeArena(ArenaOf(root));
  return kOk;
}

// Exact, case-sensitive match in order of creation.
DomNode* FindDocument(std::string_view name) {
  for (DomNode* d = OpenDocuments().first; d != nullptr; d = d->nextSibling) {
    if (d->nameView() == name) return d;
  }
  return nullptr;
}

int GetDocumentCount() { return OpenDocuments().count; }

// Index 0 is the oldest document; a negative index or one past the end gives null, which
// GetDocumentName turns into kFailed through GetNodeName.
DomNode* GetDocumentAt(int index) {
  if (index < 0) return nullptr;
  DomNode* d = OpenDocuments().first;
  for (; d != nullptr && index > 0; --index) d = d->nextSibling;
  return d;
}

int GetDocumentName(int index, char* buffer, size_t capacity) {
  return GetNodeName(GetDocumentAt(index), buffer, capacity);
}

// --- Nodes -------------------------------------------------------------------

DomNode* InsertChild(DomNode* parent, int position, NodeKind kind, std::string_view name,
                     ValueType valueType, uint32_t size, const void* value) {
  if (parent == nullptr || position < -1 || name.size() >= UINT32_MAX) return nullptr;
  // Find the node to insert after before allocating, so a bad position costs nothing.
  DomNode* after = nullptr;
  // -1 appends, 0 inserts in front, and n inserts after the nth child. With children a, b, c,
  // position 2 steps once from a to b and the new node lands between b and c; with only two
  // children, position 3 runs off the end and fails.
  if (position == -1) {
    after = parent->lastChild;
  } else if (position > 0) {
    after = parent->firstChild;
    for (int n = 1; after != nullptr && n < position; ++n) after = after->nextSibling;
    if (after == nullptr) return nullptr;
  }
  auto nameLength = static_cast<uint32_t>(name.size() + 1);
  DomNode* node = AllocateSmallNodeBlock(ArenaOf(parent), nameLength, valueType, size);
  if (node == nullptr) return nullptr;
  node->kind = kind;
  node->valueSize = size;
  char* nameBytes = node->value() - nameLength;
  CopyBytes(nameBytes, name.data(), name.size());
  nameBytes[name.size()] = 0;
  if (size > 0) {
    // A null value with a size reserves that many zero bytes for the caller to fill.
    if (value != nullptr) {
      CopyBytes(node->value(), static_cast<const char*>(value), size);
    } else {
      std::memset(node->value(), 0, size);
    }
  }
  node->parent = parent;
  node->previousSibling = after;
  // Takes the old successor before the links below are rewritten; a null `after` means the front,
  // so the former first child follows.
  node->nextSibling = after ? after->nextSibling : parent->firstChild;
  if (node->previousSibling != nullptr) {
    node->previousSibling->nextSibling = node;
  } else {
    parent->firstChild = node;
  }
  if (node->nextSibling != nullptr) {
    node->nextSibling->previousSibling = node;
  } else {
    parent->lastChild = node;
  }
  return node;
}

// nameLength counts the NUL, so "page" needs a capacity of 5. Nothing is written on failure.
int GetNodeName(const DomNode* node, char* buffer, size_t capacity) {
  if (node == nullptr || buffer == nullptr || capacity < node->nameLength) return kFailed;
  std::memcpy(buffer, node->name(), node->nameLength);
  return kOk;
}

// An empty value succeeds even with a null buffer, and valueType is set only on success. No NUL is
// added to the copied bytes.
int GetNodeValue(const DomNode* node, void* buffer, size_t capacity, ValueType* valueType) {
  if (node == nullptr || capacity < node->valueSize) return kFailed;
  if (node->valueSize > 0) {
    if (buffer == nullptr) return kFailed;
    std::memcpy(buffer, node->value(), node->valueSize);
  }
  if (valueType != nullptr) *valueType = node->valueType;
  return kOk;
}

// Unlike GetNodeValue, an empty value counts as failure, and the vector then keeps its old
// contents.
int CopyNodeValue(const DomNode* node, std::vector<char>* copy) {
  if (node == nullptr || copy == nullptr || node->valueSize == 0) return kFailed;
  copy->assign(node->value(), node->value() + node->valueSize);
  return kOk;
}

// The node is passed by reference because growing may move it: on return it names the live block,
// and any other pointer to the old block is stale. The value type stays as it was. On failure the
// old node is unchanged.
int SetNodeValue(DomNode*& node, const void* value, uint32_t size) {
  if (node == nullptr || (value == nullptr && size > 0)) return kFailed;
  if (size <= node->valueCapacity) {
    // memmove, because the new value may be a part of the node's present value.
    if (size > 0) std::memmove(node->value(), value, size);
    node->valueSize = size;
    // The spare byte after a text value keeps it NUL-terminated; a node
    // whose bytes lie in its document's source copy gets it here, where the
    // byte is the node's own but held markup until now.
    if (node->valueType == ValueType::kText) node->value()[node->valueCapacity] = 0;
    return kOk;
  }
  DomNode* old = node;
  DomNode* grown = AllocateNodeBlock(ArenaOf(old), old->nameLength, old->valueType, size, ZeroFill::kFixedPart);
  if (grown == nullptr) return kFailed;
  // Copies the fields laid out before nameLength, the tree links among them; nameLength and what
  // follows it belong to the new block and must not be overwritten.
  std::memcpy(grown, old, offsetof(DomNode, nameLength));
  grown->valueSize = size;
  std::memcpy(grown->value() - old->nameLength, old->name(), old->nameLength);
  std::memcpy(grown->value(), value, size);
  Relink(old, grown);
  // The children still name the old block as parent, and searches such as FindAttribute stop at a
  // child whose parent differs.
  for (DomNode* child = grown->firstChild; child != nullptr; child = child->nextSibling) {
    child->parent = grown;
  }
  // Released last, since the name, the links and possibly `value` itself are read from the old
  // block until here.
  ReleaseNodeBlock(old);
  node = grown;
  return kOk;
}

// A listed root takes its whole arena with it, while other nodes are unlinked and then freed block
// by block.
int DeleteNode(DomNode* node) {
  if (node == nullptr) return kFailed;
  if (node->parent == nullptr) {
    // A root stands in the document list; a block never linked stands nowhere.
    if (IsListedDocument(node)) return RemoveDocument(node);
    FreeTree(node);
    return kOk;
  }
  Relink(node, nullptr);
  FreeTree(node);
  return kOk;
}

// Frees without unlinking: a parent, sibling or list that points at the node goes on doing so.
// DeleteNode is the call for a node still in a tree.
int FreeSubtree(DomNode* node) {
  if (node == nullptr) return kFailed;
  FreeTree(node);
  return kOk;
}

// --- Searches ----------------------------------------------------------------

DomNode* FindAttribute(const DomNode* element, std::string_view name) {
  // Attribute names match without regard to ASCII case, and the first match in child order wins.
  if (element == nullptr || !FitsBuffer(name, kAttributeNameCapacity)) return nullptr;
  for (DomNode* child = element->firstChild; child != nullptr; child = child->nextSibling) {
    if (child->parent != element) break;
    if (child->kind == NodeKind::kAttribute && FitsBuffer(child->nameView(), kAttributeNameCapacity) &&
        EqualsIgnoringCase(child->nameView(), name)) {
      return child;
    }
  }
  return nullptr;
}

DomNode* FindText(const DomNode* node) {
  if (node == nullptr) return nullptr;
  for (DomNode* child = node->firstChild; child != nullptr; child = child->nextSibling) {
    if (child->parent != node) break;
    if (child->kind == NodeKind::kText) return child;
  }
  return nullptr;
}

// Matches a child of any kind, attributes included; FindChildElement is the one limited to
// elements.
DomNode* FindChild(const DomNode* node, std::string_view name) {
  if (node == nullptr) return nullptr;
  for (DomNode* child = node->firstChild; child != nullptr; child = child->nextSibling) {
    if (NameMatches(child, name)) return child;
  }
  return nullptr;
}

DomNode* FindChildElement(const DomNode* node, std::string_view name) {
  if (node == nullptr) return nullptr;
  for (DomNode* child = node->firstChild; child != nullptr; child = child->nextSibling) {
    if (child->kind == NodeKind::kElement && NameMatches(child, name)) return child;
  }
  return nullptr;
}

// The search starts after node, so passing each result back in visits all following siblings of
// that name.
DomNode* FindNextSiblingElement(const DomNode* node, std::string_view name) {
  if (node == nullptr) return nullptr;
  for (DomNode* sibling = node->nextSibling; sibling != nullptr; sibling = sibling->nextSibling) {
    if (sibling->kind == NodeKind::kElement && NameMatches(sibling, name)) return sibling;
  }
  return nullptr;
}

DomNode* FindNextSiblingByName(const DomNode* node, std::string_view name) {
  if (node == nullptr) return nullptr;
  for (DomNode* sibling = node->nextSibling; sibling != nullptr; sibling = sibling->nextSibling) {
    if (NameMatches(sibling, name)) return sibling;
  }
  return nullptr;
}

// Finds the first element in document order below node, node itself excluded, whose "name"
// attribute has exactly this value; the element's own tag name plays no part.
DomNode* FindElementByName(const DomNode* node, std::string_view name) {
  if (node == nullptr || name.empty() || !FitsBuffer(name, kElementNameValueCapacity)) return nullptr;
  // Depth first without a stack: down to the first child, else along to the
  // next sibling, else up until an ancestor below `node` has one.
  const DomNode* current = node->firstChild;
  while (current != nullptr) {
    if (current->kind == NodeKind::kElement) {
      const DomNode* attribute = FindAttribute(current, "name");
      if (attribute != nullptr) {
        std::string_view value = ValueText(attribute);
        if (FitsBuffer(value, kElementNameValueCapacity) && value == name) {
          return const_cast<DomNode*>(current);
        }
      }
    }
    if (current->firstChild != nullptr) {
      current = current->firstChild;
      continue;
    }
    while (current != node && current->nextSibling == nullptr) current = current->parent;
    // Climbing back to node means that everything below it has been seen; siblings of node are
    // outside the search.
    if (current == node) break;
    current = current->nextSibling;
  }
  return nullptr;
}

// --- Attribute access ----------------------------------------------------------

int GetAttribute(const DomNode* element, std::string_view name, char* buffer, size_t capacity) {
  if (buffer == nullptr || capacity == 0) return kFailed;
  // Any failure from here on leaves an empty string in the buffer.
  buffer[0] = 0;
  const DomNode* attribute = FindAttribute(element, name);
  if (attribute == nullptr) return kFailed;
  std::string_view value = ValueText(attribute);
  // A value that does not fit fails instead of being cut short: "true" needs a capacity of 5. An
  // attribute with an empty value succeeds.
  if (!FitsBuffer(value, capacity)) return kFailed;
  if (!value.empty()) std::memcpy(buffer, value.data(), value.size());
  buffer[value.size()] = 0;
  return kOk;
}

// The string could hold any length, but capacity still applies with the NUL counted, so both
// overloads accept the same values.
int GetAttribute(const DomNode* element, std::string_view name, std::string& out, size_t capacity) {
  out.clear();
  const DomNode* attribute = FindAttribute(element, name);
  if (attribute == nullptr) return kFailed;
  std::string_view value = ValueText(attribute);
  if (!FitsBuffer(value, capacity)) return kFailed;
  out.assign(value);
  return kOk;
}

// The terminating NUL is stored as part of the value, so "yes" takes 4 bytes and "" takes 1, while
// a null text stores a value of size 0.
int SetAttribute(DomNode* element, std::string_view name, const char* text, DomNode** result) {
  uint32_t size = 0;
  if (text != nullptr) {
    size_t length = std::strlen(text);
    if (length >= UINT32_MAX) return kFailed;
    size = static_cast<uint32_t>(length + 1);
  }
  if (element == nullptr) return kFailed;
  DomNode* attribute = FindAttribute(element, name);
  if (attribute != nullptr) {
    // SetNodeValue may move the attribute and updates this local pointer, so the result handed out
    // below is the live node.
    if (SetNodeValue(attribute, text, size) != kOk) return kFailed;
  } else {
    attribute = InsertChild(element, -1, NodeKind::kAttribute, name, ValueType::kText, size, text);
    if (attribute == nullptr) return kFailed;
  }
  if (result != nullptr) *result = attribute;
  return kOk;
}

// The binary type is given only to a new attribute; an existing one keeps the type it has.
int SetBinaryAttribute(DomNode* element, std::string_view name, const void* data, uint32_t size,
                       DomNode** result) {
  if (element == nullptr || (data == nullptr && size > 0)) return kFailed;
  DomNode* attribute = FindAttribute(element, name);
  if (attribute != nullptr) {
    if (SetNodeValue(attribute, data, size) != kOk) return kFailed;
  } else {
    attribute = InsertChild(element, -1, NodeKind::kAttribute, name, ValueType::kBinary, size, data);
    if (attribute == nullptr) return kFailed;
  }
  if (result != nullptr) *result = attribute;
  return kOk;
}

// Only "true", in any ASCII case, counts: "1", a missing attribute and a value too long for the
// buffer all give false.
bool GetBoolAttribute(const DomNode* element, std::string_view name) {
  char value[kNumberValueCapacity];
  if (GetAttribute(element, name, value, sizeof value) != kOk) return false;
  return EqualsIgnoringCase(value, "true");
}

// found tells a missing or overlong value from a real 0. It does not vouch for digits: "abc" gives
// 0 with found true, and "12px" gives 12.
int GetIntAttribute(const DomNode* element, std::string_view name, bool* found) {
  if (found != nullptr) *found = false;
  char value[kNumberValueCapacity];
  if (GetAttribute(element, name, value, sizeof value) != kOk) return 0;
  if (found != nullptr) *found = true;
  // Leading blanks, a sign and digits, as a C conversion reads them; clamped
  // instead of overflowing (19 digits do not fit an int).
  const char* p = value;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = (*p == '-');
  if (*p == '-' || *p == '+') ++p;
  long long magnitude = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    magnitude = magnitude * 10 + (*p - '0');
    // The cap is one above INT_MAX so that INT_MIN can still be reached: "-3000000000" stops at
    // 2147483648 and returns -2147483648, while the same digits without the sign are lowered to
    // 2147483647 below. Capping at each digit also keeps the next multiplication within long long.
    if (magnitude > static_cast<long long>(INT_MAX) + 1) magnitude = static_cast<long long>(INT_MAX) + 1;
  }
  long long signedValue = negative ? -magnitude : magnitude;
  if (signedValue > INT_MAX) signedValue = INT_MAX;
  return static_cast<int>(signedValue);
}

}  // namespace tovrel
