#include "documents/xml_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "documents/byte_scan.h"
#include "documents/document_heap.h"
#include "report/error_report.h"

namespace tovrel {
namespace {

enum class State { kOutside, kTagOpen, kTagName, kInTag, kAttrName, kAfterEquals, kAttrValue, kContent };


constexpr char kCdataOpen[] = "<![CDATA[";
constexpr size_t kCdataOpenLength = sizeof kCdataOpen - 1;
constexpr size_t kEntityScan = 16;
constexpr size_t kWideCopy = 32;
static_assert(kWideCopy <= kParsedBlockSlack);
// The name of text nodes, with room for a wide copy.
constexpr char kContentName[kWideCopy] = "content";

struct Entity {
  std::string_view name;
  char character;
};
constexpr Entity kEntities[] = {{"amp", '&'}, {"gt", '>'}, {"lt", '<'}, {"quot", '"'}, {"apos", '\''}};

// Decodes the five named entities of an attribute value in place (the
// output never overtakes the input), the first "&" at offset first: the
// bytes before it are where they belong. Returns the decoded length and ends
// the value with a NUL.
size_t DecodeEntities(std::string_view value, size_t first) {
  char* const out = const_cast<char*>(value.data());
  size_t length = first;
  size_t i = first;
  while (i < value.size()) {
    char c = value[i];
    if (c != '&') {
      out[length++] = c;
      ++i;
      continue;
    }
    size_t scanned = 0;
    size_t semicolon = std::string_view::npos;
    while (scanned < kEntityScan && i + 1 + scanned < value.size()) {
      if (value[i + 1 + scanned] == ';') {
        semicolon = i + 1 + scanned;
        break;
      }
      ++scanned;
    }
    if (semicolon != std::string_view::npos) {
      std::string_view name = value.substr(i + 1, semicolon - i - 1);
      for (const Entity& entity : kEntities) {
        if (entity.name == name) {
          out[length++] = entity.character;
          break;
        }
      }
      i = semicolon + 1;
    } else if (scanned == kEntityScan) {
      i += 1 + kEntityScan;
    } else {
      break;  // the value ended before a ";": nothing more is copied
    }
  }
  out[length] = 0;
  return length;
}

// One parse. Each state consumes the longest run of characters that keeps it
// in the same state in one go, then takes the transition the state table
// gives for the character that ends the run; transitions jump straight to
// the next state's code. kObserved: whether an observer is told of each node
// (a parse without one tests nothing per node for it).
template <bool kObserved>
class XmlParse {
 public:
  XmlParse(char* text, size_t length, DomNode* root, ParseObserver* observer)
      : begin_(text), end_(text + length), readableEnd_(end_ + 1), observer_(observer),
        heap_(DocumentHeap()), arena_(ArenaOf(root)), ceiling_(CeilingFor(arena_)),
        unusualAppends_(arena_ == nullptr || length >= UINT32_MAX),
        wideReadLimit_(reinterpret_cast<uintptr_t>(readableEnd_) - kWideCopy) {
    // An observer looks at nodes while the text is still being written to,
    // before the copy could hold their bytes: its nodes hold their own.
    if (!kObserved && !unusualAppends_) {
      source_ = AllocateSourceCopy(arena_, length + 1);
      countedBefore_ = arena_->deviceBytes;
    }
    sourceShift_ = reinterpret_cast<uintptr_t>(source_) - reinterpret_cast<uintptr_t>(begin_);
    Push(root);
  }

  // The text as the parse left it, NULs and decoded values in place, into the
  // document's copy that its kSource nodes point into. Every byte a made node
  // points at is final once the parse ends or fails.
  void FillSource() {
    if (source_ != nullptr) std::memcpy(source_, begin_, static_cast<size_t>(readableEnd_ - begin_));
  }

  // A text mostly of what makes no node (comments, declarations, white
  // space, mixed-content text) keeps only the bytes its nodes point at.
  void BoundSource(DomNode* root) {
    if (source_ == nullptr) return;
    const size_t copyBytes = static_cast<size_t>(readableEnd_ - begin_);
    // The box of a failed parse may have let the program delete nodes.
    const size_t counted = arena_->deviceBytes > countedBefore_ ? arena_->deviceBytes - countedBefore_ : 0;
    if (__builtin_expect(SourceCopyKeepsTooMuch(copyBytes, counted), 0)) CompactSourceCopy(root, source_, copyBytes);
  }

