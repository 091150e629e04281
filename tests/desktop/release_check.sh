#!/usr/bin/env bash
# The installed program is the release build: it cannot be driven through
# "--automation" and carries no benchmark hooks. WebKit lets WebKitWebDriver
# drive a window only once the program has called
# webkit_web_context_set_automation_allowed, so a program that does not even
# import that function ignores "--automation"; the benchmark hooks are known by
# the environment variables they read. The testing build is checked the same
# way first, so the check is seen to find what it looks for.
#   release_check.sh INSTALLED_PROGRAM TESTING_PROGRAM
set -euo pipefail
release=$1
testing=$2
fail() { echo "release_check: $*" >&2; exit 1; }

allows_automation() { nm -D --undefined-only "$1" | grep -qw webkit_web_context_set_automation_allowed; }
bench_hooks() { grep -aq -e KESTRAVON_BENCH_ROUNDTRIP -e KESTRAVON_EXIT_AFTER_FIRST_RENDER "$1"; }

[ -x "$release" ] || fail "no installed program at $release"
[ -x "$testing" ] || fail "no testing build at $testing"
allows_automation "$testing" || fail "the testing build does not allow automation: the check cannot see it"
bench_hooks "$testing" || fail "the testing build has no benchmark hooks: the check cannot see them"
! allows_automation "$release" || fail "$release allows automation (built with KESTRAVON_TESTING)"
! bench_hooks "$release" || fail "$release carries the benchmark hooks"
# The switch is ignored like any other unknown argument.
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY "$release" --automation --version)" = "$("$release" --version)" ] ||
  fail "--automation changes what --version prints"
echo "release_check: ok ($release takes no --automation and has no benchmark hooks)"
