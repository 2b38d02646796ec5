/*
 * Reads a script once, token by token, and collects the names it declares and uses and the member
 * calls it makes, without building a syntax tree. The lexer needs the token before each one,
 * because only that tells a division from a regular expression. The scanner looks at a token with
 * the three before it and the one after, and keeps a stack of open brackets whose counters become
 * a call's argument count on closing. Locating a single byte runs the same lexer without the
 * scanner, so both agree on where strings and comments lie.
 */
#include "tools/lint/script_scan.h"

#include <array>
#include <utility>
#include <vector>

namespace tovrel::lint {
namespace {

// Brackets nest at most this deep in the scan; deeper ones are counted but
// not followed (no call inside them is recorded).
constexpr size_t kMaxNesting = 256;

enum class TokenKind { kName, kNumber, kString, kRegExp, kPunct, kEnd };

struct Token {
  TokenKind kind = TokenKind::kEnd;
  std::string_view text;  // a string's text without its quotes and escapes undone
  size_t offset = 0;
};

// Bytes from 0x80 up count as name characters, which keeps a multi-byte UTF-8 letter inside one
// name. Without the cast they would compare as negative where char is signed.
bool IsNameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' ||
         static_cast<unsigned char>(c) >= 0x80;
}
bool IsNamePart(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

constexpr std::array<std::string_view, 29> kKeywords = {
    "break", "case",   "catch",  "continue", "default", "delete", "do",    "else",   "finally", "for",
    "function", "if",  "in",     "instanceof", "new",   "return", "switch", "this",  "throw",   "try",
    "typeof", "var",   "void",   "while",    "with",    "null",   "true",  "false",  "debugger"};

bool IsKeyword(std::string_view word) {
  for (std::string_view keyword : kKeywords) {
    if (keyword == word) return true;
  }
  return false;
}

// After these a "/" starts a division; anywhere else a regular expression.
bool EndsOperand(const Token& token) {
  // The word "this" is a keyword but holds a value, so "this / 2" divides, while "return /x/"
  // starts an expression.
  if (token.kind == TokenKind::kName) return !IsKeyword(token.text) || token.text == "this";
  if (token.kind == TokenKind::kNumber || token.kind == TokenKind::kString || token.kind == TokenKind::kRegExp) {
    return true;
  }
  return token.kind == TokenKind::kPunct && (token.text == ")" || token.text == "]" || token.text == "}");
}

class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  // Where the text read so far ends.
  size_t at() const { return at_; }
  // From now on, where each comment skipped begins and ends goes into spans.
  void RecordComments(std::vector<std::pair<size_t, size_t>>* spans) { comments_ = spans; }

  // previous must be the token returned just before, or a default Token at the start. At the end
  // of the text the result is kEnd with the text's size as its offset, however often it is asked
  // for.
  Token Next(const Token& previous) {
    SkipSpaceAndComments();
    Token token;
    token.offset = at_;
    if (at_ >= text_.size()) return token;
    char c = text_[at_];
    if (IsNameStart(c)) {
      size_t start = at_;
      while (at_ < text_.size() && IsNamePart(text_[at_])) ++at_;
      token.kind = TokenKind::kName;
      token.text = text_.substr(start, at_ - start);
    } else if (c >= '0' && c <= '9') {
      size_t start = at_;
      while (at_ < text_.size() && (IsNamePart(text_[at_]) || text_[at_] == '.')) ++at_;
      token.kind = TokenKind::kNumber;
      token.text = text_.substr(start, at_ - start);
    } else if (c == '"' || c == '\'') {
      token.kind = TokenKind::kString;
      token.text = ReadQuoted(c);
    } else if (c == '/' && !EndsOperand(previous)) {
      token.kind = TokenKind::kRegExp;
      token.text = ReadRegExp();
    } else {
      // "==" and "===" are one token, so that "a == b" never reads as an assignment to a.
      size_t length = 1;
      while (c == '=' && length < 3 && at_ + length < text_.size() && text_[at_ + length] == '=') ++length;
      token.kind = TokenKind::kPunct;
      token.text = text_.substr(at_, length);
      at_ += length;
    }
    return token;
  }

 private:
  void SkipSpaceAndComments() {
    while (at_ < text_.size()) {
      char c = text_[at_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
        ++at_;
      } else if (c == '/' && at_ + 1 < text_.size() && text_[at_ + 1] == '/') {
        const size_t start = at_;
        while (at_ < text_.size() && text_[at_] != '\n') ++at_;
        if (comments_ != nullptr) comments_->emplace_back(start, at_);
      } else if (c == '/' && at_ + 1 < text_.size() && text_[at_ + 1] == '*') {
        const size_t start = at_;
        size_t end = text_.find("*/", at_ + 2);
        at_ = end == std::string_view::npos ? text_.size() : end + 2;
        if (comments_ != nullptr) comments_->emplace_back(start, at_);
      } else {
        return;
      }
    }
  }

  // The literal's characters between its quotes; an escape keeps its
  // backslash (names compared against literals never hold one).
  std::string_view ReadQuoted(char quote) {
    size_t start = ++at_;
    // A newline ends an unclosed literal, so the lines after a missing quote are read normally
    // again. A backslash takes the next character with it, which keeps an escaped quote inside.
    while (at_ < text_.size() && text_[at_] != quote && text_[at_] != '\n') {
      at_ += text_[at_] == '\\' ? 2 : 1;
    }
    if (at_ > text_.size()) at_ = text_.size();
    std::string_view inside = text_.substr(start, at_ - start);
    if (at_ < text_.size()) ++at_;  // the closing quote
    return inside;
  }

  std::string_view ReadRegExp() {
    size_t start = at_++;
    // Inside square brackets a slash is an ordinary character: "/[/]/" ends at its third slash,
    // not its second.
    bool inClass = false;
    while (at_ < text_.size() && text_[at_] != '\n') {
      char c = text_[at_];
      if (c == '\\') {
        at_ += 2;
        continue;
      }
      ++at_;
      if (c == '[') inClass = true;
      if (c == ']') inClass = false;
      if (c == '/' && !inClass) break;
    }
    if (at_ > text_.size()) at_ = text_.size();
    while (at_ < text_.size() && IsNamePart(text_[at_])) ++at_;  // flags
    return text_.substr(start, at_ - start);
  }

  std::string_view text_;
  size_t at_ = 0;
  std::vector<std::pair<size_t, size_t>>* comments_ = nullptr;
};

// An open bracket and, for the parentheses of a call, the call it belongs to.
struct Open {
  char bracket = '(';
  // An index and not a pointer, because calls nested in the arguments are appended to the same
  // vector and may move its elements.
  int call = -1;       // index into calls, or -1
  bool params = false;  // the parameter list of a function or a catch: names in it are declared
  int tokens = 0;      // tokens inside so far, nested ones included
  int commas = 0;      // commas directly inside
  int firstArgTokens = 0;
  bool firstArgIsString = false;
  std::string_view firstArg;
};

bool IsPunct(const Token& token, char c) {
  return token.kind == TokenKind::kPunct && token.text.size() == 1 && token.text[0] == c;
}

bool IsWord(const Token& token, std::string_view word) {
  return token.kind == TokenKind::kName && token.text == word;
}

bool IsPlainName(const Token& token) { return token.kind == TokenKind::kName && !IsKeyword(token.text); }

// The scan's state between tokens.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : lexer_(text) {}

