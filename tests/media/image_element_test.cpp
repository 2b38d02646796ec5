// The image element and object on the toolkit offscreen: where its picture
// comes from, the natural size written back and laid out, stored bytes,
// media roots on disk and over HTTP, and what the window shows.
#include "media/image_element.h"

#include <QBuffer>
#include <QImage>

#include <fstream>
#include <sstream>
#include <string>

#include "documents/document_store.h"
#include "net/http_client.h"
#include "tests/media/media_app_fixture.h"
#include "platform/network_settings.h"
#include "tests/net/loopback_server.h"
#include "tests/net/tls_server.h"

namespace tovrel {
namespace {

using testing::kCornerRed;
using testing::kLeftGreen;
using testing::kRightBlue;
using testing::MediaAppTest;
using testing::MediaFixture;
using testing::ScriptBytes;

// Shows an image element on the offscreen toolkit and compares the picture its window holds, the
// pixels drawn, the width and height written back to the document, and the laid-out geometry. The
// picture comes from bytes that a script stored in the element or, without those, from the
// fileSpec joined to the media root given to Run. Sizes tell the sources apart: the GIF fixture is
// 100 x 50, the generated PNG 20 x 10, and an element that has had no picture 25 x 25. Run must
// come before Eval and ShowFrame; bytes set before the frame is shown change only the element,
// later ones also its window.
constexpr char kImageApp[] = R"(<?xml version="1.0"?>
<app name="Media" initTasklist="init">
<frame name="fPicture" title="Picture">
<property name="layout"><layout layoutType="GridBag"/></property>
<image name="iPhoto" fileSpec="photo.png"><gbc gridX="0" gridY="0" anchor="18"/></image>
<label name="lBelow" text="Below"><gbc gridX="0" gridY="1" anchor="18"/></label>
</frame>
<frame name="fOther" title="Other">
<property name="layout"><layout layoutType="GridBag"/></property>
<label name="lOther" text="Other"><gbc gridX="0" gridY="0"/></label>
</frame>
<script><![CDATA[
function init() {}
]]></script>
</app>)";

// A 20 x 10 picture of one colour, as a PNG file's bytes.
constexpr QRgb kFilePurple = qRgb(120, 20, 140);
// PNG is lossless, so a pixel of the shown picture can be compared with the fill colour exactly.
std::string FilePicture() {
  QImage image(20, 10, QImage::Format_RGB32);
  image.fill(kFilePurple);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

class ImageElementTest : public MediaAppTest {
 protected:
  // This is the size of the picture the window holds, not of the window; the two differ when new
  // bytes are set without a resize.
  std::string PictureSize() {
    int width = 0;
    int height = 0;
    if (!qt_->GetWindowPictureSize(FindComponentWindow(Element("iPhoto")), &width, &height)) return "none";
    return std::to_string(width) + "x" + std::to_string(height);
  }
  // A component without a widget gives an empty rectangle, so a test fails on the size instead of
  // dereferencing null.
  QRect Geometry(std::string_view name) { return Widget(name) ? Widget(name)->geometry() : QRect(); }
  // The marker keeps a missing attribute apart from one that is present with no bytes, which the
  // removal tests depend on. The size is passed along because picture bytes can contain zeros.
  std::string StoredBytes() {
    const DomNode* stored = FindAttribute(Element("iPhoto"), kImageDataAttribute);
    return stored ? std::string(stored->value(), stored->valueSize) : "<none>";
  }
  // With resize null the script call has only two arguments, which the tests expect to leave the
  // window's size alone. Pending toolkit events are handled before returning, so callers can read
  // geometry and pixels at once.
  void SetImageData(std::string_view bytes, const char* resize = nullptr) {
    std::string call = "iPhoto.SetImageData(" + ScriptBytes(bytes) + ", " + std::to_string(bytes.size());
    Eval(call + (resize ? std::string(", ") + resize : std::string()) + ")");
    QApplication::processEvents();
  }
  // A media root folder holding photo.png.
  std::string LocalRoot() {
    WriteFile("media/photo.png", FilePicture());
    return Directory() + "/media";
  }
};

TEST_F(ImageElementTest, StoredBytesWinOverFileSpecAndTheNaturalSizeIsLaidOut) {
  Run(kImageApp, LocalRoot());
  const std::string gif = MediaFixture("quadrants.gif");
  SetImageData(gif);  // the frame is not shown: only the element changes
  EXPECT_EQ(StoredBytes(), gif);
  EXPECT_EQ(Widget("iPhoto"), nullptr);

  ShowFrame("fPicture");
  // The media root also offers photo.png, which would give 20x10, so this size proves that the
  // stored bytes were used.
  EXPECT_EQ(PictureSize(), "100x50");
  EXPECT_EQ(Attribute("iPhoto", "width"), "100");
  EXPECT_EQ(Attribute("iPhoto", "height"), "50");
  EXPECT_EQ(Geometry("iPhoto").size(), QSize(100, 50));
  EXPECT_GE(Geometry("lBelow").top(), 50) << "the second layout pass moves what follows the picture";
  QImage shown = Picture("iPhoto");
  EXPECT_EQ(shown.pixel(0, 0), kCornerRed);
  EXPECT_EQ(shown.pixel(30, 10), kLeftGreen);
  // The last pixel of a 100 x 50 picture, which shows that it is drawn in full and at its own
  // scale.
  EXPECT_EQ(shown.pixel(99, 49), kRightBlue);
}

TEST_F(ImageElementTest, WithoutASizeTheElementStartsAt25And25UntilItsPictureLoads) {
  Run(kImageApp);  // no media root: the fileSpec is not used
  ShowFrame("fPicture");
  EXPECT_EQ(PictureSize(), "none");
  EXPECT_EQ(Attribute("iPhoto", "width"), "25");
  EXPECT_EQ(Attribute("iPhoto", "height"), "25");
  EXPECT_EQ(Geometry("iPhoto").size(), QSize(25, 25));
  // The middle of the 25 x 25 area is blank white.
  EXPECT_EQ(Picture("iPhoto").pixel(12, 12), qRgb(255, 255, 255));
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Error #5080"}) << "the missing key is reported";
}

TEST_F(ImageElementTest, ResizeZeroKeepsTheWindowSizeResizeOneLaysTheFrameOutAgain) {
  Run(kImageApp, LocalRoot());
  ShowFrame("fPicture");
  ASSERT_EQ(PictureSize(), "20x10");
  EXPECT_EQ(Picture("iPhoto").pixel(5, 5), kFilePurple);

  const std::string gif = MediaFixture("quadrants.gif");
  SetImageData(gif);
  EXPECT_EQ(PictureSize(), "100x50");
  // The window now holds a 100 x 50 picture but keeps the 20 x 10 area laid out for the file's
  // picture.
  EXPECT_EQ(Geometry("iPhoto").size(), QSize(20, 10)) << "the top-left part of the new picture shows";
  EXPECT_EQ(Attribute("iPhoto", "width"), "20");
  // The last visible pixel. Had the picture been scaled down by five, this point would show the
  // area around 95,45, near the blue pixel at 99,49, and not the red corner.
  EXPECT_EQ(Picture("iPhoto").pixel(19, 9), kCornerRed);

  SetImageData(gif, "1");
  EXPECT_EQ(Attribute("iPhoto", "width"), "100");
  EXPECT_EQ(Attribute("iPhoto", "height"), "50");
  EXPECT_EQ(Geometry("iPhoto").size(), QSize(100, 50));
  EXPECT_GE(Geometry("lBelow").top(), 50);
}

TEST_F(ImageElementTest, RemoveImageDataDeletesTheBytesAndTheNextShowingUsesTheFileSpec) {
  Run(kImageApp, LocalRoot());
  SetImageData(MediaFixture("quadrants.gif"));
  ShowFrame("fPicture");
  ASSERT_EQ(PictureSize(), "100x50");

  Eval("iPhoto.RemoveImageData()");
  EXPECT_EQ(StoredBytes(), "<none>");
  // The file under the media root is not loaded in place of the removed bytes until the frame is
  // shown again.
  EXPECT_EQ(PictureSize(), "none");
  EXPECT_EQ(Picture("iPhoto").pixel(0, 0), qRgb(255, 255, 255));

  // Showing the frame that is already shown loads the picture anew, and the width goes from 100
  // back to the 20 of the file.
  ShowFrame("fPicture");
  EXPECT_EQ(PictureSize(), "20x10");
  EXPECT_EQ(Attribute("iPhoto", "width"), "20");
}

TEST_F(ImageElementTest, RemoveImageDataWithoutStoredBytesLeavesAnEmptyRecord) {
  Run(kImageApp);
  // With nothing stored, the first call adds an attribute of size zero, and the second call takes
  // that one away.
  Eval("iPhoto.RemoveImageData()");
  EXPECT_EQ(StoredBytes(), "") << "an empty record, which showing passes over";
  Eval("iPhoto.RemoveImageData()");
  EXPECT_EQ(StoredBytes(), "<none>");
}

TEST_F(ImageElementTest, BytesThatAreNoPictureLeaveAnEmptyWindow) {
  Run(kImageApp, LocalRoot());
  ShowFrame("fPicture");
  ASSERT_EQ(PictureSize(), "20x10");
  const std::string gif = MediaFixture("quadrants.gif");
  // Two kinds of bad data: bytes of no picture format at all, and a GIF that starts properly but
  // ends halfway.
  for (const std::string& bytes : {std::string("not a picture at all"), gif.substr(0, gif.size() / 2)}) {
    // A good picture is put in first, so that "none" afterwards shows that the old picture was
    // taken out. Without a resize it leaves the width at the 20 of photo.png, the value checked at
    // the end of the loop.
    SetImageData(gif);
    ASSERT_EQ(PictureSize(), "100x50");
    SetImageData(bytes, "1");
    EXPECT_EQ(PictureSize(), "none") << bytes.size() << " bytes";
    EXPECT_EQ(Picture("iPhoto").pixel(1, 1), qRgb(255, 255, 255));
    EXPECT_EQ(Attribute("iPhoto", "width"), "20") << "no picture, no new size";
  }
}

// No box for a picture that does not decode, but the log says which it was
// and why: a file under the media root, and bytes a script gave.
TEST_F(ImageElementTest, APictureThatDoesNotDecodeIsLoggedWithItsPlaceAndCause) {
  const std::string gif = MediaFixture("quadrants.gif");
  // Half a GIF under a PNG name: the log is expected to call it cut short, so the format is judged
  // by the bytes and not by the extension.
  WriteFile("media/photo.png", gif.substr(0, gif.size() / 2));
  Run(kImageApp, Directory() + "/media");
  ShowFrame("fPicture");
  ASSERT_EQ(PictureSize(), "none");
  SetImageData("not a picture at all");
  // The log lies in the store's directory and is read while the reader still runs, so both
  // messages must have reached the file by now.
  std::ifstream logFile(std::filesystem::path(GetCacheDirectory()) / "tovrel.log");
  std::stringstream log;
  log << logFile.rdbuf();
  const std::string file = Directory() + "/media/photo.png";
  // The text stops at the opening parenthesis so that the check does not depend on the details
  // that follow.
  EXPECT_NE(log.str().find("Media - picture not shown: " + file + ": cut short ("), std::string::npos) << log.str();
  EXPECT_NE(log.str().find("picture not shown: the picture data given to iPhoto: not a GIF, JPEG, PNG or BMP picture"),
            std::string::npos)
      << log.str();
}

TEST_F(ImageElementTest, AnHttpMediaRootIsFetchedWithItsOwnReplyRecord) {
  const std::string gif = MediaFixture("quadrants.gif");
  testing::LoopbackServer server([&](const std::string& request) {
    if (request.starts_with("GET /media/photo.png ")) {
      return "HTTP/1.0 200 OK\r\nContent-Type: image/gif\r\nContent-Length: " + std::to_string(gif.size()) +
             "\r\n\r\n" + gif;
    }
    // There is no Content-Length, so under HTTP/1.0 the end of the connection marks the end of
    // this body.
    return std::string("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nthe script's reply");
  });
  Run(kImageApp, server.Url("/media"));
  // The script's request goes first and the picture's second. If both used one reply record, the
  // GIF would replace the text that the script reads below.
  Eval("http.SetURL('" + server.Url("/text") + "'); http.SendRequest()");
  ShowFrame("fPicture");

  EXPECT_EQ(PictureSize(), "100x50");
  EXPECT_EQ(Picture("iPhoto").pixel(0, 0), kCornerRed);
  EXPECT_EQ(Eval("http.GetResponseData()"), "the script's reply");
  // "the script's reply" is 18 characters long.
  EXPECT_EQ(Eval("http.GetResponseSize()"), "18");
  std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  // The picture is asked for with the request line alone, without any header.
  EXPECT_EQ(requests[1], "GET /media/photo.png HTTP/1.0\n\n");
}

TEST_F(ImageElementTest, AnHttpsMediaRootIsFetchedOverTls) {
  // Network settings are shared by the process, so a copy is kept and put back at the end.
  const platform::NetworkSettings saved = platform::GetNetworkSettings();
  // The test server's certificate is checked against this authority, so it has to be set before
  // the frame is shown and the fetch begins.
  platform::MutableNetworkSettings().caFile = testing::CertificateFile("ca.pem");
  testing::TlsServer server;
  server.Answer("/media/photo.png", MediaFixture("quadrants.gif"), 200, "image/gif");
  Run(kImageApp, server.Url("/media"));
  ShowFrame("fPicture");
  EXPECT_EQ(PictureSize(), "100x50");
  EXPECT_EQ(Picture("iPhoto").pixel(0, 0), kCornerRed);
  const auto seen = server.Seen();
  // One showing makes one request.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method + " " + seen[0].target, "GET /media/photo.png");
  platform::MutableNetworkSettings() = saved;
}

TEST_F(ImageElementTest, AJoinedPathOf256CharactersIsNotFetched) {
  testing::LoopbackServer server("HTTP/1.0 404 Not Found\r\n\r\n");
  std::string root = server.Url("/");
  // Pads the root so that it and the ten characters of /photo.png make 255 together, the longest
  // path accepted; one more d gives 256.
  root += std::string(255 - root.size() - std::string("/photo.png").size(), 'd');
  EXPECT_EQ(JoinMediaPath(root, "photo.png")->size(), 255u);
  EXPECT_FALSE(JoinMediaPath(root + "d", "photo.png"));

  Run(kImageApp, root + "d");
  ShowFrame("fPicture");
  EXPECT_EQ(PictureSize(), "none");
  // The server would answer 404, which also leaves no picture, so the empty request list is what
  // proves that nothing was fetched.
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_TRUE(Boxes().empty());
}

// A fileSpec names a picture below the media root and nothing else: not a
// store file or a key beside it, not through a link placed in the root.
TEST_F(ImageElementTest, AFileSpecStaysBelowTheMediaRoot) {
  const std::string root = LocalRoot();
  // A real picture beside the media folder, so a missing picture at the end cannot be blamed on
  // bytes that do not decode.
  const std::string outside = WriteFile("secret.png", FilePicture());
  WriteFile("media/sub/inner.png", FilePicture());
  std::filesystem::create_symlink(outside, root + "/link.png");
  std::filesystem::create_symlink(root + "/photo.png", root + "/alias.png");
  // Paths on disk come back with links resolved, and the scratch directory may itself lie behind a
  // link, so the expected paths are built from the resolved root.
  const std::string real = std::filesystem::canonical(root).string();
  // A path on disk is resolved and must exist, which is why alias.png comes back as photo.png and
  // none.png gives no path. A URL is joined as text, so its parts are checked in encoded form too:
  // %2e is a dot, and .%2E means the same as two dots. A step up is refused even when the name
  // would end inside the root, as in sub/../photo.png.
  const struct {
    const char* what;
    std::string root;
    std::string fileSpec;
    std::optional<std::string> path;
  } cases[] = {
      {"a file of the root", root, "photo.png", real + "/photo.png"},
      {"a file of a subfolder", root, "sub/inner.png", real + "/sub/inner.png"},
      {"a link to a file of the root", root, "alias.png", real + "/photo.png"},
      {"up and out", root, "../secret.png", std::nullopt},
      {"up and back in", root, "sub/../photo.png", std::nullopt},
      {"an absolute path", root, outside, std::nullopt},
      {"a link out of the root", root, "link.png", std::nullopt},
      {"a backslash", root, "sub\\inner.png", std::nullopt},
      {"an empty part", root, "sub//inner.png", std::nullopt},
      {"no name", root, "", std::nullopt},
      {"a missing file", root, "none.png", std::nullopt},
      {"a URL root", "http://127.0.0.1/media", "a/b.png", "http://127.0.0.1/media/a/b.png"},
      {"up a URL", "http://127.0.0.1/media", "../admin.png", std::nullopt},
      {"up a URL, encoded", "http://127.0.0.1/media", "%2e%2e/admin.png", std::nullopt},
      {"up a URL, half encoded", "http://127.0.0.1/media", "a/.%2E/admin.png", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(JoinMediaPath(c.root, c.fileSpec), c.path);
  }

  // The same refusal seen through the element: the nine characters of photo.png in the application
  // text are replaced by the name of the link that leads outside.
  Run(std::string(kImageApp).replace(std::string(kImageApp).find("photo.png"), 9, "link.png"), root);
  ShowFrame("fPicture");
  EXPECT_EQ(PictureSize(), "none");
}

TEST_F(ImageElementTest, StoredBytesTravelWithTheDocumentThroughTheStore) {
  Run(kImageApp);
  const std::string gif = MediaFixture("quadrants.gif");
  SetImageData(gif);
  std::string file;
  ASSERT_EQ(SaveDocumentToBytes(FindDocument(kAppName), file), 0);
  DomNode* loaded = nullptr;
  ASSERT_EQ(LoadDocumentFromBytes(file, &loaded), 0);
  // The lookup goes to the loaded copy, not to the running document, which still holds the bytes
  // and would make the check pass without a round trip.
  const DomNode* stored = FindAttribute(FindElementByName(loaded, "iPhoto"), kImageDataAttribute);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->valueType, ValueType::kBinary);
  EXPECT_EQ(std::string(stored->value(), stored->valueSize), gif);
  // The loaded copy is separate from the running application's document, so the test removes it
  // itself.
  RemoveDocument(loaded);
}

// The call is script source in a raw C++ string, so an escape such as \xFF is read by the script
// engine and not by the compiler.
struct EncodeCase {
  const char* what;
  const char* call;
  const char* text;
};

// Three bytes become four characters, each holding six bits plus 32, so zero bits give a space.
// 0xFF splits into 63 and 48, giving _ and P, and a single byte is written as three characters.
// The text 123 is 0x31 0x32 0x33, which splits into 12, 19, 8 and 51, giving ,3(S. A count is cut
// to a whole number, so 1.9 takes one byte.
constexpr EncodeCase kEncodeCases[] = {
    {"three zero bytes are four spaces", R"(iPhoto.EncodeImageData("\x00\x00\x00", 3))", "    "},
    {"one byte 0xFF", R"(iPhoto.EncodeImageData("\xFF", 1))", "_P "},
    {"the count cuts the data", R"(iPhoto.EncodeImageData("\xFF\xFF\xFF\xFF", 1.9))", "_P "},
    {"a count past the data reads no further", R"(iPhoto.EncodeImageData("\xFF", 40))", "_P "},
    {"a negative count takes nothing", R"(iPhoto.EncodeImageData("abc", -3))", ""},
    {"a number is taken as its text", R"(iPhoto.EncodeImageData(123, 3))", ",3(S"},
    {"a Buffer gives its bytes", R"(iPhoto.EncodeImageData(iPhoto.DecodeImageData("_P ", 3), 1))", "_P "},
};

TEST_F(ImageElementTest, EncodeImageDataFromScript) {
  Run(kImageApp);
  for (const EncodeCase& c : kEncodeCases) EXPECT_EQ(Eval(c.call), c.text) << c.what;
}

TEST_F(ImageElementTest, DecodedTextShowsTheSamePicture) {
  Run(kImageApp);
  const std::string gif = MediaFixture("quadrants.gif");
  // The variables stay in the application between Eval calls, so the later calls can use text and
  // bytes.
  Eval("var text = iPhoto.EncodeImageData(" + ScriptBytes(gif) + ", " + std::to_string(gif.size()) + ");");
  Eval("var bytes = iPhoto.DecodeImageData(text, text.length);");
  // The last single byte is encoded as three characters, and their 18 bits decode to two whole
  // bytes, the second one filler.
  EXPECT_EQ(Eval("bytes.length"), std::to_string(gif.size() + 1)) << "3k + 1 bytes come back with one more";
  // Passing the original size cuts the extra byte off, so the stored bytes equal the GIF again.
  Eval("iPhoto.SetImageData(bytes, " + std::to_string(gif.size()) + ")");
  EXPECT_EQ(StoredBytes(), gif);
  ShowFrame("fPicture");
  EXPECT_EQ(PictureSize(), "100x50");
}

}  // namespace
}  // namespace tovrel
