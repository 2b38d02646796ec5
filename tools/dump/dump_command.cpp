/*
 * Loads one file, either as a stored tree or by parsing it, and prints the resulting tree,
 * optionally saving it as a store file as well. RunDump opens the document heap and sets its
 * ceiling before loading, and closes the heap only after printing and saving. Message boxes
 * recorded during the run are collected and written to err near the end.
 */
#include "tools/dump/dump_command.h"

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "documents/document_store.h"
#include "documents/dom_tree.h"
#include "documents/xml_reader.h"
#include "platform/local_files.h"
#include "platform/message_box.h"
#include "tools/dump/tree_printer.h"

namespace tovrel::dump {
namespace {

constexpr char kUsage[] =
    "usage: tovrel-dump [--save OUT.dom] [--heap-ceiling BYTES] FILE\n"
    "  FILE ending in .dom is read as a store file, anything else as an application document\n";

struct Options {
  std::string input;
  std::string save;
  size_t heapCeiling = kDocumentHeapCeilingBytes;
};

bool ParseOptions(const std::vector<std::string>& arguments, Options* options) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if ((a == "--save" || a == "--heap-ceiling") && i + 1 < arguments.size()) {
      const std::string& value = arguments[++i];
      if (a == "--save") {
        options->save = value;
        continue;
      }
      char* end = nullptr;
      unsigned long long bytes = std::strtoull(value.c_str(), &end, 10);
      // An empty value leaves end at the terminator and would pass as 0, so it is tested
      // separately; "64k" stops at the k and is refused.
      if (value.empty() || *end != '\0') return false;
      options->heapCeiling = static_cast<size_t>(bytes);
    } else if ((a.empty() || a[0] != '-') && options->input.empty()) {
      options->input = a;
    } else {
      // Also reached by a second FILE, and by --save or --heap-ceiling as the last argument, where
      // no value follows.
      return false;
    }
  }
  return !options->input.empty();
}

// The comparison is case-sensitive: "a.DOM" is parsed as an application document.
bool IsStoreFile(const std::string& path) { return std::filesystem::path(path).extension() == ".dom"; }

void ReportBoxes(std::string& err) {
  for (const auto& record : platform::RecordedMessages()) err += platform::FormatMessageRecord(record) + '\n';
  platform::ClearRecordedMessages();
}

}  // namespace

int RunDump(const std::vector<std::string>& arguments, std::string& out, std::string& err) {
  if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
    out += kUsage;
    return 0;
  }
  Options options;
  if (!ParseOptions(arguments, &options)) {
    err += kUsage;
    return 2;
  }
  OpenDocumentHeap();
  SetDocumentHeapCeiling(options.heapCeiling);
  // Boxes left from an earlier call in the same process would otherwise be reported as this run's.
  platform::ClearRecordedMessages();

  DomNode* root = nullptr;
  int status = 0;
  if (IsStoreFile(options.input)) {
    status = LoadDocumentFrom(options.input, &root);
    out += "store " + std::to_string(status) + '\n';
  } else {
    std::optional<std::string> text = platform::ReadWholeFile(options.input);
    if (!text) {
      err += "tovrel-dump: cannot read " + options.input + '\n';
      CloseDocumentHeap();
      return 1;
    }
    ParseResult result;
    status = ParseDocument(std::filesystem::path(options.input).stem().string(), text->data(), &root, &result);
    out += "result " + std::to_string(result.code) + " line " + std::to_string(result.line) + '\n';
  }
  PrintTree(root, out);

  if (!options.save.empty() && root != nullptr) {
    std::error_code error;
    // An old file at this path would satisfy the exists check below even if nothing had been
    // written, so it is removed first. A path that does not exist yet is no error here.
    std::filesystem::remove(options.save, error);
    if (SaveDocumentTo(root, options.save) != 0 || !std::filesystem::exists(options.save, error)) {
      err += "tovrel-dump: cannot write " + options.save + '\n';
      status = 1;
    }
  }
  ReportBoxes(err);
  CloseDocumentHeap();
  SetDocumentHeapCeiling(kDocumentHeapCeilingBytes);
  return status == 0 ? 0 : 1;
}

}  // namespace tovrel::dump
