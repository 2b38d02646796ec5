/*
 * Checks a document, writes it out plain, compressed and with a configuration template, then loads
 * the result back through the reader's own download path. RunPack drives the steps in that order,
 * so a document with lint errors leaves no files unless forced, and one name taken from the
 * document labels each output. The helpers parse and fetch with the reader's own functions, which
 * share state across the process: recorded messages, the cache switch and the current response.
 * They therefore clear or restore that state around their work, and their calls must not overlap.
 */
#include "tools/pack/pack.h"

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <set>

#include <unistd.h>

#include "documents/document_store.h"
#include "documents/dom_tree.h"
#include "documents/xml_reader.h"
#include "net/document_download.h"
#include "net/http_client.h"
#include "platform/local_files.h"
#include "platform/message_box.h"
#include "runtime/application.h"
#include "runtime/runtime_state.h"
#include "shell/host_catalog.h"
#include "tools/lint/lint.h"
#include "tools/lint/script_scan.h"

namespace tovrel::pack {
namespace fs = std::filesystem;
namespace {

constexpr const char kUsage[] =
    "usage: tovrel-pack [--force] FILE.xml [-o DIR]\n"
    "Checks the document, then writes NAME.xml, NAME.xml.gz and a configuration template NAME.cfg (also as\n"
    "NAME.tovrel, the name desktops open with the reader) to DIR (default: the current directory) and loads\n"
    "them back as the reader does. NAME.xml.gz holds a zlib stream, not a gzip file: serve it as it is.\n";

// The reader builds "ROOT/NAME.xml.gz" in a work area of 512 bytes.
constexpr size_t kReaderPathCapacity = 512;

bool WriteFile(const fs::path& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}

// What the reader reads of the document: the app's `name` and the script text.
struct ReadApplication {
  std::string appName;
  std::string script;
};

ReadApplication ReadWithReader(std::string_view documentText) {
  ReadApplication read;
  std::vector<char> text(documentText.begin(), documentText.end());
  // ParseDocument is given no length, so the zero byte has to mark the end; the copy also gives it
  // a buffer it may write to.
  text.push_back(0);
  DomNode* root = nullptr;
  ParseResult result;
  ParseDocument("pack", text.data(), &root, &result);
  const DomNode* app = FindChild(root, "app");
  if (app != nullptr) {
    if (const DomNode* name = FindAttribute(app, "name")) read.appName = std::string(name->textView());
    // A script counts only as the app's last child; otherwise script stays empty and the
    // configuration lists no keys.
    const DomNode* script = GetLastChild(app);
    if (script != nullptr && script->nameView() == "script") {
      if (const DomNode* code = FindText(script)) read.script = std::string(code->textView());
    }
  }
  if (root != nullptr) RemoveDocument(root);
  platform::ClearRecordedMessages();
  return read;
}

// The keys the script asks for with a literal: preference.GetPreference("KEY").
std::vector<std::string> PreferenceKeys(std::string_view script) {
  std::vector<std::string> keys;
  lint::ScriptScan scan = lint::ScanScript(script);
  // seen holds views into the script text, while keys owns its strings. Each key comes out once,
  // in the order the script first asks for it.
  std::set<std::string_view> seen;
  for (const lint::MemberCall& call : scan.calls) {
    if (call.object == "preference" && call.method == "GetPreference" && call.firstArgText &&
        seen.insert(*call.firstArgText).second) {
      keys.emplace_back(*call.firstArgText);
    }
  }
  return keys;
}

std::string BoxesText() {
  std::string text;
  for (const platform::MessageRecord& box : platform::RecordedMessages()) {
    text += (text.empty() ? "" : "; ") + platform::FormatMessageRecord(box);
  }
  return text;
}

}  // namespace

// Starts from the strongest level and goes down, because a copy can be too small as well as too
// big: the reader limits how far a stream may inflate. Were kInflationCeiling 10, a 5000-byte
// document packed to 400 bytes would be turned down (5000 > 4000) and the next level tried.
std::optional<Compressed> CompressForReader(std::string_view document) {
  for (int level = Z_BEST_COMPRESSION; level >= 1; --level) {
    // compressBound gives the room the worst case needs, and compress2 overwrites size with the
    // room used, so it is worked out anew for each level.
    uLongf size = compressBound(static_cast<uLong>(document.size()));
    std::string bytes(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(bytes.data()), &size, reinterpret_cast<const Bytef*>(document.data()),
                  static_cast<uLong>(document.size()), level) != Z_OK) {
      return std::nullopt;
    }
    bytes.resize(size);
    if (bytes.size() >= document.size()) return std::nullopt;  // nothing to gain
    if (document.size() <= bytes.size() * kInflationCeiling) return Compressed{std::move(bytes), level};
  }
  return std::nullopt;
}

