#!/usr/bin/env python3
"""One line of figures for the CI summary, read from a suite's own output.

  summarise.py ctest LOG      LOG is ctest's console output (with any repeats)
  summarise.py vitest REPORT  REPORT is Vitest's JSON report

ctest counts a skipped test among the passed ones in its own summary line, and
with --repeat until-pass it hides a test that failed once and then passed;
this line tells them apart: "P passed, S skipped, F failed of T", and for a run
with repeats also "passed on a second run: NAMES" (or "none").
"""
import json
import re
import sys

# "  3/12 Test  #3: name ......   Passed    1.20 sec", then "***Failed", "***Skipped",
# "***Timeout", "***Exception: SegFault", "***Not Run (Disabled)" in place of "Passed".
RESULT = re.compile(r"^\s*(?:\d+/\d+\s+)?Test\s+#\d+: (\S+) \.*\s*(?:\*\*\*)?(.*?)\s+[\d.]+ sec\s*$")


def kind(result: str) -> str:
    if result == "Passed":
        return "passed"
    if result == "Skipped" or "Disabled" in result:
        return "skipped"
    return "failed"


def ctest(log_path: str, repeats: bool) -> str:
    outcomes: dict[str, list[str]] = {}
    with open(log_path, encoding="utf-8", errors="replace") as log:
        for line in log:
            m = RESULT.match(line.rstrip("\n"))
            if m:
                outcomes.setdefault(m.group(1), []).append(kind(m.group(2)))
    if not outcomes:
        return "no test ran"
    finals = {name: runs[-1] for name, runs in outcomes.items()}
    passed, skipped, failed = (sum(1 for r in finals.values() if r == k) for k in ("passed", "skipped", "failed"))
    line = f"{passed} passed, {skipped} skipped, {failed} failed of {len(finals)}"
    if repeats:
        again = sorted(n for n, runs in outcomes.items() if runs[-1] == "passed" and len(runs) > 1)
        line += "; passed on a second run: " + (", ".join(again) if again else "none")
    return line


def vitest(report_path: str) -> str:
    try:
        with open(report_path, encoding="utf-8") as f:
            report = json.load(f)
    except (OSError, ValueError) as e:
        return f"no report ({e})"
    skipped = report.get("numPendingTests", 0) + report.get("numTodoTests", 0)
    files = len(report.get("testResults", []))
    return (f"{report['numPassedTests']} passed, {skipped} skipped, {report['numFailedTests']} failed"
            f" of {report['numTotalTests']} (in {files} file{'' if files == 1 else 's'})")


def main(argv: list[str]) -> int:
    if len(argv) == 3 and argv[1] == "ctest":
        print(ctest(argv[2], repeats=False))
    elif len(argv) == 3 and argv[1] == "ctest-repeats":
        print(ctest(argv[2], repeats=True))
    elif len(argv) == 3 and argv[1] == "vitest":
        print(vitest(argv[2]))
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
