/*
 * Starts the pack command by handing RunPack to RunCommandMain.
 */
#include "tools/command_main.h"
#include "tools/pack/pack.h"

int main(int argc, char** argv) { return tovrel::RunCommandMain(argc, argv, tovrel::pack::RunPack); }
