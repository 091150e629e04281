#!/usr/bin/env bash
# Start-up: from process start to the page's first render, under Xvfb.
# Median of N runs (default 10) of kestravon against a plain WebKitGTK view
# opening the same built page, alternating, in one X server. The plain view
# gets the page from a loopback HTTP server: opened as a file, its module
# script is refused and nothing renders, which would flatter the peer.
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

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$page_dir" >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; rm -rf "$scratch" 2>/dev/null || true' EXIT
page_url="http://127.0.0.1:$port/index.html"
for _ in $(seq 50); do
  python3 -c 'import sys, urllib.request; urllib.request.urlopen(sys.argv[1], timeout=1)' "$page_url" 2>/dev/null && break
  sleep 0.1
done

# Milliseconds from the start of the process to its "first-render" line; the
# line itself (with the count of rendered elements) goes to $scratch/last.
time_one() {
  local start end
  start=$(date +%s%N)
  "$@" 2>/dev/null | grep -m1 first-render > "$scratch/last"
  end=$(date +%s%N)
  echo $(( (end - start) / 1000000 ))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One warm-up each, so neither pays for a cold disk cache alone.
time_one env KESTRAVON_EXIT_AFTER_FIRST_RENDER=1 "$program" >/dev/null
time_one "$peer" "$page_url" >/dev/null

ours=() theirs=()
for _ in $(seq "$runs"); do
  ours+=("$(time_one env KESTRAVON_EXIT_AFTER_FIRST_RENDER=1 "$program")")
  theirs+=("$(time_one "$peer" "$page_url")")
done
ours_median=$(printf '%s\n' "${ours[@]}" | median)
theirs_median=$(printf '%s\n' "${theirs[@]}" | median)
time_one env KESTRAVON_EXIT_AFTER_FIRST_RENDER=1 "$program" >/dev/null
echo "kestravon:      $(cat "$scratch/last")"
time_one "$peer" "$page_url" >/dev/null
echo "plain web view: $(cat "$scratch/last")"
echo "kestravon runs (ms):       ${ours[*]}"
echo "plain web view runs (ms):  ${theirs[*]}"
echo "startup to first render, median of $runs: kestravon ${ours_median} ms, plain web view ${theirs_median} ms" \
     "(ratio $(awk -v a="$ours_median" -v b="$theirs_median" 'BEGIN { printf "%.2f", a / b }'))"
