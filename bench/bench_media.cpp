// Pictures: showing a frame whose image holds a 640 x 480 JPEG in its stored
// bytes, against the same frame without the bytes, and the decode alone. The
// difference between the two shows should be the decode and nothing else.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>

#include <string>

#include "bench/bench_main.h"
#include "documents/document_store.h"
#include "documents/dom_tree.h"
#include "documents/xml_reader.h"
#include "forms/component_table.h"
#include "forms/frame.h"
#include "media/image_element.h"
#include "platform/qt/picture_decoder.h"
#include "platform/qt/qt_window_system.h"
#include "widgets/toolkit.h"

namespace tovrel {
namespace {

// These match the width and height of the image element in kFrame; change them together.
constexpr int kPictureWidth = 640;
constexpr int kPictureHeight = 480;

// A photograph-like picture: smooth gradients with fine detail.
std::string Jpeg() {
  QImage image(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
  for (int y = 0; y < kPictureHeight; ++y) {
    for (int x = 0; x < kPictureWidth; ++x) {
      // Red follows x and green follows y, each from 0 to 254. Blue repeats as the product grows,
      // which gives the fine detail: at x 100, y 50 it is 5000 >> 4 = 312, masked to 56.
      image.setPixel(x, y, qRgb(x * 255 / kPictureWidth, y * 255 / kPictureHeight, ((x * y) >> 4) & 0xFF));
    }
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 85);
  return bytes.toStdString();
}

constexpr char kFrame[] = R"(<app name="Bench"><frame name="f">
<label name="l" text="A picture"><gbc gridX="0" gridY="0" anchor="18"/></label>
<image name="i" width="640" height="480"><gbc gridX="0" gridY="1" anchor="18"/></image>
</frame></app>)";

struct MediaFixture {
  explicit MediaFixture(bool withPicture) {
    // QApplication keeps references to argc and argv for its whole life, so they are static like
    // the application itself.
    static int argc = 1;
    static char name[] = "bench_media";
    static char* argv[] = {name, nullptr};
    // Qt chooses its platform plugin when the application object is made, so this has to come
    // first. The offscreen plugin needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: the toolkit cannot be torn down from the exit handlers.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    OpenDocumentHeap();
    windows = std::make_unique<platform::QtWindowSystem>(platform::DesktopAccess::kRecordOnly);
    ResetCharCellCache();
    RegisterImageKind();
    platform::CreateParams params;
    params.bounds = {0, 0, 700, 540};
    params.style = platform::kStyleVisible;
    content = windows->CreateWindow(params);
    SetFormsContentWindow(content);
    SetContentArea(ContentArea{0, 0, 700, 520});

    // The frame as the store gives it back: stored bytes and the geometry of
    // an earlier show.
    std::string text = kFrame;
    DomNode* parsed = nullptr;
    ParseResult result;
    ParseDocument("Bench", text.data(), &parsed, &result);
    // The bytes are attached before the save below, so they pass through the store with the rest
    // of the document.
    if (withPicture) {
      jpeg = Jpeg();
      SetBinaryAttribute(FindElementByName(parsed, "i"), kImageDataAttribute, jpeg.data(),
                         static_cast<uint32_t>(jpeg.size()));
    }
    // One show before saving puts the geometry into the document. It is then hidden, so that no
    // shown frame refers to the tree about to be removed.
    SetFrameVisible(FindElementByName(parsed, "f"), Visibility::kShown);
    HideShownFrame();
    std::string stored;
    SaveDocumentToBytes(parsed, stored);
    RemoveDocument(parsed);
    LoadDocumentFromBytes(stored, &root);
    // The frame is looked up again in the loaded tree, since pointers into the parsed one ended
    // with RemoveDocument().
    frame = FindElementByName(root, "f");
  }
  ~MediaFixture() {
    // The order matters: the shown frame goes first, then its parent window, then the window
    // system, and last the heap that holds the document.
    HideShownFrame();
    SetCurrentFrame(nullptr);
    windows->DestroyWindow(content);
    SetFormsContentWindow(nullptr);
    windows.reset();
    CloseDocumentHeap();
  }
  std::unique_ptr<platform::QtWindowSystem> windows;
  platform::WindowHandle content = nullptr;
  DomNode* root = nullptr;
  DomNode* frame = nullptr;
  // Kept for the decode benchmark and the size counter; it stays empty when the fixture has no
  // picture.
  std::string jpeg;
};

void ShowRepeatedly(benchmark::State& state, bool withPicture) {
  MediaFixture fixture(withPicture);
  for (auto _ : state) {
    SetFrameVisible(fixture.frame, Visibility::kShown);
    benchmark::DoNotOptimize(GetComponentTable().count);
  }
  int width = 0;
  int height = 0;
  // Read once, after the timing, as a check that the picture really reached its window: a full
  // decode gives 640 * 480 = 307,200 pixels.
  fixture.windows->GetWindowPictureSize(FindComponentWindow(FindElementByName(fixture.root, "i")), &width, &height);
  state.counters["picture_pixels"] = width * height;
  state.counters["jpeg_bytes"] = static_cast<double>(fixture.jpeg.size());
}

void BM_ShowFrameWithStoredJpeg(benchmark::State& state) { ShowRepeatedly(state, true); }
BENCHMARK(BM_ShowFrameWithStoredJpeg)->Unit(benchmark::kMicrosecond);

void BM_ShowFrameWithoutPicture(benchmark::State& state) { ShowRepeatedly(state, false); }
BENCHMARK(BM_ShowFrameWithoutPicture)->Unit(benchmark::kMicrosecond);

void BM_DecodeJpegAlone(benchmark::State& state) {
  MediaFixture fixture(true);
  for (auto _ : state) {
    // Decodes the very bytes stored in the frame, so this time can be set against the difference
    // between the two shows.
    std::optional<QImage> image = platform::DecodePicture(fixture.jpeg.data(), fixture.jpeg.size());
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(BM_DecodeJpegAlone)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tovrel

TOVREL_BENCHMARK_MAIN();
