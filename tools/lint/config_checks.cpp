// A configuration beside the document: read by the reader's own
// configuration reader and shown back, then checked against what opening the
// application needs and what the script asks of it.
#include <filesystem>
#include <string>
#include <vector>

#include "documents/dom_tree.h"

#include "documents/document_store.h"
#include "runtime/config_reader.h"
#include "tools/lint/lint_context.h"

namespace tovrel::lint {
namespace {

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Pictures an image names that its local media folder lacks: the image shows nothing.
void CheckPictures(LintContext* context, const ConfigText& config) {
  const std::string media(ConfigValue(config, "MediaRootDir").value_or(""));
  if (media.empty() || media.rfind("http://", 0) == 0 || media.rfind("https://", 0) == 0 || context->app == nullptr) {
    return;
  }
  std::error_code error;
  // The reader reads a relative folder from its working directory; from
  // elsewhere the folder is not found and nothing can be said of its pictures.
  if (!std::filesystem::is_directory(media, error)) return;
  std::vector<const DomNode*> stack{context->app};
  while (!stack.empty()) {
    const DomNode* node = stack.back();
    stack.pop_back();
    for (const DomNode* child = GetFirstChild(node); child; child = GetNextSibling(child)) {
      if (child->kind == NodeKind::kElement) stack.push_back(child);
    }
    if (node->nameView() != "image") continue;
    const DomNode* fileSpec = FindAttribute(node, "fileSpec");
    if (fileSpec == nullptr || fileSpec->textView().empty()) continue;
    const std::filesystem::path picture = std::filesystem::path(media) / std::string(fileSpec->textView());
    if (std::filesystem::is_regular_file(picture, error)) continue;
    context->At(fileSpec, Severity::kWarning,
                LintContext::Describe(node) + " names " + Quoted(fileSpec->textView()) + ", which the media folder " +
                    media + " lacks: the image shows nothing; add " + picture.string() + " or fix the name");
  }
}

}  // namespace

void CheckConfig(LintContext* context, const std::string& configText) {
  const std::string& file = *context->configFile;
  LineIndex lines(configText);
  Diagnostics* out = context->out;
  auto at = [&](size_t offset, Severity severity, std::string message) {
    out->Add(file, lines.LineOf(offset), lines.ColumnOf(offset), severity, std::move(message));
  };
  context->config = ReadConfigText(configText);
  const ConfigText& config = *context->config;

  // The reading shown back: what the reader stores, pair by pair.
  const ConfigPair* rootDir = nullptr;
  bool misspelledName = false;
  for (const ConfigPair& pair : config.pairs) {
    std::optional<std::string_view> key = TrimValue(pair.key);
    std::optional<std::string_view> value = TrimValue(pair.value);
    if (!key || !value) {
      at(pair.keyOffset, Severity::kWarning,
         "the reader drops this pair: its key or value is only blanks; write KEY=VALUE");
      continue;
    }
    if (EqualsIgnoringCase(*key, "AppRootDir")) rootDir = &pair;
    if (EqualsIgnoringCase(*key, "appname") && !EqualsIgnoringCase(pair.key, "appname")) {
      // Said once, as the reader reads it: the pair is kept under its trimmed
      // key, but only the key as written, blank and all, names the application.
      bool named = config.appName && !config.appName->empty();
      at(pair.keyOffset, named ? Severity::kWarning : Severity::kError,
         "read as " + Quoted(pair.key) + " = " + Quoted(*value) +
             ": the key keeps its blank before \"=\", so it does not name the application (the pair is stored "
             "as " + Quoted(*key) + " all the same)" +
             (named ? std::string("; the reader uses the other appname line")
                    : std::string("; the reader refuses the configuration (5303 \"Invalid configuration data\")")) +
             "; write appname=" + std::string(*value));
      misspelledName = true;
      continue;
    }
    at(pair.keyOffset, Severity::kNote, "read as " + Quoted(*key) + " = " + Quoted(*value));
  }
  if (config.pairs.size() >= kMaxConfigPairs) {
    out->Add(file, lines.LineOf(configText.size()), 1, Severity::kWarning,
             "the reader records at most " + std::to_string(kMaxConfigPairs) +
                 " pairs and ignores the rest; move the extra keys elsewhere");
  }

  if (!config.appName || config.appName->empty()) {
    if (!misspelledName) {
      out->Add(file, 1, 1, Severity::kError,
               "no appname recognised: the reader refuses the configuration with 5303 \"Invalid configuration "
               "data\"; add a line appname=NAME (no blank before \"=\")");
    }
  } else if (!IsStorableName(*config.appName)) {
    out->Add(file, 1, 1, Severity::kError,
             "the application name " + Quoted(*config.appName) +
                 " is one the document store refuses (empty, or with \"/\" or \"\\\"): the reader refuses the "
                 "configuration with 5303; choose a plain name");
  } else if (config.appName->back() == ' ' || config.appName->back() == '\t') {
    out->Add(file, 1, 1, Severity::kWarning,
             "the application name " + Quoted(*config.appName) +
                 " ends in blanks, which stay in the document's name: the reader fetches " +
                 Quoted(*config.appName + ".xml") + "; remove the trailing blanks");
  }
  if (rootDir == nullptr) {
    out->Add(file, 1, 1, Severity::kError,
             "no AppRootDir: installing works, but opening the application reports 7406 \"AppRootDir missing "
             "from config data\"; add AppRootDir=DIRECTORY or an http:// location holding NAME.xml");
  }

  CheckPictures(context, config);

  // Keys the script asks for.
  if (!context->scan) return;
  for (const MemberCall& call : context->scan->calls) {
    if (call.object != "preference" || call.method != "GetPreference" || !call.firstArgText) continue;
    if (!ConfigValue(config, *call.firstArgText)) {
      context->AtScript(call.offset, Severity::kWarning,
                        "preference.GetPreference(" + Quoted(*call.firstArgText) + "): " + file +
                            " has no such key, so the reader shows 5080 and 5025 \"Preference was not found\" "
                            "and the call returns nothing; add " + std::string(*call.firstArgText) + "=VALUE to it");
    }
  }
}

}  // namespace tovrel::lint
