// Text fields with megabytes of text: setting the text and showing it, and
// one key press in the middle of it. Multi-line fields with text in one
// unbroken line, one line of words and many short lines; the toolkit's own
// field, holding each line as one block, is measured beside it on the
// smaller texts (a megabyte in one line does not finish there). One-line
// fields (plain and password) with one unbroken line, also select-all and a
// key, and End and a key; the toolkit's own line edit beside them.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <memory>
#include <QFontMetrics>
#include <vector>
#include <string>

#include "bench/bench_main.h"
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
  // Never destroyed: at exit the toolkit's own statics may already be gone.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

constexpr uint32_t kAreaStyle = kStyleVisible | kStyleMultiline | kStyleWantReturn | kStyleBorder | kStyleTabStop;
constexpr uint32_t kLineStyle = kStyleVisible | kStyleBorder | kStyleTabStop;

// A text field of the start application's size in a shown top-level window.
struct Area {
  explicit Area(uint32_t style = kAreaStyle) {
    App();
    system = std::make_unique<QtWindowSystem>(DesktopAccess::kRecordOnly);
    top = std::make_unique<QWidget>();
    top->resize(240, 280);
    CreateParams params;
    params.windowClass = WindowClass::kEdit;
    params.parent = system->Adopt(top.get());
    params.style = style;
    params.bounds = {4, 4, 200, style & kStyleMultiline ? 48 : 20};
    handle = system->CreateWindow(params);
    top->show();
  }
  ~Area() {
    top.reset();
    system.reset();
  }
  QPlainTextEdit* Widget() { return qobject_cast<QPlainTextEdit*>(system->WidgetOf(handle)); }
  QWidget* Field() { return system->WidgetOf(handle); }
  void Paint() {
    QCoreApplication::processEvents();
    if (QPlainTextEdit* area = Widget()) {
      area->viewport()->repaint();
    } else {
      Field()->repaint();
    }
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

void Press(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& text = QString()) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(widget, &press);
}

void LineSetAndShow(benchmark::State& state, uint32_t style) {
  Area field(style);
  const std::string text = Text(static_cast<size_t>(state.range(0)), kUnbroken);
  for (auto _ : state) {
    field.system->SetWindowText(field.handle, text);
    field.Paint();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// before: what is pressed before each "x" in the middle (nothing, select-all, End).
void LineKey(benchmark::State& state, uint32_t style, QKeySequence::StandardKey before) {
  Area field(style);
  const std::string text = Text(static_cast<size_t>(state.range(0)), kUnbroken);
  const int middle = static_cast<int>(text.size() / 2);
  field.Field()->setFocus();
  for (auto _ : state) {
    state.PauseTiming();
    // Every round starts from the whole text: select-all and a key leave one character.
    if (before == QKeySequence::SelectAll) field.system->SetWindowText(field.handle, text);
    if (before != QKeySequence::SelectAll) field.system->EditSetSelection(field.handle, middle, middle);
    field.Paint();
    state.ResumeTiming();
    if (before == QKeySequence::SelectAll) Press(field.Field(), Qt::Key_A, Qt::ControlModifier);
    if (before == QKeySequence::MoveToEndOfLine) Press(field.Field(), Qt::Key_End, Qt::NoModifier);
    Press(field.Field(), Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    field.Paint();
  }
}

// The toolkit's line edit with the same text set directly, and a key in its middle.
void ToolkitLine(benchmark::State& state, bool key) {
  Area field(kLineStyle);
  auto* line = new QLineEdit(field.top.get());
  line->setGeometry(4, 30, 200, 20);
  line->setMaxLength(1 << 30);
  line->show();
  const QString text = QString::fromLatin1(Text(static_cast<size_t>(state.range(0)), kUnbroken));
  line->setText(text);
  line->setCursorPosition(static_cast<int>(text.size() / 2));
  line->setFocus();
  for (auto _ : state) {
    if (key) {
      Press(line, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    } else {
      line->setText(text);
    }
    QCoreApplication::processEvents();
    line->repaint();
  }
}

void BM_LineSetAndShow(benchmark::State& state) { LineSetAndShow(state, kLineStyle); }
void BM_PasswordSetAndShow(benchmark::State& state) { LineSetAndShow(state, kLineStyle | kStylePassword); }
void BM_LineKeyInTheMiddle(benchmark::State& state) { LineKey(state, kLineStyle, QKeySequence::UnknownKey); }
void BM_PasswordKeyInTheMiddle(benchmark::State& state) {
  LineKey(state, kLineStyle | kStylePassword, QKeySequence::UnknownKey);
}
void BM_LineSelectAllAndKey(benchmark::State& state) { LineKey(state, kLineStyle, QKeySequence::SelectAll); }
void BM_LineEndAndKey(benchmark::State& state) { LineKey(state, kLineStyle, QKeySequence::MoveToEndOfLine); }
void BM_ToolkitLineSetAndShow(benchmark::State& state) { ToolkitLine(state, false); }
void BM_ToolkitLineKey(benchmark::State& state) { ToolkitLine(state, true); }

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
BENCHMARK(BM_LineSetAndShow)->Arg(kMegabyte)->Arg(4 * kMegabyte)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PasswordSetAndShow)->Arg(4 * kMegabyte)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineKeyInTheMiddle)->Arg(kMegabyte)->Arg(4 * kMegabyte)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PasswordKeyInTheMiddle)->Arg(4 * kMegabyte)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineSelectAllAndKey)->Arg(4 * kMegabyte)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineEndAndKey)->Arg(4 * kMegabyte)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToolkitLineSetAndShow)->Arg(kMegabyte)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ToolkitLineKey)->Arg(kMegabyte)->Unit(benchmark::kMillisecond)->Iterations(3);

// The texts of a frame of 2,000 controls measured as a layout measures them
// (each text twice a pass, one pass a show), through the window system and
// through the toolkit's metrics directly beside it.
std::vector<std::string> FrameTexts() {
  std::vector<std::string> texts;
  for (int i = 0; i < 2000; ++i) texts.push_back("Quantity of item " + std::to_string(i));
  return texts;
}

void BM_MeasureFrameTexts(benchmark::State& state) {
  App();
  QtWindowSystem system(DesktopAccess::kRecordOnly);
  const std::vector<std::string> texts = FrameTexts();
  int width = 0, height = 0;
  for (auto _ : state) {
    for (int pass = 0; pass < 2; ++pass) {
      for (const std::string& text : texts) system.MeasureText(0, text, &width, &height);
    }
    benchmark::DoNotOptimize(width);
  }
}
BENCHMARK(BM_MeasureFrameTexts)->Unit(benchmark::kMillisecond);

void BM_ToolkitMeasureFrameTexts(benchmark::State& state) {
  App();
  QtWindowSystem system(DesktopAccess::kRecordOnly);
  const std::vector<std::string> texts = FrameTexts();
  int width = 0;
  for (auto _ : state) {
    for (int pass = 0; pass < 2; ++pass) {
      for (const std::string& text : texts) {
        width = QFontMetrics(*system.GetFont(0)).horizontalAdvance(FromCoreText(text));
      }
    }
    benchmark::DoNotOptimize(width);
  }
}
BENCHMARK(BM_ToolkitMeasureFrameTexts)->Unit(benchmark::kMillisecond);

}  // namespace

TOVREL_BENCHMARK_MAIN();
