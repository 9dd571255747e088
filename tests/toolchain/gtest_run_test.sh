#!/usr/bin/env bash
# gtest-run starts a program again only when it failed before printing a
# single GoogleTest line, at most twice, and says so; a program that ran a case
# is never started again.
#   gtest_run_test.sh GTEST_RUN PROBE.exe
set -u
gtest_run=$1 probe=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export GTEST_RUN_PROBE_STARTS="Z:$work/starts" GTEST_RUN_PROBE_FAILS="Z:$work/fails"
failures=0

# check NAME FAILING_STARTS CASE  EXPECTED_EXIT EXPECTED_STARTS EXPECTED_RESTARTS [TEXT]
check() {
  local name=$1 fails=$2 case_how=$3 want_exit=$4 want_starts=$5 want_restarts=$6 want_text=${7:-}
  rm -f "$work/starts"
  echo "$fails" >"$work/fails"
  GTEST_RUN_PROBE_CASE=$case_how "$gtest_run" "$probe" >"$work/out" 2>&1
  local status=$? starts restarts
  starts=$(grep -c start "$work/starts" 2>/dev/null) || starts=0
  restarts=$(grep -cxF "gtest-run: $(basename "$probe") did not start (exit 66); started again" "$work/out")
  if [ "$status" -ne "$want_exit" ] || [ "$starts" -ne "$want_starts" ] || [ "$restarts" -ne "$want_restarts" ] ||
    { [ -n "$want_text" ] && ! grep -qF "$want_text" "$work/out"; }; then
    echo "FAILED $name: exit $status (expected $want_exit), $starts starts (expected $want_starts)," \
      "$restarts restart notes (expected $want_restarts)${want_text:+, expected text: $want_text}"
    sed 's/^/  | /' "$work/out"
    failures=$((failures + 1))
  else
    echo "ok $name"
  fi
}

check "starts at once"                    0 ""   0 1 0 "[  PASSED  ] 1 test."
check "two failed starts, then it runs"   2 ""   0 3 2 "[  PASSED  ] 1 test."
check "every start fails: gives up"       5 ""  66 3 2
check "a failing case is not run again"   0 fail 1 1 0 "[  FAILED  ] GtestRunProbe.RunsItsCase"
check "an exit from a case is not run again" 0 exit 3 1 0 "ended inside a test case"
[ "$failures" -eq 0 ]
