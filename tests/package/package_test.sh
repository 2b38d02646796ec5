#!/usr/bin/env bash
# Builds the Debian package from this build tree, unpacks it into a scratch
# root and runs the unpacked reader headless: its start application must point
# at the installed sample, and the installed sample must run.
#   package_test.sh BUILD_DIR SOURCE_DIR WORK
set -u
build=$1
source=$2
work=$3
for tool in cpack dpkg-deb dpkg-shlibdeps; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (./setup.sh installs dpkg-dev); the package is not tested"
    exit 77
  fi
done
rm -rf "$work"
mkdir -p "$work"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack"
  exit 1
fi
version=$(sed -n 's/^project(TovrelReader VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
deb="$work/out/tovrel_${version}_amd64.deb"
[ -f "$deb" ] || { ls "$work/out"; echo "FAIL: no $deb"; exit 1; }

depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6widgets6 libc6 qt6-qpa-plugins; do
  grep -q "$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
contents=$(dpkg-deb -c "$deb")
for file in ./usr/bin/tovrel ./usr/bin/tovrel-dump ./usr/share/man/man1/tovrel.1.gz \
            ./usr/share/applications/tovrel.desktop ./usr/share/icons/hicolor/32x32/apps/tovrel.png \
            ./usr/share/tovrel/samples/orders/Orders.xml ./usr/share/tovrel/samples/orders/orders.cfg \
            ./usr/lib/tovrel/tovrel-secure.so ./usr/lib/tovrel/tovrel-code-reader.so; do
  grep -q " $file\$" <<<"$contents" || fail "the package lacks $file"
done

root="$work/root"
dpkg -x "$deb" "$root"
grep -q "^AppRootDir=/usr/share/tovrel/samples/orders$" "$root/usr/share/tovrel/samples/orders/orders.cfg" ||
  fail "the installed configuration does not name the installed sample"
zcat "$root/usr/share/man/man1/tovrel.1.gz" | cmp -s - "$source/docs/tovrel.1" || fail "the man page differs"
grep -q "^Exec=tovrel %f$" "$root/usr/share/applications/tovrel.desktop" || fail "the desktop entry takes no file"

# The unpacked reader's start application points at the sample it ships.
cat >"$work/start.actions" <<ACTIONS
expect frame fMenu
expect tfURL.text $root/usr/share/tovrel/samples/orders/orders.cfg
ACTIONS
(cd "$work" && "$root/usr/bin/tovrel" --headless --cache-dir "$work/store1" --actions "$work/start.actions") \
  >"$work/start.out" 2>&1 || { cat "$work/start.out"; fail "the start application of the unpacked reader"; }

# The installed sample runs from where the package put it.
sed "s|^AppRootDir=.*|AppRootDir=$root/usr/share/tovrel/samples/orders|" \
  "$root/usr/share/tovrel/samples/orders/orders.cfg" >"$work/orders.cfg"
cat >"$work/orders.actions" <<ACTIONS
expect frame fOrder
expect title Orders - new order
ACTIONS
(cd "$work" && "$root/usr/bin/tovrel" --headless --cache-dir "$work/store2" --actions "$work/orders.actions" \
  "$work/orders.cfg") >"$work/orders.out" 2>&1 || { cat "$work/orders.out"; fail "the installed sample"; }
# The unpacked reader finds its secure transport in ../lib/tovrel: an https://
# configuration on a closed port fails to connect (5774), not to load; without
# the shared object the request fails with the reason it could not be loaded.
cat >"$work/secure.actions" <<ACTIONS
expect frame fMenu
ACTIONS
secure_run() {
  (cd "$work" && "$root/usr/bin/tovrel" --headless --cache-dir "$work/$1" --actions "$work/secure.actions" \
    https://127.0.0.1:1/orders/orders.cfg) >"$work/$1.out" 2>&1
}
secure_run store3
grep -q "Error #5774" "$work/store3.out" && ! grep -q "could not be loaded" "$work/store3.out" ||
  { cat "$work/store3.out"; fail "the unpacked reader's secure transport"; }
mv "$root/usr/lib/tovrel/tovrel-secure.so" "$work/tovrel-secure.so.moved"
secure_run store4
grep -q "Error #5770" "$work/store4.out" && grep -q "The secure transport could not be loaded (.*tovrel-secure.so" "$work/store4.out" ||
  { cat "$work/store4.out"; fail "a missing secure transport is not named"; }
mv "$work/tovrel-secure.so.moved" "$root/usr/lib/tovrel/tovrel-secure.so"
"$root/usr/bin/tovrel-dump" "$root/usr/share/tovrel/samples/orders/Orders.xml" >/dev/null ||
  fail "the installed tovrel-dump"

[ "$failed" -eq 0 ] || exit 1
echo "package: $deb built, unpacked and run"
