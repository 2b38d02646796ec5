// Parse throughput of the document reader against two general XML parsers on
// the same generated application documents, and the store's save and load of
// those documents. The other parsers are here for comparison only.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <pugixml.hpp>
#include <rapidxml/rapidxml.hpp>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "documents/document_store.h"
#include "documents/dom_tree.h"
#include "documents/xml_reader.h"

namespace {

using namespace tovrel;

// An application document of about totalBytes: frames of panels and controls
// with their layout constraints and events, and a script of scriptBytes.
std::string GenerateApplication(size_t totalBytes, size_t scriptBytes) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<app name=\"Bench\" initTasklist=\"init\">\n";
  // The script sits in a CDATA section because the generated functions contain a bare < and a bare
  // &, which would otherwise have to be escaped.
  std::string script = "<script><![CDATA[\nvar count = 0;\n";
  // The size is tested before each function is added, so the script ends on a whole function and
  // overshoots scriptBytes by less than one of them.
  for (int f = 0; script.size() < scriptBytes; ++f) {
    script += "function task" + std::to_string(f) + "() {\n  if (count < " + std::to_string(f) +
              ") { count = count + 1; }\n  fMain.SetTitle(\"Task " + std::to_string(f) +
              " & more\");\n  http.SetURL(\"http://127.0.0.1/x?a=1\");\n}\n";
  }
  script += "]]></script>\n";
  // Leaves room for the script and 64 bytes for the closing tags. When the script alone fills the
  // total, the result is 0 instead of an unsigned wrap to a huge size, and no frame is written.
  // For the small document it is 204,800 minus the script's 50 KB or so, which leaves about 150 KB
  // of frames.
  size_t bodyBytes = totalBytes > script.size() + 64 ? totalBytes - script.size() - 64 : 0;
  for (int f = 0; xml.size() < bodyBytes; ++f) {
    std::string n = std::to_string(f);
    xml += " <frame name=\"f" + n + "\" title=\"Frame " + n + "\" msg=\"Enter the order &amp; press OK\">\n"
           "  <property name=\"layout\"><layout layoutType=\"GridBag\"/></property>\n";
    // Names join the frame and panel numbers, so they stay unique across the document: panel 5 of
    // frame 3 is "p3_5" and its button "b3_5". The buttons call task0 to task7, which a 50 KB
    // script defines many times over.
    for (int c = 0; c < 8; ++c) {
      std::string id = n + "_" + std::to_string(c);
      xml += "  <panel name=\"p" + id + "\">\n"
             "   <gbc gridX=\"0\" gridY=\"" + std::to_string(c) + "\" gridWidth=\"1\" fill=\"HORIZONTAL\" anchor=\"WEST\"/>\n"
             "   <label name=\"l" + id + "\" text=\"Quantity &lt;" + id + "&gt;\"/>\n"
             "   <textfield name=\"t" + id + "\" text=\"\" defaultValue=\"12\" isVisible=\"true\"/>\n"
             "   <button name=\"b" + id + "\" label=\"OK\"><event type=\"ActionEvent\" taskNames=\"task" +
             std::to_string(c) + "\"/></button>\n"
             "   <combobox name=\"c" + id + "\"><item>first choice</item><item>second choice</item></combobox>\n"
             "  </panel>\n";
    }
    xml += " </frame>\n";
  }
  xml += script + "</app>\n";
  return xml;
}

const std::string& Document(int which) {
  // Both texts are built on the first call, whichever one is asked for. The benchmarks call this
  // ahead of their timed loops, so generating 20 MB is not counted.
  static const std::string small = GenerateApplication(200 * 1024, 50 * 1024);
  static const std::string large = GenerateApplication(20 * 1024 * 1024, 50 * 1024);
  return which == 0 ? small : large;
}

void Prepare() {
  // The library may call a benchmark function several times while it settles on an iteration
  // count, and several benchmarks come through here. The flag keeps the heap from being opened
  // twice.
  static bool done = false;
  if (done) return;
  done = true;
  OpenDocumentHeap();
  // The ceiling is 4 GiB. The shift is made on a size_t because shifting a plain int by 32 bits is
  // undefined.
  SetDocumentHeapCeiling(size_t{1} << 32);
}

void Label(benchmark::State& state) {
  state.SetLabel(state.range(0) == 0 ? "200 KB, 50 KB script" : "20 MB");
}

