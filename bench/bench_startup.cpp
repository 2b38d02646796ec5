// Whole-process start-up: the reader from launch until it has shown the start
// application and ended again (a headless run whose only action is "quit"),
// warm from its store file and cold without one, beside a minimal Qt program
// that shows a window with ten child widgets and ends. All runs use the
// offscreen platform. Counters: peak resident memory (MiB).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Outcome {
  double seconds = 0;
  double peakMiB = 0;
  int status = -1;
};

// Runs the program with its arguments, silenced, and waits for it.
Outcome RunProcess(const std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  auto start = std::chrono::steady_clock::now();
  pid_t child = fork();
  if (child == 0) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  Outcome outcome;
  int status = 0;
  rusage usage{};
  if (child > 0 && wait4(child, &status, 0, &usage) == child) {
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    outcome.peakMiB = usage.ru_maxrss / 1024.0;  // kilobytes on Linux
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return outcome;
}

fs::path Scratch(const std::string& name) {
  fs::path path = fs::temp_directory_path() / ("tovrel-bench-" + std::to_string(getpid()) + "-" + name);
  fs::create_directories(path);
  return path;
}

// The actions file of a run that ends as soon as the start application shows.
fs::path QuitActions(const fs::path& dir) {
  fs::path path = dir / "quit.txt";
  if (FILE* file = std::fopen(path.c_str(), "w")) {
    std::fputs("quit\n", file);
    std::fclose(file);
  }
  return path;
}

std::vector<std::string> ReaderRun(const fs::path& dir) {
  return {TOVREL_READER_PATH, "--headless", "--cache-dir", (dir / "cache").string(), "--actions",
          QuitActions(dir).string()};
}

void Report(benchmark::State& state, const Outcome& outcome, double* peak) {
  if (outcome.status != 0) state.SkipWithError("the program failed");
  state.SetIterationTime(outcome.seconds);
  if (outcome.peakMiB > *peak) *peak = outcome.peakMiB;
}

void BM_StartFloorQt(benchmark::State& state) {
  fs::path dir = Scratch("floor");
  double peak = 0;
  for (auto _ : state) Report(state, RunProcess({TOVREL_FLOOR_PATH}), &peak);
  state.counters["peak_MiB"] = peak;
  fs::remove_all(dir);
}

void BM_StartReaderWarm(benchmark::State& state) {
  fs::path dir = Scratch("warm");
  // One run first leaves the start application's store file behind.
  RunProcess(ReaderRun(dir));
  double peak = 0;
  for (auto _ : state) Report(state, RunProcess(ReaderRun(dir)), &peak);
  state.counters["peak_MiB"] = peak;
  fs::remove_all(dir);
}

void BM_StartReaderCold(benchmark::State& state) {
  fs::path dir = Scratch("cold");
  double peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(dir / "cache");
    state.ResumeTiming();
    Report(state, RunProcess(ReaderRun(dir)), &peak);
  }
  state.counters["peak_MiB"] = peak;
  fs::remove_all(dir);
}

BENCHMARK(BM_StartFloorQt)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_StartReaderWarm)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_StartReaderCold)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
