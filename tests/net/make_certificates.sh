#!/usr/bin/env bash
# Makes the certificates the secure-transport tests need, in DIR:
#   ca.pem             a certificate authority the tests trust (TOVREL_CA_FILE)
#   good.pem/.key      127.0.0.1 and localhost, from ca.pem
#   expired.pem/.key   the same names, from ca.pem, expired
#   wrong_host.pem/.key  only other.invalid, from ca.pem
#   untrusted.pem/.key 127.0.0.1, from an authority nobody trusts
#
#   make_certificates.sh DIR
set -euo pipefail
dir=$1
mkdir -p "$dir"
cd "$dir"
key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:prime256v1 -out "$1" 2>/dev/null; }

authority() {  # NAME SUBJECT
  key "$1.key"
  openssl req -x509 -new -key "$1.key" -out "$1.pem" -days 30 -subj "/CN=$2" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}

server() {  # NAME AUTHORITY DAYS SUBJECT_ALT_NAMES
  key "$1.key"
  openssl req -new -key "$1.key" -out "$1.csr" -subj "/CN=$1" 2>/dev/null
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$4" >"$1.ext"
  openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial -out "$1.pem" \
    -days "$3" -extfile "$1.ext" 2>/dev/null
  rm -f "$1.csr" "$1.ext"
}

authority ca "Tovrel Test Authority"
authority other_ca "Unknown Authority"
server good ca 30 "IP:127.0.0.1,DNS:localhost"
# Valid until a day before it was made: expired from the start.
server expired ca -1 "IP:127.0.0.1,DNS:localhost"
server wrong_host ca 30 "DNS:other.invalid"
server untrusted other_ca 30 "IP:127.0.0.1,DNS:localhost"
