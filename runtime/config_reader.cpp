#include "runtime/config_reader.h"

#include "documents/ascii_case.h"
#include "documents/document_store.h"
#include "documents/dom_tree.h"
#include "net/socket_transport.h"
#include "report/error_report.h"
#include "runtime/app_manager.h"
#include "runtime/app_rights.h"
#include "runtime/runtime_state.h"
#include "runtime/startup.h"

namespace tovrel {
namespace {

enum class ConfigState { kLineStart, kKey, kAfterEquals, kValue, kComment };

bool IsLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

class ConfigScanner {
 public:
  explicit ConfigScanner(std::string_view text) : text_(text) {}

  ConfigText Scan() {
    for (size_t i = 0; i < text_.size(); ++i) Step(i, text_[i]);
    // The end of the text ends a value in progress like a line end would.
    if (state_ == ConfigState::kValue) RecordPair(text_.size());
    return std::move(result_);
  }

 private:
  void Step(size_t i, char c) {
    switch (state_) {
      case ConfigState::kLineStart:
        if (IsLetterOrDigit(c)) {
          keyStart_ = i;
          state_ = ConfigState::kKey;
        } else if (c == '#') {
          state_ = ConfigState::kComment;
        }
        break;
      case ConfigState::kKey:
        if (IsLineEnd(c)) {
          state_ = ConfigState::kLineStart;
        } else if (c == '=') {
          keyEnd_ = i;
          state_ = ConfigState::kAfterEquals;
        }
        break;
      case ConfigState::kAfterEquals:
        // A line that ends right after "=" has no value. Taken as the start
        // of a value, the line end would pull the next line into this pair.
        if (IsLineEnd(c)) {
          state_ = ConfigState::kLineStart;
        } else if (c != ' ') {
          valueStart_ = i;
          state_ = ConfigState::kValue;
        }
        break;
      case ConfigState::kValue:
        if (IsLineEnd(c) || c == '\t') {
          RecordPair(i);
          state_ = ConfigState::kLineStart;
        }
        break;
      case ConfigState::kComment:
        if (IsLineEnd(c)) state_ = ConfigState::kLineStart;
        break;
    }
  }

  void RecordPair(size_t valueEnd) {
    if (result_.pairs.size() >= kMaxConfigPairs) return;
    ConfigPair pair{std::string(text_.substr(keyStart_, keyEnd_ - keyStart_)),
                    std::string(text_.substr(valueStart_, valueEnd - valueStart_)), keyStart_};
    if (EqualsIgnoringCase(pair.key, "appname")) result_.appName = pair.value;
    result_.pairs.push_back(std::move(pair));
  }

  std::string_view text_;
  ConfigState state_ = ConfigState::kLineStart;
  size_t keyStart_ = 0;
  size_t keyEnd_ = 0;
  size_t valueStart_ = 0;
  ConfigText result_;
};

int FailInvalid(std::string& name) {
  name.clear();
  ReportError(5303, "Invalid configuration data");
  return kFailed;
}

}  // namespace

ConfigText ReadConfigText(std::string_view text) {
  if (size_t nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  return ConfigScanner(text).Scan();
}

std::optional<std::string_view> TrimValue(std::string_view text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return std::nullopt;
  size_t end = text.find_last_not_of(" \t");
  std::string_view trimmed = text.substr(begin, end - begin + 1);
  if (trimmed.size() >= 2 && trimmed.front() == '"' && trimmed.back() == '"') {
    trimmed = trimmed.substr(1, trimmed.size() - 2);
  }
  return trimmed;
}

std::optional<std::string_view> ConfigValue(const ConfigText& config, std::string_view key) {
  for (const ConfigPair& pair : config.pairs) {
    std::optional<std::string_view> k = TrimValue(pair.key);
    std::optional<std::string_view> v = TrimValue(pair.value);
    if (k && v && EqualsIgnoringCase(*k, key)) return v;
  }
  return std::nullopt;
}

int LoadAppConfig(std::string_view text, std::string& name, size_t capacity, StoredName stored) {
  name.clear();
  ConfigText config = ReadConfigText(text);
  if (!config.appName || config.appName->empty()) return FailInvalid(name);
  const std::string& appName = *config.appName;
  // Installed under the start application's name, a configuration would
  // replace it in memory and in the store: no later start could show it.
  if (appName == kStartAppName) {
    name.clear();
    ReportErrorDetail(5303, "Invalid configuration data",
                      "\"ApplicationMenu\" is the start application; no configuration can replace it.");
    return kFailed;
  }
  if (FindDocument(appName) != nullptr || (stored == StoredName::kInstalled && StoreFileExists(appName))) {
    const std::string detail =
        std::string(appName) + " is installed already: Update fetches it again, Delete removes it.";
    ReportErrorDetail(5349, "Application already installed", detail.c_str());
    return FailInvalid(name);
  }
  // The name becomes a store file name: one the store refuses is not a
  // configuration we can install.
  if (!IsStorableName(appName)) return FailInvalid(name);
  const std::string caller = CallingApplication();
  if (stored == StoredName::kInstalled && !MayInstall(caller)) return FailInvalid(name);

  DomNode* document = CreateDocument(appName);
  if (document == nullptr) return FailInvalid(name);
  for (const ConfigPair& pair : config.pairs) {
    std::optional<std::string_view> key = TrimValue(pair.key);
    std::optional<std::string_view> value = TrimValue(pair.value);
    if (!key || !value) continue;
    std::string valueText(*value);
    DomNode* attribute = InsertChild(document, -1, NodeKind::kAttribute, *key, ValueType::kText,
                                     static_cast<uint32_t>(valueText.size() + 1), valueText.c_str());
    if (attribute == nullptr) {
      // A half-made document would make the next attempt "already installed".
      RemoveDocument(document);
      return FailInvalid(name);
    }
  }
  // A local root is read later without asking who installed it: an
  // application names only one of its own folders (an existing one).
  if (stored == StoredName::kInstalled && !ActsForUser(caller)) {
    // As the download reads it: through the root's buffer.
    const DomNode* root = FindAttribute(document, "AppRootDir");
    const std::string_view rootDir = root != nullptr ? root->textView().substr(0, kRootDirCapacity - 1) : "";
    if (root != nullptr && !IsRemoteUrl(rootDir) && !ResolveOwnFolder(caller, rootDir)) {
      RemoveDocument(document);
      name.clear();
      ReportErrorDetail(5303, "Invalid configuration data",
                        "AppRootDir names a folder outside those of the installing application.");
      return kFailed;
    }
  }
  // A configuration kept aside (from the command line) never replaces the
  // file of an installed application of the same name: it keeps its document
  // and values. Every other name reaching here has no file yet.
  if (!StoreFileExists(appName)) SaveDocument(document);

  if (stored == StoredName::kInstalled) CountInstall(caller);
  name = appName.substr(0, capacity > 0 ? capacity - 1 : 0);
  return kOk;
}

}  // namespace tovrel
