// Linting a large application (a 200 KB document with a 50 KB script)
// against what the reader takes to parse and compile the same document.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_main.h"
#include "documents/dom_tree.h"
#include "runtime/application.h"
#include "runtime/runtime_state.h"
#include "script/engine.h"
#include "script/host_registry.h"
#include "shell/host_catalog.h"
#include "tools/lint/lint.h"

namespace tovrel {
namespace {

// Frames of 40 controls in bordered panels, then a script whose functions
// call host methods of the frames' controls.
std::string LargeApplication() {
  std::string form = "<?xml version=\"1.0\"?>\n<app name=\"Big\" initTasklist=\"init\">\n";
  // The script opens with fixed handlers: init shows the first frame, and OnAny serves the fields
  // that get no handler of their own.
  std::string script = "var count = 0;\nfunction init() {\n  f0.SetVisible(true);\n}\n"
                       "function OnAny() {\n  f0.SetMessage(sys.GetEventSourceName());\n}\n";
  int frame = 0;
  // The size is tested only between frames, so the last frame is always complete and the form ends
  // somewhat above 150,000 bytes. With the script's 50,000 that gives the 200 KB.
  while (form.size() < 150'000) {
    std::string f = std::to_string(frame);
    form += "<frame name=\"f" + f + "\" title=\"Frame " + f + "\">\n";
    for (int p = 0; p < 4; ++p) {
      std::string panel = f + "_" + std::to_string(p);
      form += "<panel name=\"p" + panel + "\"><property name=\"border\"><border borderType=\"2\" lineWidth=\"1\"/>"
              "</property><gbc gridY=\"" + std::to_string(p) + "\" fill=\"2\"/>\n";
      for (int c = 0; c < 10; ++c) {
        // Frame 3, panel 2, control 5 gives "3_2_5", so names stay unique across the document.
        // Even controls are labels and odd ones text fields.
        std::string name = panel + "_" + std::to_string(c);
        // Stopping 1,000 bytes short of 50,000 leaves room for the last handler, which is far
        // shorter than that. Later fields name OnAny instead, so every task named in the form
        // exists in the script.
        bool ownTask = script.size() < 49'000;
        form += c % 2 == 0 ? "<label name=\"l" + name + "\" text=\"Label " + name + "\"><gbc gridX=\"0\" gridY=\"" +
                                 std::to_string(c) + "\" anchor=\"17\"/></label>\n"
                           : "<textfield name=\"t" + name + "\" columns=\"12\"><gbc gridX=\"1\" gridY=\"" +
                                 std::to_string(c) + "\"/><ActionEvent taskNames=\"" + (ownTask ? "On" + name : "OnAny") +
                                 "\"/></textfield>\n";
        // The handler of field t3_2_5 is On3_2_5 and writes to l3_2_4: the control before an odd
        // one is always a label of the same panel.
        if (c % 2 == 1 && ownTask) {
          script += "function On" + name + "() {\n  var text = t" + name + ".GetText();\n  if (text == \"\") {\n"
                    "    f" + f + ".SetMessage(\"empty\");\n  } else {\n    l" + panel + "_" + std::to_string(c - 1) +
                    ".SetText(text + \", \" + count);\n    count++;\n  }\n}\n";
        }
      }
      form += "</panel>\n";
    }
    form += "</frame>\n";
    ++frame;
  }
  while (script.size() < 50'000) script += "// padding of the script to its size\n";
  // Inside CDATA the script's quotes need no escaping.
  return form + "<script><![CDATA[\n" + script + "]]></script>\n</app>\n";
}

// Built on first use and then shared, so both benchmarks work on identical text and building it is
// not repeated.
const std::string& Document() {
  static const std::string text = LargeApplication();
  return text;
}

// Held as a static local, so the set-up runs once although the benchmark library may call a
// function several times to settle its iteration count.
struct Engine {
  Engine() {
    OpenDocumentHeap();
    SetDocumentCacheEnabled(false);
    StartScriptEngine(HostCatalog());
  }
};

void BM_LintLargeApplication(benchmark::State& state) {
  static Engine engine;
  lint::LintInput input{"Big.xml", Document(), std::nullopt, {}};
  size_t messages = 0;
  for (auto _ : state) {
    lint::Diagnostics diagnostics = lint::LintApplication(input, HostCatalog());
    // The count is overwritten each round; the counter below reports that of the last one.
    messages = diagnostics.all().size();
    benchmark::DoNotOptimize(messages);
  }
  state.counters["bytes"] = static_cast<double>(Document().size());
  state.counters["messages"] = static_cast<double>(messages);
}
BENCHMARK(BM_LintLargeApplication)->Unit(benchmark::kMillisecond);

void BM_ReaderParsesAndCompiles(benchmark::State& state) {
  static Engine engine;
  for (auto _ : state) {
    DomNode* document = nullptr;
    int status = ParseApplication("Big", Document(), &document);
    benchmark::DoNotOptimize(status);
    // Removing the tree each round keeps documents from piling up in the heap; its cost is part of
    // the measured time.
    if (document != nullptr) RemoveDocument(document);
  }
  state.counters["bytes"] = static_cast<double>(Document().size());
}
BENCHMARK(BM_ReaderParsesAndCompiles)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovrel

TOVREL_BENCHMARK_MAIN();
