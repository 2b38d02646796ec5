/*
 * Hands the command line and RunDump to RunCommandMain, whose result is the exit code.
 */
#include "tools/command_main.h"
#include "tools/dump/dump_command.h"

int main(int argc, char** argv) { return tovrel::RunCommandMain(argc, argv, tovrel::dump::RunDump); }
