#!/usr/bin/env bash
# Installs the build into a scratch prefix with cmake --install and checks what
# a Linux desktop reads: the desktop entry (desktop-file-validate), the
# AppStream metainfo (appstreamcli validate), the hicolor icons, and that the
# entry names the window's class, the installed program and the icon.
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "install_test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

entry="$prefix/share/applications/com.kestravon.agent.desktop"
[ -f "$entry" ] || fail "no desktop entry"
desktop-file-validate "$entry"
field() { sed -n "s/^$1=//p" "$entry"; }
[ "$(field Name)" = "Kestravon" ] || fail "Name is '$(field Name)'"
[ "$(field Comment)" = "Kestravon - FiveM Script Update Manager" ] || fail "Comment is '$(field Comment)'"
[ "$(field Icon)" = "com.kestravon.agent" ] || fail "Icon is '$(field Icon)'"
[ "$(field StartupWMClass)" = "com.kestravon.agent" ] || fail "StartupWMClass is '$(field StartupWMClass)'"
[ -x "$prefix/bin/$(field Exec | cut -d' ' -f1)" ] || fail "Exec names no installed program"

metainfo="$prefix/share/metainfo/com.kestravon.agent.metainfo.xml"
[ -f "$metainfo" ] || fail "no metainfo"
appstreamcli validate --no-net "$metainfo"
grep -q '<release version="2.2.3"' "$metainfo" || fail "metainfo names no release 2.2.3"

for size in 16 24 32 48 64 128 256 512; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/com.kestravon.agent.png"
  [ -f "$icon" ] || fail "no ${size}x${size} icon"
  [ "$(python3 -c 'import struct, sys; d = open(sys.argv[1], "rb").read(24); print(d[:8] == b"\x89PNG\r\n\x1a\n", *struct.unpack(">II", d[16:24]))' "$icon")" = "True $size $size" ] ||
    fail "$icon is not a $size x $size PNG"
done
[ -f "$prefix/share/icons/hicolor/scalable/apps/com.kestravon.agent.svg" ] || fail "no scalable icon"

# The installed program answers without a display.
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/kestravon" --version)" = "Kestravon 2.2.3" ] || fail "--version"
echo "install_test: ok"
