#!/usr/bin/env bash
# Developer entry point.
#   ./dev.sh run [ARGS...]   build and start the reader
#   ./dev.sh test            build with ASan/UBSan and run every test, then the
#                            same for the core alone, built without Qt (test-core),
#                            then every fuzz target for a few seconds (fuzz-smoke)
#   ./dev.sh test-core       only the core without Qt: its libraries and tests
#   ./dev.sh tidy [FILES...] clang-tidy's checks (.clang-tidy) on the sources or FILES
#   ./dev.sh bench           build optimised and run the benchmarks
#   ./dev.sh fuzz [SECONDS]  build the fuzz targets with clang and run each
#   ./dev.sh fuzz-smoke      the same for 3 seconds each, into a scratch corpus
#   ./dev.sh package         build optimised and make the Debian package
#   ./dev.sh startup-order   list again the functions a start runs (shell/startup_order.txt)
# TOVREL_JOBS caps the build and test parallelism (default: every core).
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh

jobs=${TOVREL_JOBS:-$(nproc)}
cmd=${1:-run}
shift || true

sanitizer_options() {
  export QT_QPA_PLATFORM=offscreen
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
}

# The core libraries and their tests with Qt out of reach: a find_package of
# Qt anywhere in that build fails the configure.
test_core() {
  cmake -S . -B build/core -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTOVREL_SANITIZE=ON -DTOVREL_WERROR=ON \
    -DTOVREL_GUI=OFF -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON --no-warn-unused-cli >/dev/null
  cmake --build build/core -j "$jobs"
  sanitizer_options
  ctest --test-dir build/core --output-on-failure -j "$jobs"
}

build_fuzzers() {
  CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTOVREL_TESTS=OFF -DTOVREL_FUZZ=ON >/dev/null
  cmake --build build/fuzz -j "$jobs"
}

# Runs every fuzz target for SECONDS on its seeds, growing the corpus under
# CORPUS; with QUIET set, a target's output is shown only when it fails.
run_fuzzers() {
  local seconds=$1 corpus=$2 quiet=${3:-}
  for f in build/fuzz/fuzz/fuzz_*; do
    [ -x "$f" ] || continue
    name=$(basename "$f")
    mkdir -p "$corpus/$name"
    seeds=()
    [ -d "fuzz/seeds/${name#fuzz_}" ] && seeds=("fuzz/seeds/${name#fuzz_}")
    if [ -z "$quiet" ]; then
      "$f" -max_total_time="$seconds" "$corpus/$name" "${seeds[@]}"
    elif ! "$f" -max_total_time="$seconds" "$corpus/$name" "${seeds[@]}" > "$corpus/$name.log" 2>&1; then
      tail -60 "$corpus/$name.log"
      echo "fuzz-smoke: $name failed" >&2
      return 1
    else
      echo "fuzz-smoke: $name $(grep -o 'Done [0-9]* runs' "$corpus/$name.log")"
    fi
  done
}

# A short run of every target: it catches a target that no longer builds or
# that fails on its seeds, and leaves the kept corpus alone.
fuzz_smoke() {
  build_fuzzers
  local corpus status=0
  corpus=$(mktemp -d)
  run_fuzzers 3 "$corpus" quiet || status=1
  rm -rf "$corpus"
  return $status
}

case "$cmd" in
  run)
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVREL_TESTS=OFF >/dev/null
    cmake --build build/release -j "$jobs"
    exec build/release/shell/tovrel "$@"
    ;;
  test)
    # The benchmarks are built too (not run), so that a change that breaks one shows here.
    cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTOVREL_SANITIZE=ON -DTOVREL_WERROR=ON \
      -DTOVREL_BENCH=ON >/dev/null
    cmake --build build/asan -j "$jobs"
    sanitizer_options
    ctest --test-dir build/asan --output-on-failure -j "$jobs"
    test_core
    fuzz_smoke
    ;;
  test-core)
    test_core
    ;;
  tidy)
    # The compile commands of the ASan tree, which builds every source.
    cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTOVREL_SANITIZE=ON -DTOVREL_WERROR=ON >/dev/null
    cmake --build build/asan -j "$jobs" --target tovrel_duktape
    if [ $# -eq 0 ]; then
      run-clang-tidy -p build/asan -j "$jobs" -quiet \
        "$PWD/(documents|script|runtime|forms|table|widgets|net|devices|media|platform|shell|tools|resources)/"
    else
      clang-tidy -p build/asan --quiet "$@"
    fi
    ;;
  bench)
    cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOVREL_TESTS=OFF -DTOVREL_BENCH=ON >/dev/null
    cmake --build build/bench -j "$jobs"
    for b in build/bench/bench/bench_*; do [ -x "$b" ] && "$b" "$@"; done
    ;;
  fuzz)
    build_fuzzers
    run_fuzzers "${1:-60}" fuzz-corpus
    ;;
  fuzz-smoke)
    fuzz_smoke
    ;;
  package)
    cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOVREL_TESTS=OFF >/dev/null
    cmake --build build/package -j "$jobs"
    (cd build/package && cpack -G DEB -B dist >/dev/null)
    ls build/package/dist/tovrel_*.deb
    ;;
  startup-order)
    cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOVREL_TESTS=OFF -DTOVREL_BENCH=ON >/dev/null
    cmake --build build/bench -j "$jobs" --target tovrel
    shell/startup_order.sh build/bench/shell/tovrel
    ;;
  *)
    echo "usage: ./dev.sh run|test|test-core|tidy|bench|fuzz|fuzz-smoke|package|startup-order" >&2
    exit 2
    ;;
esac
