#!/usr/bin/env bash
# Writes shell/startup_order.txt: the reader's own functions that a warm and a
# cold headless start run (to the first frame and on through File > Exit), by
# their symbol names, those of the warm start first. The optimised link lays
# them out side by side at the front of the program (shell/CMakeLists.txt), so
# that a start maps a few blocks of its code instead of nearly all of it: the
# kernel maps a program's pages in blocks of 64 KiB around each one touched.
# Names that no longer exist are passed over by the link; after larger changes
# to what a start runs, run this again (./dev.sh startup-order) and commit the list.
#
# Usage: shell/startup_order.sh READER   (an optimised build of shell/tovrel)
set -euo pipefail
reader=$1
out=$(dirname "$0")/startup_order.txt
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
printf 'dump\nquit\n' > "$scratch/shown.actions"

# One run under callgrind, which names every function that ran.
profile() {
  QT_QPA_PLATFORM=offscreen valgrind --tool=callgrind --demangle=no --callgrind-out-file="$scratch/$1.out" \
    "$reader" --headless --cache-dir "$scratch/cache" --actions "$scratch/shown.actions" >/dev/null 2>&1
}

# The functions of the reader's own object in a callgrind file, whose names
# are given once in full and then by number ("fn=(12) name", later "fn=(12)").
functions() {
  awk -v program="$(basename "$reader")" '
    function define(line, table,    id, name) {
      id = line; sub(/^[a-z]+=\(/, "", id); sub(/\).*$/, "", id)
      name = line; if (sub(/^[a-z]+=\([0-9]+\) /, "", name)) table[id] = name
      return id
    }
    /^ob=/  { id = define($0, objects); inProgram = objects[id] ~ ("/" program "$"); next }
    /^cob=/ { define($0, objects); next }
    /^cfn=/ { define($0, names); next }
    /^fn=/  {
      id = define($0, names); name = names[id]
      sub(/'\''[0-9]+$/, "", name)  # callgrind marks recursion depth as NAME'\''2
      if (inProgram && name !~ /^0x/ && name !~ /^\(/) print name
    }' "$1" | sort -u
}

profile cold  # the first start makes the store and compiles the start application
profile warm
functions "$scratch/warm.out" > "$scratch/warm.txt"
functions "$scratch/cold.out" | comm -23 - "$scratch/warm.txt" > "$scratch/cold-only.txt"
cat "$scratch/warm.txt" "$scratch/cold-only.txt" > "$out"
echo "startup_order.sh: $(wc -l < "$out") functions in $out"
