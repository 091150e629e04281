#!/usr/bin/env bash
# The installed program is the release build: WebKitWebDriver cannot drive it
# through "--automation", and it carries no benchmark hooks (known by the
# environment variables they read). The testing build is checked the same way
# first, so the check is seen to find what it looks for. Needs xvfb-run and the
# window tests' npm modules (scripts/bootstrap installs both).
#   release_check.sh INSTALLED_PROGRAM TESTING_PROGRAM
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
release=$(realpath -m "$1")
testing=$(realpath -m "$2")
fail() { echo "release_check: $*" >&2; exit 1; }

# "session", or "refused: " and WebKitWebDriver's answer.
probe() {
  (cd "$top/tests/e2e" &&
    xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" node automation_probe.mjs "$1" 2>/dev/null)
}
bench_hooks() { grep -aq -e KESTRAVON_BENCH_ROUNDTRIP -e KESTRAVON_EXIT_AFTER_FIRST_RENDER "$1"; }

[ -x "$release" ] || fail "no installed program at $release"
[ -x "$testing" ] || fail "no testing build at $testing"
answer=$(probe "$testing")
[ "$answer" = "session" ] || fail "the testing build gives WebKitWebDriver no session ($answer): the check cannot see one"
bench_hooks "$testing" || fail "the testing build has no benchmark hooks: the check cannot see them"

# The program starts and answers, with the switch ignored like any other argument.
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY "$release" --automation --version)" = "$("$release" --version)" ] ||
  fail "--automation changes what --version prints"
answer=$(probe "$release")
# The driver starts the program, which offers no automation session.
[ "$answer" = "refused: Failed to match capabilities" ] || fail "WebKitWebDriver on $release: $answer"
! bench_hooks "$release" || fail "$release carries the benchmark hooks"
echo "release_check: ok ($release refuses --automation and has no benchmark hooks)"
