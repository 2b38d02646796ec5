// What the media code needs from the layers above it. The runtime hands an
// implementation in at start, so nothing in media/ includes the runtime: the
// output file asks it for the running application, pictures for their media
// root and for the log.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tovrel {

class MediaHost {
 public:
  virtual ~MediaHost() = default;
  // The application on screen ("" when none): the owner of the output file.
  virtual std::string CurrentAppName() { return {}; }
  // The running application's media root (its "MediaRootDir"), cut to
  // capacity - 1 characters; non-zero when there is none.
  virtual int MediaRoot(std::string& /*root*/, size_t /*capacity*/) { return 1; }
  // Notes in the operator's log that the picture from source (a URL, a path
  // or the element's stored data) was not shown, and why (may be empty).
  virtual void LogPictureNotShown(std::string_view /*source*/, std::string_view /*cause*/) {}
};

// Installs the host; null restores the one that does nothing.
void SetMediaHost(MediaHost* host);

// The installed host (never null).
MediaHost& GetMediaHost();

}  // namespace tovrel
