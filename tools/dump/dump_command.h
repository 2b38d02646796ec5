// tovrel-dump: prints the tree of an application document or a store file.
#pragma once

#include <string>
#include <vector>

namespace tovrel::dump {

// Runs the tool on its arguments (without the program name). The tree goes
// to out, boxes and complaints to err. Returns the exit status: 0 when the
// read succeeded, 1 when it did not, 2 for a bad command line.
int RunDump(const std::vector<std::string>& arguments, std::string& out, std::string& err);

}  // namespace tovrel::dump
