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
            ./usr/lib/tovrel/tovrel-secure.so ./usr/lib/tovrel/tovrel-code-reader.so \
            ./usr/bin/tovrel-lint ./usr/bin/tovrel-pack ./usr/bin/tovrel-test ./usr/bin/tovrel-demo-server \
            ./usr/share/doc/tovrel/copyright ./usr/share/doc/tovrel/README.md ./usr/share/doc/tovrel/authoring.md \
            ./usr/share/doc/tovrel/reference.md ./usr/share/doc/tovrel/tovrelapp.dtd \
            ./usr/share/tovrel/samples/README.md ./usr/share/tovrel/samples/orders/tovrelapp.dtd \
            ./usr/share/tovrel/samples/stock/tovrelapp.dtd ./usr/share/mime/packages/tovrel.xml \
            ./usr/share/icons/hicolor/scalable/apps/tovrel.svg; do
  grep -q " $file\$" <<<"$contents" || fail "the package lacks $file"
done
for size in 16 32 48 64 128 256; do
  grep -q " ./usr/share/icons/hicolor/${size}x${size}/apps/tovrel.png\$" <<<"$contents" || fail "no ${size}-pixel icon"
done
for page in tovrel tovrel-lint tovrel-pack tovrel-dump tovrel-test tovrel-demo-server; do
  grep -q " ./usr/share/man/man1/$page.1.gz\$" <<<"$contents" || fail "no manual page $page(1)"
done
description=$(dpkg-deb -f "$deb" Description)
grep -q ";" <<<"$description" && fail "the description holds a stray \";\": $description"

root="$work/root"
dpkg -x "$deb" "$root"
grep -q "^AppRootDir=/usr/share/tovrel/samples/orders$" "$root/usr/share/tovrel/samples/orders/orders.cfg" ||
  fail "the installed configuration does not name the installed sample"
zcat "$root/usr/share/man/man1/tovrel.1.gz" | cmp -s - "$source/docs/tovrel.1" || fail "the man page differs"
grep -q "^Exec=tovrel %f$" "$root/usr/share/applications/tovrel.desktop" || fail "the desktop entry takes no file"
grep -q "^MimeType=application/x-tovrel-configuration;$" "$root/usr/share/applications/tovrel.desktop" ||
  fail "the desktop entry names no configuration type"
for page in tovrel-lint tovrel-pack tovrel-dump tovrel-test tovrel-demo-server; do
  zcat "$root/usr/share/man/man1/$page.1.gz" | cmp -s - "$source/docs/$page.1" || fail "the man page $page(1) differs"
  zcat "$root/usr/share/man/man1/tovrel.1.gz" | grep -q "^.BR $page (1)" || fail "tovrel(1) does not name $page(1)"
done

# The tools' help goes to standard output with status 0.
for tool in tovrel-dump tovrel-demo-server tovrel-lint tovrel-pack tovrel-test; do
  help=$("$root/usr/bin/$tool" --help 2>/dev/null) && grep -q "^usage: $tool" <<<"$help" ||
    fail "$tool --help does not print its usage on standard output with status 0"
done

# A desktop finds the configurations' type by their name, and a content hint
# for a configuration named otherwise.
if command -v xdg-mime >/dev/null && command -v update-mime-database >/dev/null; then
  mkdir -p "$work/xdg/mime/packages"
  cp "$root/usr/share/mime/packages/tovrel.xml" "$work/xdg/mime/packages/"
  update-mime-database "$work/xdg/mime" >/dev/null 2>&1 || fail "update-mime-database refuses tovrel.xml"
  printf 'appname=Orders\nAppRootDir=/nowhere\n' >"$work/orders.tovrel"
  cp "$work/orders.tovrel" "$work/orders-copy.cfg"
  printf 'just text\n' >"$work/other.tovrel.txt"
  query() { XDG_DATA_DIRS="$work/xdg:/usr/share" xdg-mime query filetype "$1" 2>/dev/null; }
  [ "$(query "$work/orders.tovrel")" = application/x-tovrel-configuration ] ||
    fail "xdg-mime: orders.tovrel is $(query "$work/orders.tovrel")"
  [ "$(query "$work/orders-copy.cfg")" = application/x-tovrel-configuration ] ||
    fail "xdg-mime: a .cfg beginning with appname= is $(query "$work/orders-copy.cfg")"
  [ "$(query "$work/other.tovrel.txt")" != application/x-tovrel-configuration ] ||
    fail "xdg-mime: a text file is taken for a configuration"
else
  echo "note: xdg-mime or update-mime-database missing (./setup.sh installs them); the MIME type is not queried"
fi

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

# The packer writes NAME.tovrel beside NAME.cfg, and the reader opens it.
"$root/usr/bin/tovrel-pack" "$root/usr/share/tovrel/samples/orders/Orders.xml" -o "$work/packed" >"$work/pack.out" 2>&1 ||
  { cat "$work/pack.out"; fail "the installed tovrel-pack"; }
grep -q "zlib stream" "$work/pack.out" || fail "tovrel-pack does not say that .xml.gz is a zlib stream"
cmp -s "$work/packed/Orders.cfg" "$work/packed/Orders.tovrel" || fail "tovrel-pack wrote no Orders.tovrel"
sed -i "s|^AppRootDir=.*|AppRootDir=$work/packed|" "$work/packed/Orders.tovrel"
(cd "$work" && "$root/usr/bin/tovrel" --headless --cache-dir "$work/store5" --actions "$work/orders.actions" \
  "$work/packed/Orders.tovrel") >"$work/tovrel-file.out" 2>&1 || { cat "$work/tovrel-file.out"; fail "a .tovrel configuration"; }

[ "$failed" -eq 0 ] || exit 1
echo "package: $deb built, unpacked and run"
