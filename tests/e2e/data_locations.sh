#!/usr/bin/env bash
# Where the reader keeps its store and log when no option names a place, and
# what happens when that place cannot be made.
#   data_locations.sh PROGRAM WORK
set -u
program=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
failed=0
fail() { echo "FAIL: $*"; failed=1; }

run() {  # run DIR [ENV=VALUE ...] -- [ARGS ...]
  local dir=$1
  shift
  local assignments=()
  while [ "$1" != "--" ]; do assignments+=("$1"); shift; done
  shift
  mkdir -p "$dir"
  (cd "$dir" && env -u TOVREL_CACHE_DIR "${assignments[@]}" "$program" --headless --screenshot shot.png "$@" \
     >out.txt 2>err.txt)
}

# XDG_DATA_HOME when it is set, the home folder's .local/share otherwise.
run a HOME="$work/home" XDG_DATA_HOME="$work/xdg" --
[ -f xdg/tovrel/cache/ApplicationMenu.dom ] || fail "no store under XDG_DATA_HOME"
[ -e a/cache ] && fail "the working directory got a cache/"
run b HOME="$work/home" XDG_DATA_HOME= --
[ -f home/.local/share/tovrel/cache/ApplicationMenu.dom ] || fail "no store under ~/.local/share"

# A store left in the working directory by an older reader stays in use.
mkdir -p old/cache
run old HOME="$work/home2" XDG_DATA_HOME="$work/xdg2" --
[ -f old/cache/ApplicationMenu.dom ] || fail "the old cache/ was not used"
[ -e xdg2 ] && fail "the XDG store was made although cache/ exists"

# --cache-dir, then TOVREL_CACHE_DIR, win over both.
run old HOME="$work/home2" XDG_DATA_HOME="$work/xdg2" -- --cache-dir "$work/chosen"
[ -f chosen/ApplicationMenu.dom ] || fail "--cache-dir was not used"
run old HOME="$work/home2" XDG_DATA_HOME="$work/xdg2" TOVREL_CACHE_DIR="$work/from-env" --
[ -f from-env/ApplicationMenu.dom ] || fail "TOVREL_CACHE_DIR was not used"
[ -e xdg2 ] && fail "the XDG store was made although a directory was named"

# Errors reach the log in the store directory, without the URL's query.
run c HOME="$work/home" XDG_DATA_HOME="$work/xdg" -- "http://127.0.0.1:9/orders.cfg?pin=4711"
grep -q "Error #" xdg/tovrel/cache/tovrel.log || fail "no error line in tovrel.log"
grep -q "4711" xdg/tovrel/cache/tovrel.log && fail "the log holds a query value"
[ -f xdg/tovrel/cache/last-startup.txt ] || fail "no start-up timings"

# A data directory that cannot be made: a clear box and status 1, no crash.
touch not-a-directory
run d HOME="$work/home" XDG_DATA_HOME="$work/not-a-directory" --
status=$?
[ "$status" -eq 1 ] || fail "status $status for an unusable data directory, wanted 1"
grep -q "Error #5895: Could not create cache directory." d/out.txt d/err.txt || fail "no 5895 box"

# Diagnostics: an archive of the store's listing and the log, no values.
env -u TOVREL_CACHE_DIR HOME="$work/home" XDG_DATA_HOME="$work/xdg" "$program" --diagnostics "$work/diag.tar.gz" \
  >/dev/null || fail "--diagnostics failed"
members=$(tar -tzf "$work/diag.tar.gz")
for member in report.txt tovrel.log last-startup.txt; do
  grep -q "tovrel-diagnostics/$member" <<<"$members" || fail "the archive lacks $member"
done
tar -xzOf "$work/diag.tar.gz" tovrel-diagnostics/report.txt | grep -q "^ApplicationMenu [0-9]* ok$" ||
  fail "the report does not list the store"

if [ "$failed" -ne 0 ]; then
  for f in */out.txt */err.txt; do echo "--- $f"; cat "$f"; done
  exit 1
fi
echo "data locations: all checks passed"
