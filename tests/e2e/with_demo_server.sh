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

# shellcheck source=demo_server.sh
source "$(dirname "$0")/demo_server.sh"

work=$(mktemp -d)
demo_pid=""
trap '[ -n "$demo_pid" ] && { kill "$demo_pid" 2>/dev/null || true; wait "$demo_pid" 2>/dev/null || true; }; rm -rf "$work"' EXIT
scheme=http
tls=()
if [ -n "$certificates" ]; then
  bash "$certificates" "$work/certificates"
  tls=(--tls-cert "$work/certificates/good.pem" --tls-key "$work/certificates/good.key")
  scheme=https
  export TOVREL_CA_FILE=$work/certificates/ca.pem
fi
start_demo_server "$server" "$work/server.log" "$scheme" "${tls[@]}"

# %SERVER% in the command's arguments becomes the server's address as well.
address=$scheme://127.0.0.1:$demo_port
sed "s#%SERVER%#$address#g" "$template" >"$actions"
"${@//%SERVER%/$address}"
