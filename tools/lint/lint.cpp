#include "tools/lint/lint.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "documents/dom_tree.h"
#include "platform/message_box.h"
#include "script/engine.h"
#include "script/host_registry.h"
#include "tools/lint/lint_context.h"

namespace tovrel::lint {
namespace {

constexpr const char kUsage[] =
    "usage: tovrel-lint [--format text|json] FILE.xml [CONFIG.cfg]\n"
    "Checks an application document (and its configuration) the way the reader reads them.\n";

// Boxes the reader code would show are only recorded while the checks run,
// and forgotten afterwards; a reader that runs the checks (--watch) gets its
// own presenter, error log and record of boxes back as they were.
class QuietBoxes {
 public:
  QuietBoxes()
      : presenter_(platform::GetMessagePresenter()),
        observer_(platform::GetMessageObserver()),
        recorded_(platform::RecordedMessages().size()) {
    platform::SetMessagePresenter({});
    platform::SetMessageObserver({});
  }
  ~QuietBoxes() {
    platform::TruncateRecordedMessages(recorded_);
    platform::SetMessageObserver(std::move(observer_));
    platform::SetMessagePresenter(std::move(presenter_));
  }

 private:
  platform::MessagePresenter presenter_;
  platform::MessagePresenter observer_;
  size_t recorded_;
};

}  // namespace

EngineScope::EngineScope(HostTables hosts) : started_(!IsScriptEngineRunning() && StartScriptEngine(hosts) == 0) {}

EngineScope::~EngineScope() {
  if (started_) StopScriptEngine();
}

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return std::nullopt;
  return text;
}

Diagnostics LintApplication(const LintInput& input, HostTables hosts) {
  QuietBoxes quiet;
  EngineScope engine(hosts);
  Diagnostics diagnostics;
  LintContext context(input.documentFile, input.documentText, &diagnostics);
  context.hosts = hosts;
  if (input.configFile) {
    context.configFile = input.configFile;
    context.config = ReadConfigText(input.configText);
  }
  if (ReadDocument(&context)) {
    CheckElements(&context);
    CheckScript(&context);
  }
  if (input.configFile) CheckConfig(&context, input.configText);
  if (context.root != nullptr) RemoveDocument(context.root);
  return diagnostics;
}

int RunLint(HostTables hosts, const std::vector<std::string>& arguments, std::string& out, std::string& err) {
  bool json = false;
  std::vector<std::string> files;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    if (word == "--help" || word == "-h") {
      out += kUsage;
      return 0;
    }
    if (word == "--format" && i + 1 < arguments.size() && (arguments[i + 1] == "json" || arguments[i + 1] == "text")) {
      json = arguments[++i] == "json";
    } else if (word.starts_with("--format=") && (word == "--format=json" || word == "--format=text")) {
      json = word == "--format=json";
    } else if (word.starts_with("-")) {
      err += "tovrel-lint: unknown option " + word + "\n" + kUsage;
      return 2;
    } else {
      files.push_back(word);
    }
  }
  if (files.empty() || files.size() > 2) {
    err += kUsage;
    return 2;
  }
  LintInput input;
  input.documentFile = files[0];
  std::optional<std::string> document = ReadFile(files[0]);
  if (!document) {
    err += "tovrel-lint: cannot read " + files[0] + "\n";
    return 2;
  }
  input.documentText = std::move(*document);
  if (files.size() == 2) {
    std::optional<std::string> config = ReadFile(files[1]);
    if (!config) {
      err += "tovrel-lint: cannot read " + files[1] + "\n";
      return 2;
    }
    input.configFile = files[1];
    input.configText = std::move(*config);
  }
  Diagnostics diagnostics = LintApplication(input, hosts);
  std::vector<Diagnostic> sorted = diagnostics.Sorted();
  out += json ? FormatJson(sorted) : FormatText(sorted);
  return diagnostics.HasErrors() ? 1 : 0;
}

}  // namespace tovrel::lint
