// tovrel-lint: the checks against every host object of the reader. The
// checks themselves sit below the shell (the reader's --watch runs them); the
// program puts them together with the reader's catalog.
#include <cstdio>
#include <string>
#include <vector>

#include "shell/host_catalog.h"
#include "shell/reader.h"
#include "tools/lint/lint.h"

int main(int argc, char** argv) {
  tovrel::Reader reader;
  std::vector<std::string> arguments(argv + 1, argv + argc);
  std::string out;
  std::string err;
  int status = tovrel::lint::RunLint(tovrel::HostCatalog(), arguments, out, err);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fwrite(err.data(), 1, err.size(), stderr);
  return status;
}