  int Run();
  int line() const { return line_; }
  size_t stopOffset() const { return stop_ != nullptr ? static_cast<size_t>(stop_ - begin_) : 0; }

 private:
  // A script may hold "<" but not "</": the first "</" ends it.
  char* FindScriptEnd(char* p) {
    while (true) {
      char* lt = scan::FindLess(p, end_);
      if (lt + 1 >= end_) return end_;
      if (lt[1] == '/') return lt;
      p = lt + 1;
    }
  }

  // The script text ends with its last "}", searching back no further than
  // its start.
  void CutScript(char* lt) {
    char* brace = nullptr;
    for (char* q = lt - 1; textStart_ != nullptr && q >= textStart_; --q) {
      if (*q == '}') {
        brace = q;
        break;
      }
    }
    if (brace != nullptr) {
      brace[1] = 0;
      textEnd_ = brace + 1;
      return;
    }
    // A script without a "}" keeps all its text, less the end of a CDATA section.
    char* end = lt;
    while (end > textStart_ && (end[-1] == ' ' || end[-1] == '\n' || end[-1] == '\r' || end[-1] == '\t')) --end;
    if (end - textStart_ >= 3 && std::memcmp(end - 3, "]]>", 3) == 0) end -= 3;
    *end = 0;
    textEnd_ = end;
  }

  // InsertChild at the end of parent's children, for the reader's own
  // appends: the arena is the document's, found once; the name (nameSize
  // bytes) and the value (size bytes with its NUL, which the text need not
  // hold yet) lie in the text, the value after the name, or the name is one
  // of the reader's own arrays of kWideCopy bytes.
  DomNode* Append(DomNode* parent, NodeKind kind, const char* name, size_t nameSize, ValueType valueType,
                  uint32_t size, const char* value) {
    if (unusualAppends_) {
      if (arena_ == nullptr) {
        return InsertChild(parent, -1, kind, std::string_view(name, nameSize), valueType, size, value);
      }
      if (nameSize >= UINT32_MAX) return nullptr;
    }
    const auto nameLength = static_cast<uint32_t>(nameSize + 1);
    bool slackAfter = false;
    DomNode* last = parent->lastChild;
    DomNode* node = AllocateParsedNodeBlock(heap_, arena_, ceiling_, parent, last, kind, nameLength, valueType, size,
                                            NodeStorage::kInline, &slackAfter);
    if (node == nullptr) return nullptr;
    // Placed from the lengths at hand: the node's own fields would be read
    // back after the copies' stores.
    char* const names = reinterpret_cast<char*>(node + 1);
    char* const values = names + nameLength;
    // Names and values up to kWideCopy bytes are copied kWideCopy bytes at a
    // time, without a branch on their length, where the chunk has that room
    // past the node and the text past the last byte read; what lands past
    // them is written over below or by the next block.
    const char* const lastRead = size > 0 ? value : name;
    const bool wide = slackAfter && reinterpret_cast<uintptr_t>(lastRead) <= wideReadLimit_;
    CopyShort(names, name, nameSize, wide);
    if (size > 0) {
      CopyShort(values, value, size - 1, wide);
      // The value's NUL and the spare byte after a text value.
      const uint16_t zeros = 0;
      __builtin_memcpy(values + size - 1, &zeros, sizeof zeros);
    }
    names[nameSize] = 0;
    if (last != nullptr) {
      last->nextSibling = node;
    } else {
      parent->firstChild = node;
    }
    parent->lastChild = node;
    return node;
  }

  // Where a byte of the text will be in the document's copy of it.
  char* InSource(const char* p) const { return reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(p) + sourceShift_); }

  // Append for a node whose name and value stay where they are in the text,
  // read from the document's copy of it (source_): name is in the copy or is
  // kContentName, value (size bytes with its NUL, which the text need not
  // hold yet) is in the copy, or null for a container. The byte after a text
  // value is that value's own spare byte: no other node's bytes lie there.
  // (Names longer than a node can hold never come here: see unusualAppends_.)
  DomNode* AppendInSource(DomNode* parent, NodeKind kind, const char* name, size_t nameSize, ValueType valueType,
                          uint32_t size, char* value) {
    const auto nameLength = static_cast<uint32_t>(nameSize + 1);
    bool slackAfter = false;
    DomNode* last = parent->lastChild;
    DomNode* node = AllocateParsedNodeBlock(heap_, arena_, ceiling_, parent, last, kind, nameLength, valueType, size,
                                            NodeStorage::kSource, &slackAfter);
    if (node == nullptr) return nullptr;
    node->nameBytes = name;
    node->valueBytes = value != nullptr ? value : const_cast<char*>(name) + nameLength;
    // Whether a node is its parent's first child follows no pattern a branch
    // would learn.
    *(last != nullptr ? &last->nextSibling : &parent->firstChild) = node;
    parent->lastChild = node;
    return node;
  }