  ScriptScan Run() {
    Token token = lexer_.Next(back_[0]);
    while (token.kind != TokenKind::kEnd) {
      // The lookahead must be lexed with token as its predecessor, and Step must run before back_
      // shifts, since it takes back_[0] for the token before this one.
      Token next = lexer_.Next(token);
      Step(token, next);
      back_[2] = back_[1];
      back_[1] = back_[0];
      back_[0] = token;
      token = next;
    }
    return std::move(scan_);
  }

 private:
  void Step(const Token& token, const Token& next) {
    const Token& previous = back_[0];
    // The mark lives for one token. Name sets it when it sees "(" coming, so the token that picks
    // it up here is that very parenthesis.
    const int callOfThisParen = pendingCall_;
    pendingCall_ = -1;
    bool closesTop = !open_.empty() && token.kind == TokenKind::kPunct && token.text.size() == 1 &&
                     (token.text[0] == ')' || token.text[0] == ']' || token.text[0] == '}');
    // Counting comes before the push below, so a nested opening bracket counts as content of the
    // outer one. A closing bracket is not counted, which leaves f() with zero tokens.
    if (!open_.empty() && !closesTop) CountToken(open_.back(), token);

    if (token.kind == TokenKind::kString) scan_.strings.push_back({token.text, token.offset});
    if (IsPlainName(token)) Name(token, next);

    bool wasFunction = IsWord(token, "function");
    if (wasFunction) {
      // A plain name does not clear pendingAssign_, so after "x = y" and a line break x is still
      // pending; asking for "=" right before keeps a following "function" from being credited to
      // x.
      if (pendingAssign_ && IsPunct(previous, '=')) scan_.functions.push_back(*pendingAssign_);
      expectFunctionName_ = IsPlainName(next);
      expectParams_ = true;
    } else if (IsWord(token, "var")) {
      varDepth_ = open_.size();
      expectVarName_ = true;
    } else if (!IsPlainName(token)) {
      expectVarName_ = false;
    }
    if (!IsPunct(token, '=') && !wasFunction && !IsPlainName(token)) pendingAssign_.reset();
    // Only commas at the list's own depth introduce another variable: in "var a = f(1, c), b" the
    // first comma lies one bracket deeper, so c is a use and b a declaration. This must follow the
    // reset of expectVarName_ above, which a comma also triggers.
    if (varDepth_ && open_.size() == *varDepth_) {
      if (IsPunct(token, ',')) expectVarName_ = true;
      if (IsPunct(token, ';') || IsWord(token, "in")) varDepth_.reset();
    }

    if (token.kind != TokenKind::kPunct || token.text.size() != 1) return;
    char c = token.text[0];
    if (c == '(' || c == '[' || c == '{') {
      Open entry;
      entry.bracket = c;
      if (c == '(') {
        entry.call = callOfThisParen;
        entry.params = expectParams_ || IsWord(previous, "catch");
        expectParams_ = false;
      }
      if (open_.size() < kMaxNesting) {
        open_.push_back(entry);
      } else {
        ++overflow_;
      }
    } else if (closesTop || c == ')' || c == ']' || c == '}') {
      Close();
      if (varDepth_ && open_.size() < *varDepth_) varDepth_.reset();
    } else if (c == ',' && !open_.empty()) {
      ++open_.back().commas;
    }
  }

