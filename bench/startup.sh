#!/usr/bin/env bash
# Start-up: from process start to the page's first render, under Xvfb.
# Median of N runs (default 10) of kestravon against a plain WebKitGTK view
# opening the same page from disk, alternating, in one X server.
#   bench/startup.sh [BUILD_DIR] [RUNS]
# Needs a build made with KESTRAVON_TESTING (the default), which honours
# KESTRAVON_EXIT_AFTER_FIRST_RENDER.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
runs=${2:-10}
program="$build/src/shell/kestravon"
page_dir=$(sed -n 's/^KESTRAVON_PAGE_DIR:INTERNAL=//p' "$build/CMakeCache.txt")
[ -x "$program" ] || { echo "startup: $program is not built" >&2; exit 1; }
[ -f "$page_dir/index.html" ] || { echo "startup: no built page in '$page_dir'" >&2; exit 1; }

peer="$build/bench/plain_webview"
mkdir -p "$build/bench"
cc -O2 -o "$peer" "$top/bench/plain_webview.c" $(pkg-config --cflags --libs webkit2gtk-4.1)

if [ -z "${KESTRAVON_STARTUP_INNER:-}" ]; then
  exec env KESTRAVON_STARTUP_INNER=1 xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" "$0" "$build" "$runs"
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch" 2>/dev/null || true' EXIT
export XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache" APPDATA="$scratch/appdata"

# Milliseconds from the start of the process to its "first-render" line.
time_one() {
  local start end
  start=$(date +%s%N)
  "$@" 2>/dev/null | grep -m1 -q first-render
  end=$(date +%s%N)
  echo $(( (end - start) / 1000000 ))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One warm-up each, so neither pays for a cold disk cache alone.
time_one env KESTRAVON_EXIT_AFTER_FIRST_RENDER=1 "$program" >/dev/null
time_one "$peer" "file://$page_dir/index.html" >/dev/null

ours=() theirs=()
for _ in $(seq "$runs"); do
  ours+=("$(time_one env KESTRAVON_EXIT_AFTER_FIRST_RENDER=1 "$program")")
  theirs+=("$(time_one "$peer" "file://$page_dir/index.html")")
done
ours_median=$(printf '%s\n' "${ours[@]}" | median)
theirs_median=$(printf '%s\n' "${theirs[@]}" | median)
echo "kestravon runs (ms):       ${ours[*]}"
echo "plain web view runs (ms):  ${theirs[*]}"
echo "startup to first render, median of $runs: kestravon ${ours_median} ms, plain web view ${theirs_median} ms" \
     "(ratio $(awk -v a="$ours_median" -v b="$theirs_median" 'BEGIN { printf "%.2f", a / b }'))"
