/*
 * Supplies image elements with their picture and keeps the element's size in step with it.
 * CreateImage takes the stored bytes or, without any, loads the file that JoinMediaPath allows
 * through LoadImageSource, then hands them to a platform window. SetPictureBytes replaces the
 * stored bytes later and updates a window that already exists. Both compare the decoded size with
 * the one in use and start another layout only when they differ. Loading borrows the process-wide
 * reply records, which a scope object restores.
 */
#include "media/image_element.h"

#include <algorithm>
#include <filesystem>
#include <string>

#include "documents/dom_tree.h"
#include "forms/component_factory.h"
#include "forms/component_table.h"
#include "forms/frame.h"
#include "media/media_host.h"
#include "media/picture_loader.h"
#include "net/http_client.h"
#include "net/secure_transport.h"
#include "net/socket_transport.h"

namespace tovrel {
namespace {

// Swaps the process's reply records for empty ones while a picture is
// fetched, and puts them back afterwards.
class PictureReplyScope {
 public:
  // The flag is copied before the swaps and restored separately because it is not part of either
  // record. The scope must outlive each use of the fetched response, since its destructor puts the
  // earlier records back.
  PictureReplyScope() : secureCurrent_(GetHttpClientState().secureCurrent) {
    SwapPlainReply(plain_);
    SwapSecureReply(secure_);
  }
  ~PictureReplyScope() {
    SwapPlainReply(plain_);
    SwapSecureReply(secure_);
    GetHttpClientState().secureCurrent = secureCurrent_;
  }
  PictureReplyScope(const PictureReplyScope&) = delete;
  PictureReplyScope& operator=(const PictureReplyScope&) = delete;

