// The `image` script object: SetImageData 2-3, RemoveImageData 0-0,
// EncodeImageData 2-2, DecodeImageData 2-2, SetVisible 1-1.
#pragma once

#include "script/host_registry.h"

namespace tovrel {

const HostTable& ImageClassTable();

}  // namespace tovrel
