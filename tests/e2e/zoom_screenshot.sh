#!/usr/bin/env bash
# The headless picture of a zoomed device is the one-times picture in blocks.
#   zoom_screenshot.sh PROGRAM COMPARE CONFIG WORK
set -euo pipefail
program=$1 compare=$2 config=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
cd "$work"
"$program" --headless --cache-dir one-store --screenshot one.png "$config"
for zoom in 2 3; do
  "$program" --headless --zoom "$zoom" --cache-dir "store-$zoom" --screenshot "zoom-$zoom.png" "$config"
  "$compare" one.png "zoom-$zoom.png" "$zoom"
done
# Qt's own scale factor is the zoom, drawn the same way.
QT_SCALE_FACTOR=2.5 "$program" --headless --cache-dir qt-store --screenshot qt.png "$config"
"$compare" one.png qt.png 2
