#include "media/media_host.h"

namespace tovrel {
namespace {

MediaHost quietHost;
MediaHost* installedHost = &quietHost;

}  // namespace

void SetMediaHost(MediaHost* host) { installedHost = host != nullptr ? host : &quietHost; }

MediaHost& GetMediaHost() { return *installedHost; }

}  // namespace tovrel
