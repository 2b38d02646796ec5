// What starting an application costs from its store file against parsing and
// compiling it, and what one event round trip into the script costs.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "documents/document_store.h"
#include "documents/dom_tree.h"
#include "runtime/application.h"
#include "runtime/preferences.h"
#include "runtime/runtime_state.h"
#include "script/engine.h"
#include "script/host_registry.h"

namespace tovrel {
namespace {

constexpr HostMethod kNoMethods[] = {{"Nothing", nullptr, 0, 0}};
constexpr HostTable kButtonTable{"button", HostObjectKind::kClass, kNoMethods};
constexpr HostTable kFrameTable{"frame", HostObjectKind::kClass, kNoMethods};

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
    static const HostTable* const tables[] = {&PreferenceObjectTable(), &AppClassTable(), &kFrameTable,
                                              &kButtonTable};
    StartScriptEngine(tables);
  }
  ~Runtime() {
    StopScriptEngine();
    CloseDocumentHeap();
    std::filesystem::remove_all(directory_);
  }

 private:
  std::string directory_;
};

// Forgets the application so that the next invocation starts from nothing.
void DropApplication(DomNode* document) {
  DeleteAppObject("Bench");
  RemoveDocument(document);
  GetRuntimeState().currentDocument = nullptr;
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
    DropApplication(document);
  }
}
BENCHMARK(BM_InvokeFromStore)->Unit(benchmark::kMicrosecond);

void BM_ParseCompileAndInvoke(benchmark::State& state) {
  Runtime runtime;
  SetDocumentCacheEnabled(false);
  const std::string text = SampleApplication();
  for (auto _ : state) {
    DomNode* document = nullptr;
    ParseApplication("Bench", text, &document);
    benchmark::DoNotOptimize(InvokeApplication(document, "Bench"));
    DropApplication(document);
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

}  // namespace
}  // namespace tovrel

BENCHMARK_MAIN();
