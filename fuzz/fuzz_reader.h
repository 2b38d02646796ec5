// The reader's state a fuzz target's code runs in, made before the first
// input and kept for the whole run (a fuzzing process ends by exiting).
#pragma once

#include <tuple>

#include "platform/reader_part.h"
#include "shell/reader.h"

namespace tovrel::fuzzing {

// A whole Reader, for targets that link the runtime.
inline void KeepReader() {
  static Reader* reader = new Reader;
  (void)reader;
}

// Only the parts a target built from a few sources uses.
template <class... Parts>
void KeepReaderParts() {
  static auto* parts = new std::tuple<platform::OwnedReaderPart<Parts>...>;
  (void)parts;
}

}  // namespace tovrel::fuzzing