  static void CopyShort(char* to, const char* from, size_t n, bool wide) {
    if (wide && n <= kWideCopy) {
      // Most are 16 bytes or fewer.
      __builtin_memcpy(to, from, kWideCopy / 2);
      if (n > kWideCopy / 2) __builtin_memcpy(to + kWideCopy / 2, from + kWideCopy / 2, kWideCopy / 2);
    } else {
      CopyNodeBytes(to, from, n);
    }
  }

  // The tag name runs from nameStart_ to nameEnd.
  bool OpenElement(char* nameEnd) {
    std::string_view name(nameStart_, static_cast<size_t>(nameEnd - nameStart_));
    inScript_ = (name == "script");
    if (depth_ == 0 || depth_ == kParseStackDepth) return Fail(kParseStructure);
    DomNode* parent = stack_[depth_ - 1];
    DomNode* element =
        source_ != nullptr
            ? AppendInSource(parent, NodeKind::kElement, InSource(nameStart_), name.size(), ValueType::kContainer, 0,
                             nullptr)
            : Append(parent, NodeKind::kElement, nameStart_, name.size(), ValueType::kContainer, 0, nullptr);
    if (element == nullptr) return Fail(kParseNoNode);
    Made(element, nameStart_);
    Push(element);
    return true;
  }

  // Most elements close without a leaf text: that check stays inline.
  bool CloseElement() {
    if (textStart_ != nullptr && textEnd_ > textStart_ && !AddLeafText()) return false;
    if (depth_ > 0) --depth_;
    return true;
  }

  // The text between the tags of an element without children, less leading
  // line ends and spaces and a CDATA opening, as the element's text child.
  [[gnu::noinline]] bool AddLeafText() {
    char* text = textStart_;
    while (text < textEnd_ && (*text == '\n' || *text == '\r' || *text == ' ')) ++text;
    if (static_cast<size_t>(textEnd_ - text) > kCdataOpenLength && std::memcmp(text, kCdataOpen, kCdataOpenLength) == 0) {
      text += kCdataOpenLength;
      while (text < textEnd_ && (*text == '\n' || *text == '\r')) ++text;
    }
    if (text < textEnd_ && depth_ > 0) {
      auto size = static_cast<uint32_t>(textEnd_ - text + 1);
      // The spare byte after the text is the "/" of its closing tag.
      DomNode* parent = stack_[depth_ - 1];
      DomNode* node = source_ != nullptr
                          ? AppendInSource(parent, NodeKind::kText, kContentName, 7, ValueType::kText, size, InSource(text))
                          : Append(parent, NodeKind::kText, kContentName, 7, ValueType::kText, size, text);
      if (node == nullptr) return Fail(kParseNoNode);
      Made(node, text);
      textStart_ = nullptr;
    }
    return true;
  }

  // The value runs from valueStart_ to valueEnd.
  bool AddAttribute(char* valueEnd) {
    if (depth_ == 0) return Fail(kParseStructure);
    std::string_view name(attrNameStart_, static_cast<size_t>(attrNameEnd_ - attrNameStart_));
    std::string_view value(valueStart_, static_cast<size_t>(valueEnd - valueStart_));
    DomNode* parent = stack_[depth_ - 1];
    if (firstAmpersand_ != nullptr) {
      // Decoding never lengthens a value, so it is done in the text itself.
      size_t length = DecodeEntities(value, static_cast<size_t>(firstAmpersand_ - valueStart_));
      value = std::string_view(valueStart_, length);
    }
    const auto size = static_cast<uint32_t>(value.size() + 1);
    // The spare byte after the value is the one after its closing quote, or
    // one inside the value where decoding shortened it; a name that follows
    // the quote at once would start there, so that value keeps its own bytes.
    DomNode* attribute =
        source_ != nullptr && scan::InClass(valueEnd[1], scan::kEndsAlnum)
            ? AppendInSource(parent, NodeKind::kAttribute, InSource(attrNameStart_), name.size(), ValueType::kText, size,
                             InSource(value.data()))
            : Append(parent, NodeKind::kAttribute, attrNameStart_, name.size(), ValueType::kText, size, value.data());
    if (attribute == nullptr) return Fail(kParseNoNode);
    Made(attribute, attrNameStart_);
    return true;
  }

