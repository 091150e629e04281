#!/usr/bin/env bash
# The window's idle cost against a plain WebKitGTK view, and its longest frame
# gap during a two-second command (bench/window_bench.mjs), under Xvfb.
#   bench/window.sh [BUILD_DIR]
# The stand-in service listens on the port of the build's service endpoint, so
# builds with different endpoints can run it side by side; each run takes a
# free X display, or KESTRAVON_BENCH_DISPLAY (a number) when set.
# KESTRAVON_BENCH_ROUNDS sets the number of rounds (3).
# Needs a build made with KESTRAVON_TESTING (the default) and the end-to-end
# test dependencies (scripts/bootstrap).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
program="$build/src/shell/kestravon"
service="$build/service/kestravon-service"
[ -x "$program" ] || { echo "window: $program is not built" >&2; exit 1; }
[ -x "$service" ] || { echo "window: $service is not built" >&2; exit 1; }

peer="$build/bench/plain_webview"
mkdir -p "$build/bench"
cc -O2 -o "$peer" "$top/bench/plain_webview.c" $(pkg-config --cflags --libs webkit2gtk-4.1)

export KESTRAVON_BIN="$program" KESTRAVON_SERVICE_BIN="$service" KESTRAVON_SOURCE_DIR="$top" KESTRAVON_PLAIN_WEBVIEW="$peer"
export KESTRAVON_SERVICE_ENDPOINT=$(sed -n 's/^KESTRAVON_SERVICE_ENDPOINT:STRING=//p' "$build/CMakeCache.txt")
display=(-a)
[ -z "${KESTRAVON_BENCH_DISPLAY:-}" ] || display=(-n "$KESTRAVON_BENCH_DISPLAY")
exec xvfb-run "${display[@]}" -s "-screen 0 1600x1000x24 -nolisten tcp" node "$top/bench/window_bench.mjs"
