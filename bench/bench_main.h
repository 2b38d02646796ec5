// The benchmark programs' main: the benchmarks run inside one Reader, as
// the program does, made before the first and let go after the last.
#pragma once

#include <benchmark/benchmark.h>

#include "shell/reader.h"

#define TOVREL_BENCHMARK_MAIN()                                         \
  int main(int argc, char** argv) {                                     \
    tovrel::Reader reader;                                              \
    ::benchmark::Initialize(&argc, argv);                               \
    if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1; \
    ::benchmark::RunSpecifiedBenchmarks();                              \
    ::benchmark::Shutdown();                                            \
    return 0;                                                           \
  }
