// Forms: laying out a 50-component frame with nested panels, and building it.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_main.h"
#include "documents/dom_tree.h"
#include "documents/xml_reader.h"
#include "forms/component_table.h"
#include "forms/container_layout.h"
#include "forms/frame.h"
#include "platform/window_system.h"
#include "widgets/toolkit.h"

namespace tovrel {
namespace {

// Windows that cost nothing, so that the figures are the forms' own work.
class CountingWindows : public platform::WindowSystem {
 public:
  platform::WindowHandle CreateWindow(const platform::CreateParams&) override {
    // Handles are just the numbers 1, 2, 3 and so on. They are never null, which is all that
    // IsWindow() tests, and they must not be dereferenced.
    return reinterpret_cast<platform::WindowHandle>(++next_);
  }
  bool IsWindow(platform::WindowHandle window) override { return window != nullptr; }
  bool MeasureText(int, std::string_view text, int* width, int* height) override {
    *width = static_cast<int>(text.size()) * 6;
    *height = 13;
    return true;
  }

 private:
  uintptr_t next_ = 0;
};

// 50 table entries: 2 bordered panels (2 entries each), a plain panel inside
// each, and labels, fields, buttons, check boxes and combo boxes in them.
std::string FiftyComponentFrame() {
  const char* kinds[] = {R"(<label text="Label"><gbc gridX="0" gridY="%d"/></label>)",
                         R"(<textfield columns="8"><gbc gridX="1" gridY="%d" fill="2" weightX="1"/></textfield>)",
                         R"(<button label="Go"><gbc gridX="2" gridY="%d" anchor="10"/></button>)",
                         R"(<checkbox label="On"><gbc gridX="0" gridY="%d" gridW="2"/></checkbox>)",
                         R"(<combobox columns="9"><gbc gridX="2" gridY="%d"/><listItem text="A"/></combobox>)"};
  auto components = [&kinds](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
      char row[200];
      // Each pattern has a single %d, which takes the row number. Rows run from 0 and the kinds
      // repeat every five, so a count of 12 gives three labels, three fields and two each of the
      // rest. A longer pattern must still fit the 200 bytes, or it is cut short.
      std::snprintf(row, sizeof row, kinds[i % 5], i);
      text += row;
    }
    return text;
  };
  std::string border = R"(<property name="border"><border borderType="2" lineWidth="2"/></property>)";
  std::string xml = R"(<app><frame name="f">)";
  // Each pass adds 2 entries for the bordered panel, 10 components, 1 inner panel and 12
  // components, which is 25; two passes make the 50.
  for (int p = 0; p < 2; ++p) {
    xml += "<panel><gbc gridY=\"" + std::to_string(p) + "\" weightY=\"1\" fill=\"1\"/>" + border;
    xml += components(10);
    // Row 20 lies below rows 0 to 9 used by the ten components, and a width of 3 spans their three
    // columns.
    xml += R"(<panel><gbc gridY="20" gridW="3"/>)" + components(12) + "</panel></panel>";
  }
  xml += "</frame></app>";
  return xml;
}

struct FormFixture {
  FormFixture() {
    OpenDocumentHeap();
    platform::SetWindowSystem(&windows);
    ResetCharCellCache();
    content = windows.CreateWindow({});
    SetFormsContentWindow(content);
    SetContentArea(ContentArea{0, 0, 240, 260});
    // A named, writable string, because the parser is given a pointer it may write through.
    std::string text = FiftyComponentFrame();
    DomNode* root = nullptr;
    ParseResult result;
    ParseDocument("bench", text.data(), &root, &result);
    frame = FindElementByName(root, "f");
  }
  ~FormFixture() {
    // The table and the current frame are cleared while the heap is still open, and the window
    // system is unset before the member it points to is destroyed.
    ResetComponentTable();
    SetCurrentFrame(nullptr);
    SetFormsContentWindow(nullptr);
    platform::SetWindowSystem(nullptr);
    CloseDocumentHeap();
  }
  CountingWindows windows;
  platform::WindowHandle content = nullptr;
  DomNode* frame = nullptr;
};

void BM_ComputeAndArrangeLayout(benchmark::State& state) {
  FormFixture fixture;
  for (auto _ : state) {
    LayoutInfo info;
    int width = 0;
    int height = 0;
    ComputeLayout(fixture.frame, &info, &width, &height);
    // The target is the same 240 by 260 as the fixture's content area. It is set after the compute
    // step and before the arranging, which takes the same info.
    info.targetWidth = 240;
    info.targetHeight = 260;
    ArrangeLayout(fixture.frame, &info);
    benchmark::DoNotOptimize(info);
  }
}
BENCHMARK(BM_ComputeAndArrangeLayout);

// The first show: layout computed and stored, 50 windows created.
void BM_FirstShow(benchmark::State& state) {
  FormFixture fixture;
  for (auto _ : state) {
    // Dropping the geometry stored by the previous show forces the layout to be computed again;
    // without this, every pass after the first would measure a stored show.
    DeleteNode(FindChild(fixture.frame, "ContentBounds"));
    SetFrameVisible(fixture.frame, Visibility::kShown);
    benchmark::DoNotOptimize(GetComponentTable().count);
  }
  state.counters["components"] = GetComponentTable().count;
}
BENCHMARK(BM_FirstShow);

// Later shows: stored geometry, windows made again.
void BM_StoredShow(benchmark::State& state) {
  FormFixture fixture;
  // An untimed first show stores the geometry, so the loop sees only later ones.
  SetFrameVisible(fixture.frame, Visibility::kShown);
  for (auto _ : state) {
    SetFrameVisible(fixture.frame, Visibility::kShown);
    benchmark::DoNotOptimize(GetComponentTable().count);
  }
}
BENCHMARK(BM_StoredShow);

}  // namespace
}  // namespace tovrel

// Stands outside the namespaces because it defines main, which must be global.
TOVREL_BENCHMARK_MAIN();