 private:
  PlainReply plain_;
  SecureReply secure_;
  bool secureCurrent_;
};

std::string NameOf(const DomNode* node) {
  std::string name;
  if (GetAttribute(node, "name", name, kNameCapacity) != kOk || name.empty()) name = "an image";
  return name;
}

// The stored bytes, else those of `fileSpec` under the media root; empty
// when there are none. *source says where they came from, for the log.
std::vector<char> PictureBytesOf(const DomNode* node, std::string* source) {
  // An empty stored attribute counts as no picture, so fileSpec is tried next. The source is set
  // even when loading fails, but callers log it only when there are bytes.
  std::vector<char> bytes;
  if (const DomNode* stored = FindAttribute(node, kImageDataAttribute);
      stored != nullptr && CopyNodeValue(stored, &bytes) == kOk && !bytes.empty()) {
    *source = "the picture data stored in " + NameOf(node);
    return bytes;
  }
  bytes.clear();
  const DomNode* fileSpec = FindAttribute(node, "fileSpec");
  if (fileSpec == nullptr) return bytes;
  std::string root;
  if (GetMediaHost().MediaRoot(root, kMediaRootCapacity) != 0) return bytes;
  std::optional<std::string> path = JoinMediaPath(root, fileSpec->textView());
  if (path && LoadImageSource(*path, &bytes) != 0) bytes.clear();
  if (path) *source = *path;
  return bytes;
}

// True for a relative name whose parts are all plain: a server decodes %2e
// to "." before it resolves the path, so that spelling counts too.
bool StaysBelow(std::string_view fileSpec) {
  if (fileSpec.empty() || fileSpec.front() == '/' || fileSpec.find('\\') != std::string_view::npos) return false;
  size_t start = 0;
  // Running up to and including the size makes a trailing slash produce an empty last part, which
  // is refused.
  while (start <= fileSpec.size()) {
    size_t end = fileSpec.find('/', start);
    if (end == std::string_view::npos) end = fileSpec.size();
    std::string part;
    for (size_t i = start; i < end; ++i) {
      // The test looks no further than the end of the part. "%2e%2E" becomes ".." and is refused,
      // while "a%2epng" becomes "a.png" and passes; the decoded text serves only this check, and
      // the path keeps its original spelling.
      if (fileSpec[i] == '%' && i + 2 < end && fileSpec[i + 1] == '2' &&
          (fileSpec[i + 2] == 'e' || fileSpec[i + 2] == 'E')) {
        part += '.';
        i += 2;
      } else {
        part += fileSpec[i];
      }
    }
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

// A picture that does not decode shows an empty window and no box; the log
// says which picture it was and why, so that its author can mend it.
void LogUndecodedPicture(const std::string& source, const char* bytes, size_t n) {
  GetMediaHost().LogPictureNotShown(source, platform::Windows().PictureFailureCause(bytes, n));
}

bool SameSize(const PictureSize& size, int width, int height) { return size.width == width && size.height == height; }

void WriteSize(DomNode* node, const PictureSize& size) {
  SetAttribute(node, "width", std::to_string(size.width).c_str());
  SetAttribute(node, "height", std::to_string(size.height).c_str());
}

}  // namespace

void RegisterImageKind() { SetKindRoutines(ElementKind::kImage, {nullptr, CreateImage, PlaceImage}); }

// The checks on the text come first and hold for both kinds of root. A remote root then gives the
// joined text, while a local one must also resolve on disk, so a file that does not exist gives
// nullopt.
std::optional<std::string> JoinMediaPath(std::string_view root, std::string_view fileSpec) {
  root = root.substr(0, root.find('\0'));
  fileSpec = fileSpec.substr(0, fileSpec.find('\0'));
  // With a root of 200 characters, a fileSpec of 54 makes 255 and passes; 55 makes 256 and is
  // refused.
  if (root.size() + 1 + fileSpec.size() >= kMediaPathCapacity || !StaysBelow(fileSpec)) return std::nullopt;
  std::string path(root);
  path += '/';
  path += fileSpec;
  if (IsRemoteUrl(root)) return path;
  std::error_code error;
  const std::filesystem::path realRoot = std::filesystem::canonical(std::string(root), error);
  if (error) return std::nullopt;
  const std::filesystem::path real = std::filesystem::canonical(path, error);
  if (error) return std::nullopt;
  // The comparison goes by path components, not characters: under "/media/pics", the real path
  // "/media/pics2/a.png" differs at "pics2" and is refused, though its text begins with the
  // root's. The root itself is refused as well.
  auto [end, rest] = std::mismatch(realRoot.begin(), realRoot.end(), real.begin(), real.end());
  if (end != realRoot.end() || real == realRoot) return std::nullopt;
  return real.string();
}

int LoadImageSource(std::string_view path, std::vector<char>* bytes) {
  bytes->clear();
  PictureReplyScope own;
  int result = IsRemoteUrl(path) ? FetchUrl(FetchKind::kDocument, path, {}) : ReadLocalFile(path, ImageForce::kByName);
  if (result != 0) return result;
  HttpResponse response = GetCurrentResponse();
  const char* body = response.bytes != nullptr ? response.bytes : response.text;
  // The body is copied while the scope is still alive, because the response points at a reply
  // record that is swapped away on return. A reply without a body leaves the vector empty and
  // still counts as success.
  if (body != nullptr) bytes->assign(body, body + response.size);
  return 0;
}

// The control's window entry is set on every path, to null on failure, so it holds no window from
// an earlier creation. A picture that does not decode is only logged; the element still gets its
// window.
int CreateImage(platform::WindowHandle parent, int controlId, DomNode* node, const ComponentBounds& bounds) {
  if (parent == nullptr) {
    SetComponentWindow(controlId, nullptr);
    return kFailed;
  }
  bool visible = VisibilityStyle(node) & platform::kStyleVisible;
  std::string source;
  std::vector<char> bytes = PictureBytesOf(node, &source);
  std::optional<PictureSize> loaded;
  platform::Rect rect = ToRect(bounds);
  platform::WindowHandle window =
      CreateImageWindow(parent, controlId, rect, visible, bytes.data(), bytes.size(), &loaded);
  if (window != nullptr && !bytes.empty() && !loaded) LogUndecodedPicture(source, bytes.data(), bytes.size());
  // If no window came about with the picture, a second try without bytes gives the element an
  // empty one.
  if (window == nullptr) window = CreateImageWindow(parent, controlId, rect, visible, nullptr, 0, &loaded);
  SetComponentWindow(controlId, window);
  if (window == nullptr) return kFailed;
  // Comparing with bounds is what lets the layout settle: a 64 by 48 picture in bounds of 100 by
  // 100 writes its size and asks for another pass, and once bounds are 64 by 48 nothing more is
  // requested.
  if (loaded && !SameSize(*loaded, bounds.width, bounds.height)) {
    WriteSize(node, *loaded);
    RequestRelayout();
  }
  return kOk;
}

int PlaceImage(platform::WindowHandle, platform::WindowHandle window, DomNode*, const ComponentBounds& bounds) {
  PlaceImageWindow(window, ToRect(bounds));
  return kOk;
}

// The document is changed first and the window second, so bytes given while no window exists are
// still found by PictureBytesOf when one is created.
void SetPictureBytes(DomNode* node, const char* bytes, size_t n, Resize resize) {
  if (node == nullptr) return;
  const bool given = bytes != nullptr && n > 0;
  if (DomNode* stored = FindAttribute(node, kImageDataAttribute); stored == nullptr) {
    // The first call always leaves the attribute there, empty when no bytes came.
    SetBinaryAttribute(node, kImageDataAttribute, given ? bytes : "", given ? static_cast<uint32_t>(n) : 0);
  } else if (given) {
    SetNodeValue(stored, bytes, static_cast<uint32_t>(n));
  } else {
    DeleteNode(stored);
  }

  platform::WindowHandle window = FindComponentWindow(node);
  if (window == nullptr) return;  // shown when the frame is shown next
  std::optional<PictureSize> loaded;
  SetImageWindowData(window, given ? bytes : nullptr, given ? n : 0, &loaded);
  if (given && !loaded) LogUndecodedPicture("the picture data given to " + NameOf(node), bytes, n);
  if (resize == Resize::kNo || !loaded) return;
  // No bounds are passed in here, so the attributes stand for the current size; equal values spare
  // the frame a layout.
  if (SameSize(*loaded, GetIntAttribute(node, "width"), GetIntAttribute(node, "height"))) return;
  WriteSize(node, *loaded);
  RelayoutFrame(nullptr, nullptr);
}

}  // namespace tovrel
