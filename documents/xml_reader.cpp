#include "documents/xml_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "documents/byte_scan.h"
#include "script/error_report.h"

namespace tovrel {
namespace {

enum class State { kOutside, kTagOpen, kTagName, kInTag, kAttrName, kAfterEquals, kAttrValue, kContent };

constexpr bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool IsAlnum(char c) { return IsLetter(c) || (c >= '0' && c <= '9'); }

constexpr char kCdataOpen[] = "<![CDATA[";
constexpr size_t kCdataOpenLength = sizeof kCdataOpen - 1;
constexpr size_t kEntityScan = 16;

struct Entity {
  std::string_view name;
  char character;
};
constexpr Entity kEntities[] = {{"amp", '&'}, {"gt", '>'}, {"lt", '<'}, {"quot", '"'}, {"apos", '\''}};

// Decodes the five named entities of an attribute value into out (which has
// room for the value and a NUL); returns the decoded length.
size_t DecodeEntities(std::string_view value, char* out) {
  size_t length = 0;
  size_t i = 0;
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
// in the same state in one go (memchr and tight loops), then takes the
// transition the state table gives for the character that ends the run.
class Reader {
 public:
  Reader(char* text, size_t length, DomNode* root) : p_(text), end_(text + length) { Push(root); }

  int Run() {
    while (p_ < end_ && error_ == kParseOk) Step();
    if (error_ != kParseOk) return error_;
    return state_ == State::kOutside ? kParseOk : kParseUnterminated;
  }
  int line() const { return line_; }

 private:
  void Step() {
    switch (state_) {
      case State::kOutside: {
        p_ = scan::FindLessCountingLines(p_, end_, &line_);
        if (p_ == end_) return;
        nameStart_ = nullptr;
        textStart_ = nullptr;
        state_ = State::kTagOpen;
        ++p_;
        return;
      }
      case State::kTagOpen: {
        char c = *p_;
        if (c == '!' || c == '?') {
          // Declarations, comments and processing instructions end at the next "<".
          p_ = scan::FindLess(p_, end_);
          state_ = State::kOutside;
          return;
        }
        if (IsLetter(c)) {
          nameStart_ = p_;
          state_ = State::kTagName;
        } else if (c == '/') {
          CloseElement();
          nameStart_ = nullptr;
          state_ = State::kOutside;
        }
        ++p_;
        return;
      }
      case State::kTagName: {
        p_ = scan::FindNameEnd(p_, end_);
        if (p_ == end_) return;
        char c = *p_;
        *p_ = 0;
        if (c == ' ') {
          OpenElement();
          attrNameStart_ = nullptr;
          textStart_ = nullptr;
          state_ = State::kInTag;
        } else if (c == '>') {
          OpenElement();
          attrNameStart_ = nullptr;
          textStart_ = p_ + 1;
          state_ = State::kContent;
        } else {
          textStart_ = nullptr;
          if (OpenElement()) CloseElement();
          nameStart_ = nullptr;
          state_ = State::kOutside;
        }
        ++p_;
        return;
      }
      case State::kInTag: {
        p_ = scan::SkipSpaces(p_, end_);
        if (p_ == end_) return;
        char c = *p_;
        if (c == '/') {
          *p_ = 0;
          CloseElement();
          state_ = State::kOutside;
        } else if (IsAlnum(c)) {
          attrNameStart_ = p_;
          state_ = State::kAttrName;
        } else if (c == '>') {
          textStart_ = p_ + 1;
          state_ = State::kContent;
        } else {
          Fail(kParseBadInTag);
          return;
        }
        ++p_;
        return;
      }
      case State::kAttrName: {
        p_ = scan::SkipAlnum(p_, end_);
        if (p_ == end_) return;
        if (*p_ != '=') {
          Fail(kParseBadAttributeName);
          return;
        }
        *p_ = 0;
        attrNameEnd_ = p_;
        valueStart_ = nullptr;
        textStart_ = nullptr;
        state_ = State::kAfterEquals;
        ++p_;
        return;
      }
      case State::kAfterEquals: {
        if (*p_ != '"') {
          Fail(kParseBadAttributeValue);
          return;
        }
        valueStart_ = p_ + 1;
        state_ = State::kAttrValue;
        ++p_;
        return;
      }
      case State::kAttrValue: {
        while ((p_ = scan::FindValueStop(p_, end_)) < end_ && *p_ == '&') {
          ampersandSeen_ = true;
          ++p_;
        }
        if (p_ == end_) return;
        *p_ = 0;
        AddAttribute();
        ampersandSeen_ = false;
        attrNameStart_ = nullptr;
        valueStart_ = nullptr;
        textStart_ = nullptr;
        state_ = State::kInTag;
        ++p_;
        return;
      }
      case State::kContent:
        if (inScript_) {
          ScriptContent();
        } else {
          PlainContent();
        }
        return;
    }
  }

  void PlainContent() {
    char* lt = scan::FindLess(p_, end_);
    if (lt == end_) {
      p_ = end_;
      return;
    }
    *lt = 0;
    textEnd_ = lt;
    nameStart_ = nullptr;
    state_ = State::kTagOpen;
    p_ = lt + 1;
  }

  // A script may hold "<" but not "</"; its text ends with its last "}".
  void ScriptContent() {
    char* q = p_;
    while (true) {
      char* lt = scan::FindLess(q, end_);
      if (lt + 1 >= end_) {
        p_ = end_;
        return;
      }
      if (lt[1] == '/') {
        CutScript(lt);
        nameStart_ = nullptr;
        inScript_ = false;
        state_ = State::kTagOpen;
        p_ = lt + 1;
        return;
      }
      q = lt + 1;
    }
  }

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

  bool OpenElement() {
    std::string_view name(nameStart_, p_ - nameStart_);
    inScript_ = (name == "script");
    if (depth_ == 0 || depth_ == kParseStackDepth) {
      Fail(kParseStructure);
      return false;
    }
    DomNode* element = InsertChild(stack_[depth_ - 1], -1, NodeKind::kElement, name, ValueType::kContainer, 0, nullptr);
    if (element == nullptr) {
      Fail(kParseNoNode);
      return false;
    }
    Push(element);
    return true;
  }

  void CloseElement() {
    if (textStart_ != nullptr && textEnd_ > textStart_) {
      char* text = textStart_;
      while (text < textEnd_ && (*text == '\n' || *text == '\r' || *text == ' ')) ++text;
      if (static_cast<size_t>(textEnd_ - text) > kCdataOpenLength &&
          std::memcmp(text, kCdataOpen, kCdataOpenLength) == 0) {
        text += kCdataOpenLength;
        while (text < textEnd_ && (*text == '\n' || *text == '\r')) ++text;
      }
      if (text < textEnd_ && depth_ > 0) {
        auto size = static_cast<uint32_t>(textEnd_ - text + 1);
        if (InsertChild(stack_[depth_ - 1], -1, NodeKind::kText, "content", ValueType::kText, size, text) == nullptr) {
          Fail(kParseNoNode);
          return;
        }
        textStart_ = nullptr;
      }
    }
    if (depth_ > 0) --depth_;
  }

  void AddAttribute() {
    if (depth_ == 0) {
      Fail(kParseStructure);
      return;
    }
    std::string_view name(attrNameStart_, attrNameEnd_ - attrNameStart_);
    std::string_view value(valueStart_, p_ - valueStart_);
    DomNode* parent = stack_[depth_ - 1];
    DomNode* attribute = nullptr;
    if (!ampersandSeen_) {
      attribute = InsertChild(parent, -1, NodeKind::kAttribute, name, ValueType::kText,
                              static_cast<uint32_t>(value.size() + 1), value.data());
    } else {
      std::string decoded(value.size() + 1, '\0');
      size_t length = DecodeEntities(value, decoded.data());
      attribute = InsertChild(parent, -1, NodeKind::kAttribute, name, ValueType::kText,
                              static_cast<uint32_t>(length + 1), decoded.data());
    }
    if (attribute == nullptr) Fail(kParseNoNode);
  }

  void Push(DomNode* node) { stack_[depth_++] = node; }

  void Fail(int code) {
    error_ = code;
    ReportError(7521, "Can't parse document");
  }

  char* p_;
  char* end_;
  State state_ = State::kOutside;
  int line_ = 0;
  int error_ = kParseOk;
  char* nameStart_ = nullptr;
  char* attrNameStart_ = nullptr;
  char* attrNameEnd_ = nullptr;
  char* valueStart_ = nullptr;
  char* textStart_ = nullptr;
  char* textEnd_ = nullptr;
  bool ampersandSeen_ = false;
  bool inScript_ = false;
  DomNode* stack_[kParseStackDepth] = {};
  int depth_ = 0;
};

}  // namespace

int ParseDocument(std::string_view documentName, char* text, DomNode** root, ParseResult* result) {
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
  Reader reader(text, std::strlen(text), *root);
  outcome.code = reader.Run();
  outcome.line = reader.line();
  if (outcome.code != kParseOk) {
    char message[64];
    std::snprintf(message, sizeof message, "Parsing error# %d, Line# %d", outcome.code, outcome.line);
    ReportError(7522, message);
  }
  if (result != nullptr) *result = outcome;
  return outcome.code;
}

}  // namespace tovrel
