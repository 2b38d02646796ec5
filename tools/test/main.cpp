/*
 * Turns the command line into options and runs the tests; a bad command line ends with status 2, a
 * request for help with 0.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "tools/test/test_runner.h"

int main(int argc, char** argv) {
  using namespace tovrel::testrun;
  Options options;
  const std::string error = ParseOptions(std::vector<std::string>(argv + 1, argv + argc), &options);
  if (!error.empty()) {
    std::fprintf(stderr, "tovrel-test: %s\n%s", error.c_str(), UsageText().c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(UsageText().c_str(), stdout);
    return 0;
  }
  return RunTests(options, stdout, stderr);
}
