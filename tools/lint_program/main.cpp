// tovrel-lint: the checks against every host object of the reader. The
// checks themselves sit below the shell (the reader's --watch runs them); the
// program puts them together with the reader's catalog.
#include "shell/host_catalog.h"
#include "tools/command_main.h"
#include "tools/lint/lint.h"

int main(int argc, char** argv) {
  return tovrel::RunCommandMain(argc, argv, [](const std::vector<std::string>& arguments, std::string& out,
                                               std::string& err) {
    return tovrel::lint::RunLint(tovrel::HostCatalog(), arguments, out, err);
  });
}