// The app's own name wins if it can be stored and is shorter than kNameCapacity; otherwise the
// file name does, so "forms/shop.xml" gives "shop".
std::string ApplicationName(std::string_view documentText, const std::string& documentPath) {
  std::string name = ReadWithReader(documentText).appName;
  if (!name.empty() && IsStorableName(name) && name.size() < kNameCapacity) return name;
  return fs::path(documentPath).stem().string();
}

std::string ConfigTemplate(const std::string& name, const std::string& rootDir,
                           const std::vector<std::string>& preferenceKeys) {
  std::string text = "# " + name + ": configuration written by tovrel-pack.\n"
                     "appname=" + name + "\n"
                     "# Where " + name + ".xml.gz and " + name + ".xml are: this directory, or the http:// location\n"
                     "# that serves them.\n"
                     "AppRootDir=" + rootDir + "\n"
                     "BoldLabels=false\n";
  // Keys go in commented out, as "#KEY=", so the template sets none of them until someone edits
  // it.
  if (!preferenceKeys.empty()) {
    text += "# The script reads these with preference.GetPreference; give each its value:\n";
    for (const std::string& key : preferenceKeys) text += "#" + key + "=\n";
  }
  return text;
}

// Loads name from rootDir and compares the text with expected before parsing it. problem must not
// be null and is written only when the result is false.
bool OpensThroughDownload(const std::string& name, const std::string& rootDir, std::string_view expected,
                          std::string* problem) {
  platform::ClearRecordedMessages();
  lint::EngineScope engine(HostCatalog());
  bool storeWas = IsDocumentCacheEnabled();
  // With the cache on, the fetch might be answered from a stored copy and say nothing about the
  // files just written. The old setting is put back below whether or not the load works.
  SetDocumentCacheEnabled(false);
  bool opens = false;
  if (FetchApplicationDocument(name, rootDir) != 0) {
    *problem = "the reader cannot load " + name + " from " + rootDir;
  } else {
    HttpResponse response = GetCurrentResponse();
    std::string_view text = response.text ? std::string_view(response.text, response.size) : std::string_view();
    DomNode* document = nullptr;
    if (text != expected) {
      *problem = "what the reader loads differs from the document";
    } else if (ParseApplication(name, text, &document) != 0) {
      *problem = "the reader loads it but does not parse and compile it (" + BoxesText() + ")";
    } else {
      opens = true;
    }
    // Tests document and not opens, so that a tree left by a failed parse is removed too.
    if (document != nullptr) RemoveDocument(document);
  }
  SetDocumentCacheEnabled(storeWas);
  platform::ClearRecordedMessages();
  return opens;
}