void BM_ParseTovrel(benchmark::State& state) {
  Prepare();
  const std::string& xml = Document(static_cast<int>(state.range(0)));
  // One byte more than the text, for the terminating null that the copy takes from c_str().
  std::vector<char> text(xml.size() + 1);
  for (auto _ : state) {
    // The parser gets writable text, so each iteration starts from a fresh copy of the shared
    // document. The other two parsers make the same copy inside their timing, which keeps the
    // comparison even.
    std::memcpy(text.data(), xml.c_str(), xml.size() + 1);
    DomNode* root = nullptr;
    ParseResult result;
    if (ParseDocument("Bench", text.data(), &root, &result) != 0) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(root);
    // Removal is timed too. It matches the other parsers, whose document objects are destroyed at
    // the end of each iteration, and it stops trees from piling up in the heap.
    RemoveDocument(root);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
  Label(state);
}

void BM_ParsePugixml(benchmark::State& state) {
  const std::string& xml = Document(static_cast<int>(state.range(0)));
  std::vector<char> text(xml.size() + 1);
  for (auto _ : state) {
    std::memcpy(text.data(), xml.c_str(), xml.size() + 1);
    pugi::xml_document document;
    // The in-place load parses within this buffer and leaves the tree pointing into it, so the
    // buffer has to outlive the document. It is declared outside the loop for that reason.
    if (!document.load_buffer_inplace(text.data(), xml.size())) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(document.first_child());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
  Label(state);
}

void BM_ParseRapidxml(benchmark::State& state) {
  const std::string& xml = Document(static_cast<int>(state.range(0)));
  std::vector<char> text(xml.size() + 1);
  for (auto _ : state) {
    std::memcpy(text.data(), xml.c_str(), xml.size() + 1);
    rapidxml::xml_document<> document;
    // This parser finds the end of its input by the terminating null, so the extra byte copied
    // above is required. It reports bad input by an exception, hence no result to test.
    document.parse<0>(text.data());
    benchmark::DoNotOptimize(document.first_node());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
  Label(state);
}

// The parsed document of the given size, kept for the store benchmarks.
DomNode* ParsedDocument(int which) {
  static DomNode* roots[2] = {};
  // Each size is parsed once, on first request, and the same tree is handed out afterwards.
  // Callers must not remove it, or the next benchmark would get a dangling pointer.
  if (roots[which] == nullptr) {
    Prepare();
    // A private copy, because the parser takes writable text and the shared one must stay intact
    // for the parse benchmarks.
    std::string xml = Document(which);
    ParseDocument(which == 0 ? "BenchSmall" : "BenchLarge", xml.data(), &roots[which], nullptr);
  }
  return roots[which];
}

// A directory of the run's own, removed when the run ends.
struct ScratchDirectory {
  std::string path;
  ScratchDirectory() {
    // A writable array, since mkdtemp replaces the X characters in place. If it fails, path stays
    // empty and the destructor removes nothing.
    char pattern[] = "/tmp/tovrel-bench-XXXXXX";
    if (mkdtemp(pattern) != nullptr) path = pattern;
  }
  ~ScratchDirectory() {
    // With an error code, remove_all reports a file system failure here and not by throwing out of
    // a destructor.
    std::error_code error;
    if (!path.empty()) std::filesystem::remove_all(path, error);
  }
};

std::string StorePath(int which) {
  static const ScratchDirectory directory;
  return directory.path + (which == 0 ? "/small.dom" : "/large.dom");
}

void BM_StoreSave(benchmark::State& state) {
  int which = static_cast<int>(state.range(0));
  DomNode* root = ParsedDocument(which);
  for (auto _ : state) {
    if (SaveDocumentTo(root, StorePath(which)) != 0) state.SkipWithError("save failed");
  }
  // Opened at its end, so that tellg() gives the file's size. Throughput is therefore counted in
  // stored bytes, not in bytes of XML.
  std::ifstream in(StorePath(which), std::ios::binary | std::ios::ate);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.tellg()));
  Label(state);
}

void BM_StoreLoad(benchmark::State& state) {
  int which = static_cast<int>(state.range(0));
  // Written here, outside the timing, so that this benchmark also works when it is run alone by a
  // filter.
  SaveDocumentTo(ParsedDocument(which), StorePath(which));
  for (auto _ : state) {
    DomNode* loaded = nullptr;
    if (LoadDocumentFrom(StorePath(which), &loaded) != 0) state.SkipWithError("load failed");
    // Each load builds a new tree, so it is released in the same iteration; the figure covers load
    // and removal together.
    RemoveDocument(loaded);
  }
  std::ifstream in(StorePath(which), std::ios::binary | std::ios::ate);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.tellg()));
  Label(state);
}

// The same load from bytes already in memory: the part that is not file I/O.
void BM_StoreLoadFromMemory(benchmark::State& state) {
  int which = static_cast<int>(state.range(0));
  std::string bytes;
  SaveDocumentToBytes(ParsedDocument(which), bytes);
  for (auto _ : state) {
    DomNode* loaded = nullptr;
    if (LoadDocumentFromBytes(bytes, &loaded) != 0) state.SkipWithError("load failed");
    RemoveDocument(loaded);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
  Label(state);
}

}  // namespace

// The argument is the index that Document() and Label() take: 0 for the small document, 1 for the
// large one.
BENCHMARK(BM_ParseTovrel)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParsePugixml)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseRapidxml)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StoreSave)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StoreLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StoreLoadFromMemory)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

TOVREL_BENCHMARK_MAIN();
