#!/usr/bin/env bash
# Installs the Debian packages the reader needs to build, test, benchmark and fuzz.
# Idempotent and quiet when everything is already there.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev libfontconfig-dev duktape-dev zlib1g-dev libcurl4-openssl-dev fonts-wine
  libqt6gui6  # its image-format plug-ins decode GIF and JPEG pictures (PNG and BMP are built in)
  libgtest-dev libgmock-dev libcpp-httplib-dev
  libbenchmark-dev libpugixml-dev librapidxml-dev
  clang libclang-rt-14-dev clang-format clang-tidy  # clang-tidy for ./dev.sh tidy
  curl openssl nginx-light
  libzxing-dev
  dpkg-dev fakeroot
  lld valgrind  # the reader's optimised link orders its start-up code; shell/startup_order.sh lists that code
  xdg-utils shared-mime-info libfile-mimeinfo-perl  # the package test asks the desktop for the configurations' type
  xvfb dbus-daemon dbus-bin at-spi2-core python3-pyatspi  # the accessibility bus check
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