  void Made(const DomNode* node, const char* at) {
    if constexpr (kObserved) observer_->NodeMade(node, static_cast<size_t>(at - begin_));
  }

  // Ends a failed parse at p.
  int Stop(const char* p) {
    WritePendingNul();
    stop_ = p;
    return error_;
  }

  void Push(DomNode* node) { stack_[depth_++] = node; }

  // The NULs that end names and texts in the text are written once their
  // nodes are made: a wide copy that reads a byte just written waits for the
  // write. A leaf text's end waits here until the next tag is known.
  void WritePendingNul() {
    if (pendingNul_ != nullptr) *pendingNul_ = 0;
    pendingNul_ = nullptr;
  }

  bool Fail(int code) {
    error_ = code;
    // The box may let the program look at the nodes made so far.
    FillSource();
    ReportError(7521, "Can't parse document");
    return false;
  }

  char* begin_;
  char* end_;
  const char* readableEnd_;  // past the NUL that ends the text
  ParseObserver* observer_;
  // The heap, the document's arena and the ceiling, each taken once for the parse.
  DocumentHeapState& heap_;
  NodeArena* arena_;
  size_t ceiling_;
  bool unusualAppends_;  // no arena, or a text that may hold a name too long for a node
  uintptr_t wideReadLimit_;  // the last place kWideCopy bytes can be read from
  const char* stop_ = nullptr;
  const char* markup_ = nullptr;  // the last "<" seen
  int line_ = 0;
  int error_ = kParseOk;
  char* nameStart_ = nullptr;
  char* attrNameStart_ = nullptr;
  char* attrNameEnd_ = nullptr;
  char* valueStart_ = nullptr;
  char* textStart_ = nullptr;
  char* textEnd_ = nullptr;
  char* pendingNul_ = nullptr;  // see WritePendingNul
  const char* firstAmpersand_ = nullptr;  // in the attribute value being read
  bool inScript_ = false;
  char* source_ = nullptr;  // the document's copy of the text, or null (see AppendInSource)
  uintptr_t sourceShift_ = 0;  // from a byte of the text to its place in source_
  size_t countedBefore_ = 0;  // the arena's device bytes before the parse
  DomNode* stack_[kParseStackDepth] = {};
  int depth_ = 0;
};

template <bool kObserved>
int XmlParse<kObserved>::Run() {
  char* p = begin_;
  char* const end = end_;
  State state = State::kOutside;  // where the text ended

outside:
  p = scan::FindLessCountingLines(p, end, &line_);
  if (p == end) [[unlikely]] {
    state = State::kOutside;
    goto finished;
  }
  textStart_ = nullptr;
  markup_ = p;
  ++p;

tag_open:
  if (scan::InClass(*p, scan::kLetter)) {
    WritePendingNul();
    nameStart_ = p++;
    goto tag_name;
  }
  if (*p == '/') {
    if (!CloseElement()) [[unlikely]] return Stop(p);
    WritePendingNul();
    ++p;
    goto outside;
  }
  if (p == end) [[unlikely]] {
    state = State::kTagOpen;
    goto finished;
  }
  if (*p == '!' || *p == '?') {
    WritePendingNul();
    // Declarations, comments and processing instructions end at the next "<".
    p = scan::FindLess(p, end);
    goto outside;
  }
  ++p;
  goto tag_open;

tag_name:
  p = scan::FindNameEnd(p, end);
  if (p == end) [[unlikely]] {
    state = State::kTagName;
    goto finished;
  }
  {
    // One place makes every element, so that its code is inlined once.
    const char ending = *p;
    const bool opened = OpenElement(p);
    *p = 0;
    if (!opened) [[unlikely]] return Stop(p);
    if (ending == ' ') {
      textStart_ = nullptr;
      ++p;
      goto in_tag;
    }
    if (ending == '>') {
      textStart_ = ++p;
      goto content;
    }
    textStart_ = nullptr;  // "/": an empty element
    if (!CloseElement()) [[unlikely]] return Stop(p);
  }
  ++p;
  goto outside;

in_tag:
  p = scan::SkipSpaces(p, end);
  if (p == end) [[unlikely]] {
    state = State::kInTag;
    goto finished;
  }
  if (*p == '/') {
    *p = 0;
    if (!CloseElement()) [[unlikely]] return Stop(p);
    ++p;
    goto outside;
  }
  if (!scan::InClass(*p, scan::kEndsAlnum)) {
    attrNameStart_ = p++;
    goto attr_name;
  }
  if (*p == '>') {
    textStart_ = ++p;
    goto content;
  }
  Fail(kParseBadInTag);
  return Stop(p);

attr_name:
  p = scan::SkipAlnum(p, end);
  if (p == end) [[unlikely]] {
    state = State::kAttrName;
    goto finished;
  }
  if (*p != '=') [[unlikely]] {
    Fail(kParseBadAttributeName);
    return Stop(p);
  }
  // The NUL that ends the name in the text is written once the attribute is
  // made, or where the parse ends before it (see WritePendingNul).
  attrNameEnd_ = p;
  ++p;
  // After "=".
  if (p == end) [[unlikely]] {
    *attrNameEnd_ = 0;
    state = State::kAfterEquals;
    goto finished;
  }
  if (*p != '"') [[unlikely]] {
    *attrNameEnd_ = 0;
    Fail(kParseBadAttributeValue);
    return Stop(p);
  }
  valueStart_ = ++p;
  // In the value.
  while ((p = scan::FindValueStop(p, end)) < end && *p == '&') {
    if (firstAmpersand_ == nullptr) firstAmpersand_ = p;
    ++p;
  }
  if (p == end) [[unlikely]] {
    *attrNameEnd_ = 0;
    state = State::kAttrValue;
    goto finished;
  }
  {
    const bool added = AddAttribute(p);
    *attrNameEnd_ = 0;
    *p = 0;
    if (!added) [[unlikely]] return Stop(p);
  }
  firstAmpersand_ = nullptr;
  ++p;
  goto in_tag;

content:
  if (inScript_) {
    char* lt = FindScriptEnd(p);
    if (lt == end) [[unlikely]] {
      state = State::kContent;
      goto finished;
    }
    CutScript(lt);
    markup_ = lt;
    inScript_ = false;
    p = lt + 1;
    goto tag_open;
  } else {
    char* lt = scan::FindLess(p, end);
    if (lt == end) [[unlikely]] {
      state = State::kContent;
      goto finished;
    }
    pendingNul_ = lt;  // ends the text
    textEnd_ = lt;
    markup_ = lt;
    p = lt + 1;
    goto tag_open;
  }

finished:
  WritePendingNul();
  if (state == State::kOutside) return kParseOk;
  stop_ = markup_ != nullptr ? markup_ : end;
  return kParseUnterminated;
}

template <bool kObserved>
void RunParse(char* text, size_t length, DomNode* root, ParseObserver* observer, ParseResult* outcome) {
  XmlParse<kObserved> parse(text, length, root, observer);
  outcome->code = parse.Run();
  parse.FillSource();
  parse.BoundSource(root);
  outcome->line = parse.line();
  if (outcome->code != kParseOk) outcome->offset = parse.stopOffset();
}

}  // namespace

int ParseDocument(std::string_view documentName, char* text, DomNode** root, ParseResult* result,
                  ParseObserver* observer) {
  ParseResult outcome{kParseUnterminated, 0};
  if (text == nullptr || root == nullptr) {
    if (result != nullptr) *result = outcome;
    return outcome.code;
  }
  if (*root == nullptr) {
    *root = CreateDocument(documentName);
    if (*root == nullptr) {
      ReportError(7520, "Can't create document node");
      if (result != nullptr) *result = outcome;
      return outcome.code;
    }
  }
  const size_t length = std::strlen(text);
  if (observer != nullptr) {
    RunParse<true>(text, length, *root, observer, &outcome);
  } else {
    RunParse<false>(text, length, *root, nullptr, &outcome);
  }
  if (outcome.code != kParseOk) {
    char message[64];
    std::snprintf(message, sizeof message, "Parsing error# %d, Line# %d", outcome.code, outcome.line);
    ReportError(7522, message);
  }
  if (result != nullptr) *result = outcome;
  return outcome.code;
}

}  // namespace tovrel
