#!/usr/bin/env bash
# Developer entry point.
#   ./dev.sh run [ARGS...]   build and start the reader
#   ./dev.sh test            build with ASan/UBSan and run every test, then the
#                            same for the core alone, built without Qt (test-core)
#   ./dev.sh test-core       only the core without Qt: its libraries and tests
#   ./dev.sh tidy [FILES...] clang-tidy's checks (.clang-tidy) on the sources or FILES
#   ./dev.sh bench           build optimised and run the benchmarks
#   ./dev.sh fuzz [SECONDS]  build the fuzz targets with clang and run each
#   ./dev.sh package         build optimised and make the Debian package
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

case "$cmd" in
  run)
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVREL_TESTS=OFF >/dev/null
    cmake --build build/release -j "$jobs"
    exec build/release/shell/tovrel "$@"
    ;;
  test)
    cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTOVREL_SANITIZE=ON -DTOVREL_WERROR=ON >/dev/null
    cmake --build build/asan -j "$jobs"
    sanitizer_options
    ctest --test-dir build/asan --output-on-failure -j "$jobs"
    test_core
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
    seconds=${1:-60}
    CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DTOVREL_TESTS=OFF -DTOVREL_FUZZ=ON >/dev/null
    cmake --build build/fuzz -j "$jobs"
    for f in build/fuzz/fuzz/fuzz_*; do
      [ -x "$f" ] || continue
      name=$(basename "$f")
      mkdir -p "fuzz-corpus/$name"
      seeds=()
      [ -d "fuzz/seeds/${name#fuzz_}" ] && seeds=("fuzz/seeds/${name#fuzz_}")
      "$f" -max_total_time="$seconds" "fuzz-corpus/$name" "${seeds[@]}"
    done
    ;;
  package)
    cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOVREL_TESTS=OFF >/dev/null
    cmake --build build/package -j "$jobs"
    (cd build/package && cpack -G DEB -B dist >/dev/null)
    ls build/package/dist/tovrel_*.deb
    ;;
  *)
    echo "usage: ./dev.sh run|test|test-core|tidy|bench|fuzz|package" >&2
    exit 2
    ;;
esac
