#!/usr/bin/env bash
# The page's longest frame gap while Smart Compare compares and applies an
# update archive of 20,000 changed files (bench/compare_frames.mjs), under Xvfb.
#   bench/compare_frames.sh [BUILD_DIR]
# KESTRAVON_BENCH_FILES sets the number of files, KESTRAVON_BENCH_ROUNDS the
# rounds. Needs a build made with KESTRAVON_TESTING (the default) and the
# end-to-end test dependencies (scripts/bootstrap).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
program="$build/src/shell/kestravon"
service="$build/service/kestravon-service"
drag="$build/tests/e2e/kestravon_e2e_drag_source"
for f in "$program" "$service" "$drag"; do
  [ -x "$f" ] || { echo "compare_frames: $f is not built" >&2; exit 1; }
done
export KESTRAVON_BIN="$program" KESTRAVON_SERVICE_BIN="$service" KESTRAVON_SOURCE_DIR="$top" KESTRAVON_E2E_DRAG_SOURCE="$drag"
export KESTRAVON_SERVICE_ENDPOINT=$(sed -n 's/^KESTRAVON_SERVICE_ENDPOINT:STRING=//p' "$build/CMakeCache.txt")
exec xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" node "$top/bench/compare_frames.mjs"
