#!/usr/bin/env bash
# The Scripts screen in the real window, under Xvfb: "Rescan" to the painted
# list for the scan corpus's 1,000 resources against `scan_resources` alone
# through tools/kestravon-invoke in the same run (goal: at most 1.3x), and the
# render time of a 2,000-row list. Prints one JSON line of medians.
#   bench/scripts_screen.sh [BUILD_DIR] [RUNS]
# Needs a build with -DKESTRAVON_BUILD_BENCH=ON (for bench/scan_corpus) and the
# end-to-end test packages (tests/e2e/node_modules, scripts/bootstrap).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
for program in src/shell/kestravon service/kestravon-service bench/scan_corpus; do
  [ -x "$build/$program" ] || { echo "scripts_screen: $build/$program is not built" >&2; exit 1; }
done
endpoint=$(sed -n 's/^KESTRAVON_SERVICE_ENDPOINT:[A-Z]*=//p' "$build/CMakeCache.txt")
# WebKitWebDriver now and then drops its session while the window's main
# thread is busy with a long command ("page crash or hang"); the window itself
# goes on. Such a run is started again, up to three times in all.
for attempt in 1 2 3; do
  out=$(KESTRAVON_BIN="$build/src/shell/kestravon" KESTRAVON_SERVICE_BIN="$build/service/kestravon-service" \
    KESTRAVON_SERVICE_ENDPOINT="${endpoint:-http://127.0.0.1:8790}" KESTRAVON_SOURCE_DIR="$top" \
    KESTRAVON_BUILD_DIR="$build" KESTRAVON_BENCH_RUNS="${2:-7}" \
    xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" node "$top/bench/scripts_screen.mjs" 2>&1 |
    grep -v -e dconf -e '^$' || true)
  if grep -q '^{' <<<"$out"; then
    grep -m1 '^{' <<<"$out"
    exit 0
  fi
  echo "scripts_screen: attempt $attempt failed: $(grep -m1 -e 'Error' <<<"$out")" >&2
done
exit 1
