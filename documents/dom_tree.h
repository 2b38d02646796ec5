// The document tree: the single in-memory model of every loaded application.
//
// A node is one block holding its links, its sizes, its name and its value;
// a node the reader parsed holds only its links and sizes, its name and value
// lying in its document's own copy of the text (NodeStorage), which lives as
// long as the document; of a text mostly of markup that makes no node, the
// copy keeps only the nodes' bytes. Either way only the node reads or writes
// those bytes.
// Attributes are children of their element, before its child elements; hidden
// binary attributes carry program data (layout, byte code, cells) and travel
// with the document into the store. All nodes are counted against the document
// heap's ceiling so that the same documents fit as on the device.
//
// Status conventions: 0 success, non-zero failure; searches that find nothing
// give null. A null node makes every operation fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tovrel {

enum class NodeKind : uint32_t { kDocument = 0, kElement = 1, kAttribute = 2, kText = 3 };
enum class ValueType : uint32_t { kText = 0, kBinary = 1, kContainer = 2 };

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kNotFound = 1;
constexpr int kAbsent = 2;  // FindAttribute / FindText: no such child

// Names are read back through 35-byte buffers: longer names are never found.
constexpr size_t kNameCapacity = 35;
// Attribute names are compared through 128-byte buffers.
constexpr size_t kAttributeNameCapacity = 128;
// Values of `name` attributes are compared up to this many characters.
constexpr size_t kElementNameValueCapacity = 128;
// Boolean and integer attributes are read through 20-byte buffers.
constexpr size_t kNumberValueCapacity = 20;

constexpr size_t kDocumentHeapInitialBytes = 2'000'000;
constexpr size_t kDocumentHeapCeilingBytes = 5'000'000;

// Where a node's name and value bytes are.
enum class NodeStorage : uint32_t {
  kInline = 0,  // right after the fixed fields, the value after the name
  kSource = 1,  // in the document's own copy of the text it was parsed from, or of its nodes' bytes of it
};

struct DomNode {
  DomNode* parent;
  DomNode* nextSibling;
  DomNode* previousSibling;
  DomNode* firstChild;
  DomNode* lastChild;
  NodeKind kind;
  uint32_t nameLength;     // bytes of the name including its NUL
  ValueType valueType;
  uint32_t valueSize;      // bytes in use; a text value counts its NUL
  uint32_t valueCapacity;  // bytes reserved for the value
  NodeStorage storage;
  // The name, NUL-terminated, and the value's valueCapacity bytes, with one
  // spare byte after a text value. Either way the node alone writes them.
  const char* nameBytes;
  char* valueBytes;

  const char* name() const { return nameBytes; }
  std::string_view nameView() const { return {name(), nameLength ? nameLength - 1 : 0}; }
  char* value() { return valueBytes; }
  const char* value() const { return valueBytes; }
  // A text value without its NUL; empty for other value types.
  std::string_view textView() const;
};

// --- Heap and document list -------------------------------------------------

// Empties the document list and resets the heap's accounting.
int OpenDocumentHeap();
// Frees every loaded document; the list is empty afterwards.
int CloseDocumentHeap();
// Bytes the nodes take, counted as the device lays them out (a 40-byte fixed
// part, the name, the value capacity and a spare byte for text values).
size_t DocumentHeapBytesInUse();
// The ceiling that AllocateNode enforces; tools and benchmarks may raise it.
void SetDocumentHeapCeiling(size_t bytes);
size_t GetDocumentHeapCeiling();
// Keeps the last bytes below the ceiling for the document named name alone,
// so that no other document can take the memory it needs to load again.
// Other documents see the ceiling less bytes; 0 bytes keeps nothing.
void SetDocumentHeapReserve(std::string_view name, size_t bytes);

// A zero-filled block of the given size for a node with nameLength and
// valueCapacity as given; on exhaustion shows "Out of memory" and returns null.
DomNode* AllocateNode(uint32_t nameLength, ValueType valueType, uint32_t valueCapacity);

// A new root (document, container) appended to the list; null on failure.
DomNode* CreateDocument(std::string_view name);
// Unlinks the root from the list and frees its whole tree.
int RemoveDocument(DomNode* root);
// First loaded root whose name equals the given one (case-sensitive).
DomNode* FindDocument(std::string_view name);
int GetDocumentCount();
// The root at position index (0 = first loaded); null past the end.
DomNode* GetDocumentAt(int index);
// Copies the name of the root at index with its NUL; fails past the end or
// when the name does not fit.
int GetDocumentName(int index, char* buffer, size_t capacity);

