#!/usr/bin/env bash
# Command round-trip from the page, under Xvfb: N sequential get_config calls
# (default 1,000, after 50 warm-up calls) through the page's binding, the
# isolated-world relay and the native bridge, each timed in the page.
#   bench/roundtrip.sh [BUILD_DIR] [CALLS]
# Needs a build made with KESTRAVON_TESTING (the default), which honours
# KESTRAVON_BENCH_ROUNDTRIP.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
calls=${2:-1000}
program="$build/src/shell/kestravon"
[ -x "$program" ] || { echo "roundtrip: $program is not built" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch" 2>/dev/null || true' EXIT
XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache" APPDATA="$scratch/appdata" \
  KESTRAVON_BENCH_ROUNDTRIP="$calls" \
  xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" "$program" 2>/dev/null | grep -m1 '^{'
