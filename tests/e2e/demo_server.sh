# Sourced by the end-to-end launchers: start_demo_server SERVER LOG SCHEME
# [ARGUMENTS...] starts the demo server on an ephemeral port of 127.0.0.1
# with the further arguments, its output in LOG, and returns once it
# listens, with demo_pid and demo_port set; when it ends or does not start
# in time, the launcher ends with its log.
start_demo_server() {
  local server=$1 log=$2 scheme=$3
  shift 3
  # The log exists before the server starts: the background job opens it
  # only when it gets to run, and reading a missing log would end the script.
  : >"$log"
  "$server" --port 0 "$@" >"$log" 2>&1 &
  demo_pid=$!
  demo_port=""
  # The server prints its address once it listens.
  for _ in $(seq 1 300); do
    demo_port=$(sed -n "s#^Serving .* on $scheme://127\.0\.0\.1:\([0-9][0-9]*\)/\$#\1#p" "$log")
    [ -n "$demo_port" ] && return 0
    if ! kill -0 "$demo_pid" 2>/dev/null; then
      echo "the demo server ended:" >&2
      cat "$log" >&2
      exit 1
    fi
    sleep 0.1
  done
  echo "the demo server did not start" >&2
  exit 1
}
