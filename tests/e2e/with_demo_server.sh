#!/usr/bin/env bash
# Runs one end-to-end check with the demo server listening on an ephemeral
# port of 127.0.0.1: %SERVER% in the actions template becomes its address.
#
#   with_demo_server.sh SERVER TEMPLATE ACTIONS COMMAND...
set -euo pipefail
server=$1
template=$2
actions=$3
shift 3

log=$(mktemp)
"$server" --port 0 >"$log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -f "$log"' EXIT

# The server prints its address once it listens.
port=""
for _ in $(seq 1 300); do
  port=$(sed -n 's#^Serving .* on http://127\.0\.0\.1:\([0-9][0-9]*\)/$#\1#p' "$log")
  [ -n "$port" ] && break
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "the demo server ended:" >&2
    cat "$log" >&2
    exit 1
  fi
  sleep 0.1
done
if [ -z "$port" ]; then
  echo "the demo server did not start" >&2
  exit 1
fi

sed "s#%SERVER%#http://127.0.0.1:$port#g" "$template" >"$actions"
"$@"
