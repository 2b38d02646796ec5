#include "platform/qt/font_warm_up.h"

#include <fontconfig/fontconfig.h>
#include <malloc.h>

namespace tovrel::platform {

// FcInit loads the default configuration once per process; later calls, the
// toolkit's among them, find it there.
FontConfigWarmUp::FontConfigWarmUp() : reader_([] { FcInit(); }) {}

FontConfigWarmUp::~FontConfigWarmUp() { Wait(); }

void FontConfigWarmUp::Wait() {
  if (!reader_.joinable()) return;
  reader_.join();
  malloc_trim(0);
}

}  // namespace tovrel::platform
