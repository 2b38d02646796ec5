/*
 * Checks one application document, with an optional configuration, and turns what it finds into
 * text or JSON and an exit code. RunLint parses the command line, reads the files, inflates a
 * compressed document and passes the texts to LintApplication. That function silences message
 * boxes, makes sure a script engine is running, and sends one LintContext through the document,
 * element, script and configuration checks, which all write to the same Diagnostics. RunLint then
 * joins those findings to its own notes about the file, sorts them and formats them.
 */
#include "tools/lint/lint.h"

#include <filesystem>

#include "documents/dom_tree.h"
#include "net/document_download.h"
#include "platform/local_files.h"
#include "platform/message_box.h"
#include "script/engine.h"
#include "script/host_registry.h"
#include "tools/lint/lint_context.h"

namespace tovrel::lint {
namespace {

constexpr const char kUsage[] =
    "usage: tovrel-lint [--format text|json] FILE.xml|FILE.xml.gz [CONFIG.cfg]\n"
    "Checks an application document (and its configuration) the way the reader reads them;\n"
    "a compressed FILE.xml.gz is checked inflated, as the reader opens it.\n";

// A NAME.xml.gz as tovrel-pack writes it and the reader fetches first.
bool IsCompressedCopy(const std::string& path) { return path.ends_with(".gz"); }

// The error_code overload makes a failed lookup count as "no such file" instead of throwing.
bool IsFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// Boxes the reader code would show are only recorded while the checks run,
// and forgotten afterwards; a reader that runs the checks (--watch) gets its
// own presenter, error log and record of boxes back as they were.
class QuietBoxes {
 public:
  // The initialisers save the presenter, the observer and the record's length before the body
  // clears the first two; clearing first would lose what has to be put back.
  QuietBoxes()
      : presenter_(platform::GetMessagePresenter()),
        observer_(platform::GetMessageObserver()),
        recorded_(platform::RecordedMessages().size()) {
    platform::SetMessagePresenter({});
    platform::SetMessageObserver({});
  }
  ~QuietBoxes() {
    // Cuts the record back to its old length: with 3 boxes recorded before and 5 now, the last 2
    // go and the first 3 stay.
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

// The && keeps StartScriptEngine from being called while an engine runs, in which case that engine
// keeps its own hosts. A start that returns nonzero leaves started_ false, so the destructor stops
// only what this scope started.
EngineScope::EngineScope(HostTables hosts) : started_(!IsScriptEngineRunning() && StartScriptEngine(hosts) == 0) {}

EngineScope::~EngineScope() {
  if (started_) StopScriptEngine();
}

Diagnostics LintApplication(const LintInput& input, HostTables hosts) {
  // Declared before the engine scope, so it is destroyed after it: boxes stay silenced until the
  // engine has stopped.
  QuietBoxes quiet;
  EngineScope engine(hosts);
  Diagnostics diagnostics;
  LintContext context(input.documentFile, input.documentText, &diagnostics);
  context.hosts = hosts;
  // The configuration is read before the checks because the script check also accepts the
  // application name it gives as an object name.
  if (input.configFile) {
    context.configFile = input.configFile;
    context.config = ReadConfigText(input.configText);
  }
  if (ReadDocument(&context)) {
    CheckElements(&context);
    CheckScript(&context);
  }
  // Runs even when the document did not parse, so a bad document does not hide findings about the
  // configuration.
  if (input.configFile) CheckConfig(&context, input.configText);
  // The nodes go last, since the context holds pointers to them throughout the checks.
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
    // A "--format" that comes last, or is followed by another word than json or text, falls
    // through to the unknown option branch and ends with 2. When the option is repeated, the last
    // one wins.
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
  std::optional<std::string> document = platform::ReadWholeFile(files[0]);
  if (!document) {
    err += "tovrel-lint: cannot read " + files[0] + "\n";
    return 2;
  }
  // A compressed copy is checked as the reader opens it: inflated as a
  // downloaded NAME.xml.gz is, or refused as the reader refuses it.
  Diagnostics readNotes;
  if (IsCompressedCopy(files[0])) {
    std::string text;
    if (!InflateDocument(*document, &text)) {
      readNotes.Add(files[0], 1, 1, Severity::kError,
                    "the file does not inflate as the reader inflates a compressed document (one zlib or gzip "
                    "stream, whole, at most " +
                        std::to_string(kInflationCeiling) +
                        " times its size): the reader refuses it and does not try the plain copy either; pack the "
                        "application again");
      // This path returns before the configuration is opened, so an unreadable CONFIG.cfg goes
      // unreported here and the result is 1, not 2.
      const std::vector<Diagnostic> sorted = readNotes.Sorted();
      out += json ? FormatJson(sorted) : FormatText(sorted);
      return 1;
    }
    readNotes.Add(files[0], 1, 1, Severity::kNote,
                  "checked the document inflated from this file (" + std::to_string(text.size()) +
                      " bytes), as the reader opens it; lines and columns are those of the inflated text");
    document = std::move(text);
  } else if (const std::string compressed = files[0] + ".gz"; files[0].ends_with(".xml") && IsFile(compressed)) {
    readNotes.Add(files[0], 1, 1, Severity::kNote,
                  compressed +
                      " is beside this file, and the reader opens it first, this file only when there "
                      "is no compressed copy: check that copy with tovrel-lint " +
                      compressed);
  }
  input.documentText = std::move(*document);
  if (files.size() == 2) {
    std::optional<std::string> config = platform::ReadWholeFile(files[1]);
    if (!config) {
      err += "tovrel-lint: cannot read " + files[1] + "\n";
      return 2;
    }
    input.configFile = files[1];
    input.configText = std::move(*config);
  }
  // The notes on the file come first: the document stays before the configuration.
  Diagnostics diagnostics = std::move(readNotes);
  const Diagnostics checked = LintApplication(input, hosts);
  for (const Diagnostic& found : checked.all()) {
    diagnostics.Add(found.file, found.line, found.column, found.severity, found.message);
  }
  std::vector<Diagnostic> sorted = diagnostics.Sorted();
  out += json ? FormatJson(sorted) : FormatText(sorted);
  return diagnostics.HasErrors() ? 1 : 0;
}

}  // namespace tovrel::lint
