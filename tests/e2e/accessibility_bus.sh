#!/usr/bin/env bash
# The reader over the desktop's accessibility bus: a virtual X server and a
# session bus of the test's own, a screen reader's view read with pyatspi.
# Skipped (77) where the machine lacks the X server, the bus or pyatspi.
#   accessibility_bus.sh PROGRAM ORDERS_CONFIG TABLE_CONFIG WORK
set -u
program=$1
config=$2
table_config=$3
work=$4
here=$(cd "$(dirname "$0")" && pwd)
for tool in Xvfb dbus-run-session /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "skipped: python3-pyatspi is not installed"; exit 77; }
rm -rf "$work"
mkdir -p "$work"
# The server picks a free display and names it on descriptor 5.
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$work/display" 2>"$work/xvfb.err" &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null' EXIT
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || { echo "FAIL: the X server did not start"; cat "$work/xvfb.err"; exit 1; }
export DISPLAY=":$(head -1 "$work/display")"
dbus-run-session -- /usr/bin/python3 "$here/accessibility_bus.py" "$program" "$config" "$table_config" "$work" 2>"$work/bus.err"
status=$?
[ $status -eq 0 ] || { echo "--- the readers' errors"; cat "$work"/*.err; }
exit $status
