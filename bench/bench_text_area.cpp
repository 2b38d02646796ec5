// Multi-line fields with megabytes of text: setting the text and showing it,
// and one key press in the middle of it, for text in one unbroken line, one
// line of words and many short lines. The toolkit's own field, holding each
// line as one block, is measured beside it on the smaller texts (a megabyte
// in one line does not finish there).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <memory>
#include <string>

#include "platform/qt/qt_window_system.h"

namespace {

using namespace tovrel::platform;

enum Shape { kUnbroken, kWords, kShortLines };

std::string Text(size_t bytes, Shape shape) {
  std::string text;
  text.reserve(bytes);
  for (size_t i = 0; text.size() < bytes; ++i) {
    if (shape == kWords && i % 7 == 6) {
      text += ' ';
    } else if (shape == kShortLines && i % 60 == 59) {
      text += "\r\n";
    } else {
      text += static_cast<char>('a' + i % 26);
    }
  }
  return text;
}

QApplication& App() {
  static int argc = 1;
  static char name[] = "bench_text_area";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

// A text area of the start application's size in a shown top-level window.
struct Area {
  Area() {
    App();
    system = std::make_unique<QtWindowSystem>(DesktopAccess::kRecordOnly);
    top = std::make_unique<QWidget>();
    top->resize(240, 280);
    CreateParams params;
    params.windowClass = WindowClass::kEdit;
    params.parent = system->Adopt(top.get());
    params.style = kStyleVisible | kStyleMultiline | kStyleWantReturn | kStyleBorder | kStyleTabStop;
    params.bounds = {4, 4, 200, 48};
    handle = system->CreateWindow(params);
    top->show();
  }
  ~Area() {
    top.reset();
    system.reset();
  }
  QPlainTextEdit* Widget() { return qobject_cast<QPlainTextEdit*>(system->WidgetOf(handle)); }
  void Paint() {
    QCoreApplication::processEvents();
    Widget()->viewport()->repaint();
  }
  std::unique_ptr<QtWindowSystem> system;
  std::unique_ptr<QWidget> top;
  WindowHandle handle = nullptr;
};

void SetAndShow(benchmark::State& state, Shape shape) {
  Area area;
  const std::string text = Text(static_cast<size_t>(state.range(0)), shape);
  for (auto _ : state) {
    area.system->SetWindowText(area.handle, text);
    area.Paint();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void KeyInTheMiddle(benchmark::State& state, Shape shape) {
  Area area;
  const std::string text = Text(static_cast<size_t>(state.range(0)), shape);
  area.system->SetWindowText(area.handle, text);
  area.system->EditSetSelection(area.handle, static_cast<int>(text.size() / 2), static_cast<int>(text.size() / 2));
  area.Widget()->setFocus();
  area.Paint();
  QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
  for (auto _ : state) {
    QApplication::sendEvent(area.Widget(), &key);
    area.Paint();
  }
}

// The toolkit's field with the same text set directly (one block per line).
void ToolkitSetAndShow(benchmark::State& state, Shape shape) {
  Area area;
  const QString text = QString::fromLatin1(Text(static_cast<size_t>(state.range(0)), shape)).replace("\r\n", "\n");
  for (auto _ : state) {
    area.Widget()->setPlainText(text);
    area.Paint();
  }
}

void BM_SetAndShowUnbroken(benchmark::State& state) { SetAndShow(state, kUnbroken); }
void BM_SetAndShowWords(benchmark::State& state) { SetAndShow(state, kWords); }
void BM_SetAndShowShortLines(benchmark::State& state) { SetAndShow(state, kShortLines); }
void BM_KeyUnbroken(benchmark::State& state) { KeyInTheMiddle(state, kUnbroken); }
void BM_KeyWords(benchmark::State& state) { KeyInTheMiddle(state, kWords); }
void BM_ToolkitSetAndShowUnbroken(benchmark::State& state) { ToolkitSetAndShow(state, kUnbroken); }

constexpr int64_t kMegabyte = 1 << 20;
BENCHMARK(BM_SetAndShowUnbroken)->Arg(64 << 10)->Arg(kMegabyte)->Arg(4 * kMegabyte)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetAndShowWords)->Arg(4 * kMegabyte)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetAndShowShortLines)->Arg(4 * kMegabyte)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyUnbroken)->Arg(kMegabyte)->Arg(4 * kMegabyte)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyWords)->Arg(4 * kMegabyte)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToolkitSetAndShowUnbroken)->Arg(16 << 10)->Arg(64 << 10)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