// Returns 0 when done, 1 when the document fails the lint or the load back, and 2 for bad
// arguments, an overlong path or a file that cannot be read or written. Files already written stay
// in place on a later failure.
int RunPack(const std::vector<std::string>& arguments, std::string& out, std::string& err) {
  bool force = false;
  std::optional<std::string> file;
  std::string directory = ".";
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    if (word == "--help" || word == "-h") {
      out += kUsage;
      return 0;
    } else if (word == "--force") {
      force = true;
    } else if (word == "-o" && i + 1 < arguments.size()) {
      directory = arguments[++i];
    } else if (word.starts_with("-") || file) {
      // Also reached by "-o" as the last word, which has no directory after it, and by a second
      // file name.
      err += "tovrel-pack: unexpected " + word + "\n" + kUsage;
      return 2;
    } else {
      file = word;
    }
  }
  if (!file) {
    err += kUsage;
    return 2;
  }
  std::optional<std::string> document = platform::ReadWholeFile(*file);
  if (!document) {
    err += "tovrel-pack: cannot read " + *file + "\n";
    return 2;
  }

  lint::LintInput input{*file, *document, std::nullopt, {}};
  lint::Diagnostics diagnostics = lint::LintApplication(input, HostCatalog());
  err += lint::FormatText(diagnostics.Sorted());
  if (diagnostics.HasErrors() && !force) {
    err += "tovrel-pack: " + *file + " has errors the reader would trip over; nothing written (--force writes it "
           "anyway)\n";
    return 1;
  }

  std::error_code error;
  // A failure here is not looked at; it shows when the first file cannot be written.
  fs::create_directories(directory, error);
  // Absolute, because this path goes into AppRootDir and has to hold whatever directory the reader
  // starts in.
  fs::path root = fs::absolute(directory, error).lexically_normal();
  const std::string name = ApplicationName(*document, *file);
  const fs::path plainPath = root / (name + ".xml");
  const fs::path compressedPath = root / (name + ".xml.gz");
  const fs::path configPath = root / (name + ".cfg");
  // At most 511 characters pass, which leaves a byte for the terminating zero. The check comes
  // before the first write and applies even if no compressed copy follows.
  if (compressedPath.string().size() >= kReaderPathCapacity) {
    err += "tovrel-pack: " + compressedPath.string() + " is too long for the reader's " +
           std::to_string(kReaderPathCapacity) + "-byte path; choose a shorter directory\n";
    return 2;
  }

  if (!WriteFile(plainPath, *document)) {
    err += "tovrel-pack: cannot write " + plainPath.string() + "\n";
    return 2;
  }
  out += "wrote " + plainPath.string() + " (" + std::to_string(document->size()) + " bytes)\n";

  std::optional<Compressed> compressed = CompressForReader(*document);
  if (compressed) {
    if (!WriteFile(compressedPath, compressed->bytes)) {
      err += "tovrel-pack: cannot write " + compressedPath.string() + "\n";
      return 2;
    }
    out += "wrote " + compressedPath.string() + " (" + std::to_string(compressed->bytes.size()) +
           " bytes, zlib level " + std::to_string(compressed->level) +
           "; a zlib stream as the reader inflates it, not a gzip file: gunzip does not open it, and a server "
           "sends it as it is, without a Content-Encoding)\n";
  } else {
    // A compressed copy that the reader cannot take is never followed by the
    // plain one, so a stale copy must go too.
    bool removed = fs::remove(compressedPath, error);
    out += "wrote no " + compressedPath.filename().string() +
           ": no zlib level gives a copy smaller than the document within the reader's " +
           std::to_string(kInflationCeiling) + "-fold inflation ceiling; the reader fetches " +
           plainPath.filename().string() + (removed ? " (the old compressed copy was removed)" : "") + "\n";
  }

  std::string config = ConfigTemplate(name, root.string(), PreferenceKeys(ReadWithReader(*document).script));
  if (!WriteFile(configPath, config)) {
    err += "tovrel-pack: cannot write " + configPath.string() + "\n";
    return 2;
  }
  out += "wrote " + configPath.string() + " (configuration template: set AppRootDir to where the files are served)\n";
  const fs::path desktopPath = root / (name + ".tovrel");
  if (!WriteFile(desktopPath, config)) {
    err += "tovrel-pack: cannot write " + desktopPath.string() + "\n";
    return 2;
  }
  out += "wrote " + desktopPath.string() + " (the same configuration, named for desktops to open with the reader)\n";

  std::string problem;
  // The expected text is the original document, so a compressed copy has to inflate to exactly
  // those bytes.
  if (!OpensThroughDownload(name, root.string(), *document, &problem)) {
    err += "tovrel-pack: " + problem + "\n";
    return 1;
  }
  out += std::string("checked: ") + (compressed ? compressedPath.filename().string() + " (compressed)"
                                                : plainPath.filename().string() + " (plain)") +
         " loads through the reader's download path, parses and compiles\n";
  if (compressed) {
    // The plain copy is what a server without the compressed one offers.
    fs::path scratch = fs::temp_directory_path() / ("tovrel-pack-" + std::to_string(::getpid()));
    // A directory holding the plain file alone leaves the fetch no compressed copy to pick. The
    // process id in its name keeps runs going on at once apart.
    fs::create_directories(scratch, error);
    bool plainOpens = WriteFile(scratch / (name + ".xml"), *document) &&
                      OpensThroughDownload(name, scratch.string(), *document, &problem);
    // Removed before the result is looked at, so a failed check cleans up as well.
    fs::remove_all(scratch, error);
    if (!plainOpens) {
      err += "tovrel-pack: the plain copy: " + problem + "\n";
      return 1;
    }
    out += "checked: " + plainPath.filename().string() + " (plain) loads the same way\n";
  }
  return 0;
}

}  // namespace tovrel::pack
