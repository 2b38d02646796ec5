// What starting an application costs from its store file against parsing and
// compiling it, what one event round trip into the script costs, and what one
// application's own engine heap costs in time and memory. The engine carries
// every host table of the reader, as it does when the reader runs.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "bench/bench_main.h"
#include "documents/document_store.h"
#include "documents/dom_tree.h"
#include "runtime/application.h"
#include "runtime/preferences.h"
#include "runtime/runtime_layer_state.h"
#include "runtime/runtime_state.h"
#include "script/engine.h"
#include "script/host_registry.h"
#include "shell/host_catalog.h"

namespace tovrel {
namespace {

// A form of forty buttons and a script of a few hundred lines: the size of a
// typical application.
std::string SampleApplication() {
  std::string text = "<?xml version=\"1.0\"?>\n<app name=\"Bench\" initTasklist=\"init\">\n<frame name=\"fMain\">\n";
  for (int i = 0; i < 40; ++i) {
    text += "<button name=\"b" + std::to_string(i) + "\" label=\"Button " + std::to_string(i) +
            "\"><gbc gridY=\"" + std::to_string(i % 24) + "\"/><ActionEvent taskNames=\"Tap\"/></button>\n";
  }
  text += "</frame>\n<script><![CDATA[\nvar taps = 0;\nfunction init() { taps = 0; }\nfunction Tap() { taps++; }\n";
  for (int i = 0; i < 100; ++i) {
    std::string n = std::to_string(i);
    text += "function f" + n + "(a, b) {\n  var list = String(a).split(\",\");\n  var total = 0;\n"
            "  for (var i = 0; i < getArrayLength(list); i++) { total += parseInt(list[i]) * " + n + "; }\n"
            "  return total + b;\n}\n";
  }
  text += "]]></script>\n</app>\n";
  return text;
}

class Runtime {
 public:
  Runtime() {
    char pattern[] = "/tmp/tovrel-bench-XXXXXX";
    directory_ = mkdtemp(pattern);
    SetCacheDirectory(directory_);
    OpenDocumentHeap();
    StartScriptEngine(HostCatalog());
  }
  ~Runtime() {
    StopScriptEngine();
    CloseDocumentHeap();
    std::filesystem::remove_all(directory_);
  }

 private:
  std::string directory_;
};

// Forgets the application so that the next invocation starts from nothing;
// outside the timing of the benchmarks that measure starting.
void DropApplication(DomNode* document) {
  DeleteAppObject("Bench");
  RemoveDocument(document);
  RuntimePart().record.currentDocument = nullptr;
}

void BM_InvokeFromStore(benchmark::State& state) {
  Runtime runtime;
  DomNode* document = nullptr;
  ParseApplication("Bench", SampleApplication(), &document);
  RemoveDocument(document);
  for (auto _ : state) {
    document = nullptr;
    LoadDocument("Bench", &document);
    benchmark::DoNotOptimize(InvokeApplication(document, "Bench"));
    state.PauseTiming();
    DropApplication(document);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_InvokeFromStore)->Unit(benchmark::kMicrosecond);

// As above, with the next application's heap made ahead (PrepareSpareHeap,
// outside the timing), as a reader that has a moment to spare can do.
void BM_InvokeFromStoreWithSpareHeap(benchmark::State& state) {
  Runtime runtime;
  DomNode* document = nullptr;
  ParseApplication("Bench", SampleApplication(), &document);
  RemoveDocument(document);
  PrepareSpareHeap();
  for (auto _ : state) {
    document = nullptr;
    LoadDocument("Bench", &document);
    benchmark::DoNotOptimize(InvokeApplication(document, "Bench"));
    state.PauseTiming();
    DropApplication(document);
    PrepareSpareHeap();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_InvokeFromStoreWithSpareHeap)->Unit(benchmark::kMicrosecond);

void BM_ParseCompileAndInvoke(benchmark::State& state) {
  Runtime runtime;
  SetDocumentCacheEnabled(false);
  const std::string text = SampleApplication();
  for (auto _ : state) {
    DomNode* document = nullptr;
    ParseApplication("Bench", text, &document);
    benchmark::DoNotOptimize(InvokeApplication(document, "Bench"));
    state.PauseTiming();
    DropApplication(document);
    state.ResumeTiming();
  }
  SetDocumentCacheEnabled(true);
}
BENCHMARK(BM_ParseCompileAndInvoke)->Unit(benchmark::kMicrosecond);

void BM_DispatchEvent(benchmark::State& state) {
  Runtime runtime;
  SetDocumentCacheEnabled(false);
  DomNode* document = nullptr;
  ParseApplication("Bench", SampleApplication(), &document);
  InvokeApplication(document, "Bench");
  DomNode* button = FindElementByName(document, "b7");
  for (auto _ : state) benchmark::DoNotOptimize(DispatchEvent(button, "ActionEvent"));
  DropApplication(document);
  SetDocumentCacheEnabled(true);
}
BENCHMARK(BM_DispatchEvent)->Unit(benchmark::kMicrosecond);

// One application's heap alone: made with the library and every host table,
// its app object made, then destroyed. The counter is the memory the heap
// holds with the sample's app object in it, before any script has run.
void BM_ApplicationHeap(benchmark::State& state) {
  Runtime runtime;
  SetDocumentCacheEnabled(false);
  DomNode* document = nullptr;
  ParseApplication("Bench", SampleApplication(), &document);
  DomNode* app = FindChild(document, "app");
  size_t bytes = 0;
  for (auto _ : state) {
    CreateAppObject("Bench", app);
    bytes = EngineHeapBytesInUse("Bench");
    DeleteAppObject("Bench");
  }
  state.counters["heap_bytes"] = static_cast<double>(bytes);
  // With the script run and every element object made.
  InvokeApplication(document, "Bench");
  EvaluateText("Bench", "for (var i = 0; i < 40; i++) Bench['b' + i]; fMain");
  state.counters["heap_bytes_running"] = static_cast<double>(EngineHeapBytesInUse("Bench"));
  DropApplication(document);
  SetDocumentCacheEnabled(true);
}
BENCHMARK(BM_ApplicationHeap)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tovrel

TOVREL_BENCHMARK_MAIN();
