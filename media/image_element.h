// The image element: a picture in a frame, from the bytes a script stored
// in the element ("imagedata!") or from the file its `fileSpec` names under
// the application's media root (a local directory or an http:// location).
//
// The element's `width` and `height` are the size the layout uses; once a
// picture is loaded they become its natural size and the frame is laid out
// again.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "documents/forward.h"
#include "forms/layout_records.h"
#include "platform/window_system.h"

namespace tovrel {

// The hidden attribute holding a script's picture bytes; stored with the document.
inline constexpr std::string_view kImageDataAttribute = "imagedata!";
// The configuration key of the media root, read through a buffer of this size.
inline constexpr std::string_view kMediaRootKey = "MediaRootDir";
constexpr size_t kMediaRootCapacity = 256;
// Joined media paths must be shorter than this.
constexpr size_t kMediaPathCapacity = 256;

// The image routines of the component factory (its size rule is the factory's).
void RegisterImageKind();

// Creates the element's TVRImage window with its picture; when the picture's
// natural size differs from bounds, writes it to `width` and `height` and
// asks the frame for a second layout pass.
int CreateImage(platform::WindowHandle parent, int controlId, DomNode* node, const ComponentBounds& bounds);
// Moves the window with repaint.
int PlaceImage(platform::WindowHandle parent, platform::WindowHandle window, DomNode* node,
               const ComponentBounds& bounds);

enum class Resize { kNo, kYes };

// Stores n bytes as the element's "imagedata!" (none or n = 0 removes stored
// bytes) and shows them when the element has a window; with kYes a changed
// natural size is written back and the shown frame laid out again.
void SetPictureBytes(DomNode* node, const char* bytes, size_t n, Resize resize);

// root + "/" + fileSpec; nullopt when the result would have kMediaPathCapacity
// characters or more, or when it would lead out of the media root: a fileSpec
// that is absolute or has an empty, "." or ".." part (also written with
// %2e), or a backslash; under a local root, one whose real path (links
// followed) is not below the root's. For a local root the real path is given.
std::optional<std::string> JoinMediaPath(std::string_view root, std::string_view fileSpec);

// The bytes of a picture: an "http://" or "https://" path through the
// network, anything else as a local file. The fetch uses a reply record of its
// own, so the reply a script has yet to read stays current. 0 on success.
int LoadImageSource(std::string_view path, std::vector<char>* bytes);

}  // namespace tovrel
