// The main of a tool whose command takes the command line's words and
// leaves what it prints in two texts: it runs inside a Reader, and its
// output and errors go to stdout and stderr once it is done.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "shell/reader.h"

namespace tovrel {

// command(arguments, out, err) gives the exit status, which is returned.
template <typename Command>
int RunCommandMain(int argc, char** argv, Command command) {
  Reader reader;
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  std::string out;
  std::string err;
  const int status = command(arguments, out, err);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fwrite(err.data(), 1, err.size(), stderr);
  return status;
}

}  // namespace tovrel
