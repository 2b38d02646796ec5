// tovrel-reference: prints docs/reference.md from the reader's own tables.
#include <cstdio>
#include <cstring>
#include <string>

#include "shell/reader.h"
#include "tools/reference/reference.h"

// With --dtd: docs/tovrelapp.dtd.
int main(int argc, char** argv) {
  tovrel::Reader reader;
  const bool dtd = argc > 1 && std::strcmp(argv[1], "--dtd") == 0;
  const std::string text = dtd ? tovrel::GenerateDtd() : tovrel::GenerateReference();
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}
