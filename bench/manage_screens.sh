#!/usr/bin/env bash
# The Conflicts and Backups screens in the real window, under Xvfb: a long
# conflict file from opening its block to its rows painted (against the same
# rows drawn whole as plain elements), and the Backups screen with many
# backups from the click to its rows painted. Medians of several runs.
#   bench/manage_screens.sh [BUILD_DIR]
# Environment: BENCH_LINES (default 20000), BENCH_BACKUPS (500), BENCH_RUNS (7),
# BENCH_PEER_RUNS (1).
# Needs a build made with KESTRAVON_TESTING (the default), which honours
# --automation, and the end-to-end npm dependencies (scripts/bootstrap).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
program="$build/src/shell/kestravon"
[ -x "$program" ] || { echo "manage_screens: $program is not built" >&2; exit 1; }
KESTRAVON_BIN="$program" exec xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" \
  node "$top/bench/manage_screens.mjs" 2> >(grep -v -e dconf -e '^$' >&2)