  // Counts for the innermost bracket only. In f(g(1, 2)) the outer parenthesis sees two tokens, g
  // and its "(", and no comma, which makes one argument.
  void CountToken(Open& top, const Token& token) {
    if (IsPunct(token, ',')) return;
    ++top.tokens;
    if (top.commas == 0) {
      ++top.firstArgTokens;
      // Holds only while the string is the sole token of the first argument: in f("a" + b) the "+"
      // raises the count to 2 and clears it.
      top.firstArgIsString = top.firstArgTokens == 1 && token.kind == TokenKind::kString;
      if (top.firstArgIsString) top.firstArg = token.text;
    }
  }

  void Close() {
    if (overflow_ > 0) {
      --overflow_;
      return;
    }
    if (open_.empty()) return;
    Open closed = open_.back();
    open_.pop_back();
    if (closed.call < 0) return;
    MemberCall& call = scan_.calls[static_cast<size_t>(closed.call)];
    // Commas alone cannot tell f() from f(a), as both have none, hence the look at tokens.
    call.argCount = closed.tokens == 0 ? 0 : closed.commas + 1;
    if (closed.firstArgIsString) call.firstArgText = closed.firstArg;
  }

  void Name(const Token& token, const Token& next) {
    const Token& previous = back_[0];
    ScriptName name{token.text, token.offset};
    bool member = IsPunct(previous, '.');
    if (expectFunctionName_) {
      scan_.functions.push_back(name);
      scan_.declared.push_back(name);
      expectFunctionName_ = false;
    } else if (!open_.empty() && open_.back().params) {
      scan_.declared.push_back(name);
    } else if (expectVarName_) {
      scan_.declared.push_back(name);
      expectVarName_ = false;
      if (IsPunct(next, '=')) pendingAssign_ = name;
    } else if (!member) {
      // "x = 1" makes x declared and, below, a use as well; "x += 1" has "+" next and makes it a
      // use only.
      if (IsPunct(next, '=')) {
        scan_.declared.push_back(name);
        pendingAssign_ = name;
      }
      scan_.uses.push_back(name);
      if (IsPunct(next, '.')) scan_.objects.push_back(name);
    }
    // OBJECT . METHOD ( with a plain OBJECT: "a.b.c(" is not a call on b.
    if (member && IsPunct(next, '(') && IsPlainName(back_[1]) && !IsPunct(back_[2], '.')) {
      // argCount stays 0 and firstArgText empty until Close sees the matching bracket; a call left
      // open at the end of the text keeps them so.
      MemberCall call;
      call.object = back_[1].text;
      call.method = name.name;
      call.offset = back_[1].offset;
      scan_.calls.push_back(call);
      pendingCall_ = static_cast<int>(scan_.calls.size()) - 1;
    }
  }

  Lexer lexer_;
  ScriptScan scan_;
  std::vector<Open> open_;
  size_t overflow_ = 0;          // brackets opened past kMaxNesting
  std::array<Token, 3> back_{};  // the last three tokens, newest first
  std::optional<size_t> varDepth_;  // a `var` list runs at this bracket depth
  bool expectVarName_ = false;
  bool expectFunctionName_ = false;
  bool expectParams_ = false;
  std::optional<ScriptName> pendingAssign_;  // NAME "=": a function when `function` follows
  int pendingCall_ = -1;  // the call whose "(" comes next
};

}  // namespace

ScriptScan ScanScript(std::string_view text) { return Scanner(text).Run(); }

PlaceInScript PlaceOf(std::string_view text, size_t offset) {
  Lexer lexer(text);
  std::vector<std::pair<size_t, size_t>> comments;
  lexer.RecordComments(&comments);
  Token previous;
  while (true) {
    comments.clear();
    Token token = lexer.Next(previous);
    // Before the token lie only blanks and the comments just recorded.
    if (offset < token.offset || token.kind == TokenKind::kEnd) {
      for (const auto& [start, end] : comments) {
        if (start <= offset && offset < end) {
          // Both comment forms are at least two characters long, so start + 1 is within the text.
          return {text[start + 1] == '/' ? ScriptPlace::kLineComment : ScriptPlace::kBlockComment, start};
        }
      }
      return {ScriptPlace::kCode, offset};
    }
    if (offset < lexer.at()) {
      if (token.kind == TokenKind::kString) return {ScriptPlace::kString, token.offset};
      if (token.kind == TokenKind::kRegExp) return {ScriptPlace::kRegExp, token.offset};
      return {ScriptPlace::kCode, offset};
    }
    previous = token;
  }
}

}  // namespace tovrel::lint
