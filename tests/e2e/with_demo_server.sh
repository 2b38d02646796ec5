#!/usr/bin/env bash
# Runs one end-to-end check with the demo server listening on an ephemeral
# port of 127.0.0.1: %SERVER% in the actions template becomes its address.
# With --tls the server speaks HTTPS only, with certificates made for the
# run by CERTIFICATE_SCRIPT, and the reader trusts their authority through
# TOVREL_CA_FILE.
#
#   with_demo_server.sh [--tls CERTIFICATE_SCRIPT] SERVER TEMPLATE ACTIONS COMMAND...
set -euo pipefail
certificates=""
if [ "$1" = "--tls" ]; then
  certificates=$2
  shift 2
fi
server=$1
template=$2
actions=$3
shift 3

work=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }; rm -rf "$work"' EXIT
log=$work/server.log
scheme=http
tls=()
if [ -n "$certificates" ]; then
  bash "$certificates" "$work/certificates"
  tls=(--tls-cert "$work/certificates/good.pem" --tls-key "$work/certificates/good.key")
  scheme=https
  export TOVREL_CA_FILE=$work/certificates/ca.pem
fi

# The log exists before the server starts: the background job opens it only
# when it gets to run, and reading a missing log would end this script.
: >"$log"
"$server" --port 0 "${tls[@]}" >"$log" 2>&1 &
pid=$!

# The server prints its address once it listens; %SERVER% in the command's
# arguments becomes it as well.
port=""
for _ in $(seq 1 300); do
  port=$(sed -n "s#^Serving .* on $scheme://127\.0\.0\.1:\([0-9][0-9]*\)/\$#\1#p" "$log")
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

address=$scheme://127.0.0.1:$port
sed "s#%SERVER%#$address#g" "$template" >"$actions"
"${@//%SERVER%/$address}"
