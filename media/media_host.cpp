/*
 * Keeps the installed host in MediaState, with quietHost replacing null so GetMediaHost can
 * dereference unchecked.
 */
#include "media/media_host.h"

#include "media/media_state.h"

namespace tovrel {

void SetMediaHost(MediaHost* host) {
  MediaState& media = MediaPart();
  media.host = host != nullptr ? host : &media.quietHost;
}

MediaHost& GetMediaHost() { return *MediaPart().host; }

}  // namespace tovrel