// --- Nodes -------------------------------------------------------------------

// Inserts a new node under parent. position -1 appends, 0 makes it the first
// child, n >= 1 inserts after the n-th child; past the number of children it
// fails. The value bytes are copied; valueCapacity = size. Null on failure.
DomNode* InsertChild(DomNode* parent, int position, NodeKind kind, std::string_view name,
                     ValueType valueType, uint32_t size, const void* value);

inline DomNode* GetFirstChild(const DomNode* node) { return node ? node->firstChild : nullptr; }
inline DomNode* GetLastChild(const DomNode* node) { return node ? node->lastChild : nullptr; }
inline DomNode* GetNextSibling(const DomNode* node) { return node ? node->nextSibling : nullptr; }
inline DomNode* GetParent(const DomNode* node) { return node ? node->parent : nullptr; }

// Copies the name with its NUL; fails when capacity < nameLength.
int GetNodeName(const DomNode* node, char* buffer, size_t capacity);
// Copies valueSize bytes; fails when capacity < valueSize.
int GetNodeValue(const DomNode* node, void* buffer, size_t capacity, ValueType* valueType);
// A fresh copy of the value bytes; fails when valueSize is 0.
int CopyNodeValue(const DomNode* node, std::vector<char>* copy);
// Replaces the value. A value larger than the capacity grows the node into a
// new block: node is updated to it and references to the old block are stale.
int SetNodeValue(DomNode*& node, const void* value, uint32_t size);
// Deletes the node and its descendants and unlinks it.
int DeleteNode(DomNode* node);
// Frees the node and its descendants without unlinking.
int FreeSubtree(DomNode* node);

// --- Searches ----------------------------------------------------------------

// First attribute child whose name equals name ignoring case.
DomNode* FindAttribute(const DomNode* element, std::string_view name);
// First text child.
DomNode* FindText(const DomNode* node);
// First child of any kind whose name equals name (case-sensitive).
DomNode* FindChild(const DomNode* node, std::string_view name);
// First following sibling whose name equals name (case-sensitive).
DomNode* FindNextSiblingByName(const DomNode* node, std::string_view name);
// The same two searches for elements only: where an element is wanted, an
// attribute or text of that name (a configuration's "app=1") is passed over.
DomNode* FindChildElement(const DomNode* node, std::string_view name);
DomNode* FindNextSiblingElement(const DomNode* node, std::string_view name);
// First element below node in document order whose `name` attribute equals
// name (case-sensitive); an empty name finds nothing.
DomNode* FindElementByName(const DomNode* node, std::string_view name);

// --- Attribute access ----------------------------------------------------------

// Sets buffer to "" first; copies the value with its NUL; fails when absent or
// when the value does not fit.
int GetAttribute(const DomNode* element, std::string_view name, char* buffer, size_t capacity);
// The same rule with a string: fails (out = "") when absent or when the value
// with its NUL needs more than capacity bytes.
int GetAttribute(const DomNode* element, std::string_view name, std::string& out, size_t capacity);
// Replaces the text of the attribute or appends a new text attribute; a null
// text stores an empty value of size 0. *result (when given) is the node.
int SetAttribute(DomNode* element, std::string_view name, const char* text, DomNode** result = nullptr);
// Replaces or appends a binary attribute (hidden program data).
int SetBinaryAttribute(DomNode* element, std::string_view name, const void* data, uint32_t size,
                       DomNode** result = nullptr);
// True only for a value equal to "true" ignoring case (values up to 19 characters).
bool GetBoolAttribute(const DomNode* element, std::string_view name);
// The value's leading decimal integer (values up to 19 characters); 0 and
// *found = false when absent.
int GetIntAttribute(const DomNode* element, std::string_view name, bool* found = nullptr);

// --- Text helpers ------------------------------------------------------------------

// Every "&" written twice, so that a native control shows it literally.
std::string DoubleAmpersands(std::string_view text);
// Copies at most capacity - 1 bytes and a NUL; a null text gives "".
void CopyBounded(const char* text, char* buffer, size_t capacity);

enum class Escapes { kInterpret, kRaw };
// Converts a script or host text for a multi-line control (line ends to
// CR LF, 0x1C to CR LF, 0x1D to "|", backslash escapes unless raw). Stops at
// capacity - 1 bytes. Fails on an empty text.
int ToControlText(std::string_view text, char* buffer, size_t capacity, Escapes escapes);
std::string ToControlText(std::string_view text, size_t capacity, Escapes escapes);

}  // namespace tovrel
