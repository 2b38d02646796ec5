// Whole-process start-up: from launch until the first shown frame of the
// start application (the first line a headless run prints for its "dump"
// action, which runs once the frame is shown), warm from its store file and
// cold without one, beside a minimal Qt program that prints a line once it has
// painted a window with ten child widgets. All runs use the offscreen platform.
// Counters: peak resident memory of the whole run (MiB).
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

// Runs the program with its arguments; the time is taken at the first byte it
// writes to its standard output, the memory once it has ended.
Outcome RunProcess(const std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  int shown[2];
  if (pipe(shown) != 0) return {};
  auto start = std::chrono::steady_clock::now();
  pid_t child = fork();
  if (child == 0) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    dup2(shown[1], STDOUT_FILENO);
    close(shown[0]);
    close(shown[1]);
    if (!std::freopen("/dev/null", "w", stderr)) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(shown[1]);
  Outcome outcome;
  char first = 0;
  if (read(shown[0], &first, 1) == 1) {
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  char rest[4096];
  while (read(shown[0], rest, sizeof rest) > 0) {
  }
  close(shown[0]);
  int status = 0;
  rusage usage{};
  if (child > 0 && wait4(child, &status, 0, &usage) == child) {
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

// The actions file of a run that reports the shown frame and ends.
fs::path QuitActions(const fs::path& dir) {
  fs::path path = dir / "shown.txt";
  if (FILE* file = std::fopen(path.c_str(), "w")) {
    std::fputs("dump\nquit\n", file);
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
