#include <cstdio>
#include <string>
#include <vector>

#include "shell/reader.h"
#include "tools/pack/pack.h"

int main(int argc, char** argv) {
  tovrel::Reader reader;
  std::vector<std::string> arguments(argv + 1, argv + argc);
  std::string out;
  std::string err;
  int status = tovrel::pack::RunPack(arguments, out, err);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fwrite(err.data(), 1, err.size(), stderr);
  return status;
}
