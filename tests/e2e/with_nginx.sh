#!/usr/bin/env bash
# Runs one end-to-end check against Debian's nginx on an ephemeral port of
# 127.0.0.1: nginx serves the Orders sample's files itself (the document
# compressed and plain) and passes the order requests on to the demo server,
# so every request of the reader meets nginx's own HTTP handling, keep-alive
# included. %SERVER% in the actions template becomes nginx's address. With
# --tls nginx speaks HTTPS with certificates made for the run by
# CERTIFICATE_SCRIPT, whose authority the reader gets through TOVREL_CA_FILE.
#
#   with_nginx.sh [--tls CERTIFICATE_SCRIPT] DEMO_SERVER SAMPLES TEMPLATE ACTIONS COMMAND...
#
# Exits 77 (the test is skipped) when nginx is not installed.
set -euo pipefail
certificates=""
if [ "$1" = "--tls" ]; then
  certificates=$2
  shift 2
fi
server=$1
samples=$2
template=$3
actions=$4
shift 4

nginx=$(command -v nginx || true)
[ -z "$nginx" ] && [ -x /usr/sbin/nginx ] && nginx=/usr/sbin/nginx
if [ -z "$nginx" ]; then
  echo "SKIPPED: nginx is not installed (./setup.sh installs nginx-light)" >&2
  exit 77
fi

# shellcheck source=demo_server.sh
source "$(dirname "$0")/demo_server.sh"

work=$(mktemp -d)
demo_pid=""
nginx_pid=""
cleanup() {
  for pid in $nginx_pid $demo_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

start_demo_server "$server" "$work/demo.log" http

scheme=http
listen_options=""
tls_lines=""
if [ -n "$certificates" ]; then
  bash "$certificates" "$work/certificates"
  scheme=https
  listen_options=" ssl"
  tls_lines="ssl_certificate $work/certificates/good.pem; ssl_certificate_key $work/certificates/good.key;"
  export TOVREL_CA_FILE=$work/certificates/ca.pem
fi

# nginx cannot report a port it picked: try free-looking ones until one binds.
mkdir -p "$work/www/orders" "$work/temp"
cp "$samples/orders/Orders.xml" "$work/www/orders/"
cp -r "$samples/orders/media" "$work/www/orders/"
gzip -c "$samples/orders/Orders.xml" >"$work/www/orders/Orders.xml.gz"
for attempt in $(seq 1 20); do
  port=$((20000 + RANDOM % 40000))
  sed -e "s#^AppRootDir=.*#AppRootDir=$scheme://127.0.0.1:$port/orders#" \
      -e "s#^ServerUrl=.*#ServerUrl=$scheme://127.0.0.1:$port#" \
      -e "s#^MediaRootDir=.*#MediaRootDir=$scheme://127.0.0.1:$port/orders/media#" \
      "$samples/orders/orders.cfg" >"$work/www/orders/orders.cfg"
  cat >"$work/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/error.log;
events { worker_connections 64; }
http {
  access_log $work/access.log;
  client_body_temp_path $work/temp/body;
  proxy_temp_path $work/temp/proxy;
  fastcgi_temp_path $work/temp/fastcgi;
  uwsgi_temp_path $work/temp/uwsgi;
  scgi_temp_path $work/temp/scgi;
  default_type text/plain;
  keepalive_timeout 60s;
  server {
    listen 127.0.0.1:$port$listen_options;
    $tls_lines
    root $work/www;
    location ~ ^/orders/(products|submit|list|table|order)\$ { proxy_pass http://127.0.0.1:$demo_port; }
  }
}
CONF
  : >"$work/error.log"
  "$nginx" -p "$work" -c "$work/nginx.conf" -e "$work/error.log" &
  nginx_pid=$!
  for _ in $(seq 1 50); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then break 2; fi
    kill -0 "$nginx_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$nginx_pid" 2>/dev/null || true
  wait "$nginx_pid" 2>/dev/null || true
  nginx_pid=""
  if ! grep -q "Address already in use" "$work/error.log"; then
    echo "nginx did not start:" >&2
    cat "$work/error.log" >&2
    exit 1
  fi
done
[ -n "$nginx_pid" ] || { echo "nginx found no free port" >&2; exit 1; }

sed "s#%SERVER%#$scheme://127.0.0.1:$port#g" "$template" >"$actions"
# A short silence time-out: a reply read past its end fails in seconds.
TOVREL_RECEIVE_TIMEOUT_MS=5000 "$@"
