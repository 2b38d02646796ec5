/*
 * Stops the program when a part is missing or bound twice, naming it on stderr first because
 * abort() never returns.
 */
#include "platform/reader_part.h"

#include <cstdio>
#include <cstdlib>

namespace tovrel::platform {

void NoReaderPart(const char* part) {
  std::fprintf(stderr, "tovrel: the %s state was used while no Reader holds it\n", part);
  std::abort();
}

void ReaderPartTwice(const char* part) {
  std::fprintf(stderr, "tovrel: a second %s state was made while a Reader holds one\n", part);
  std::abort();
}

}  // namespace tovrel::platform
