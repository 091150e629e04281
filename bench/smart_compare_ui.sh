#!/usr/bin/env bash
# Smart Compare in the real window under Xvfb: the merge editor on a
# 20,000-line configuration file and a choice click among 5,000 modified
# files, each timed from the click to the paint (see smart_compare_ui.mjs).
#   bench/smart_compare_ui.sh [BUILD_DIR] [RUNS]
# Needs the built kestravon, kestravon-service and the e2e drag source, and
# the e2e node modules (scripts/bootstrap).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
endpoint=$(sed -n 's/^KESTRAVON_SERVICE_ENDPOINT:[A-Z]*=//p' "$build/CMakeCache.txt")
exec env KESTRAVON_BIN="$build/src/shell/kestravon" \
  KESTRAVON_SERVICE_BIN="$build/service/kestravon-service" \
  KESTRAVON_E2E_DRAG_SOURCE="$build/tests/e2e/kestravon_e2e_drag_source" \
  KESTRAVON_SERVICE_ENDPOINT="${endpoint:-http://127.0.0.1:8790}" \
  KESTRAVON_SOURCE_DIR="$top" KESTRAVON_BUILD_DIR="$build" KESTRAVON_BENCH_RUNS="${2:-7}" \
  xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" node "$top/bench/smart_compare_ui.mjs"
