#!/usr/bin/env bash
# Runs the test suite N times in a build tree and counts the failures of each
# test, and the starts that gtest-run had to repeat.
#   scripts/repeat-suite.sh [--with-sweep] N [BUILD_DIR]   (default: build)
# Without --with-sweep the fault sweep (fault_sweep_tests) is left out. The
# tree must be built. The wine session is started if it does not run, and then
# stopped at the end. Each round's logs are kept in BUILD_DIR/repeat-suite:
# round-R.log (CTest's console, failing tests' output included) and
# round-R-tests.log (CTest's LastTest.log: every test's output).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
with_sweep=0
if [ "${1:-}" = "--with-sweep" ]; then
  with_sweep=1
  shift
fi
rounds=${1:-}
[[ $rounds =~ ^[1-9][0-9]*$ ]] || {
  echo "usage: repeat-suite.sh [--with-sweep] N [BUILD_DIR]" >&2
  exit 2
}
build_dir=$(cd "${2:-$root/build}" && pwd)
[ -f "$build_dir/CTestTestfile.cmake" ] || { echo "repeat-suite: $build_dir is not a configured build tree" >&2; exit 2; }

if [ ! -s "$build_dir/wine-session/display" ]; then
  "$root/scripts/wine-session.sh" start "$build_dir"
  trap '"$root/scripts/wine-session.sh" stop "$build_dir"' EXIT
else
  "$root/scripts/wine-session.sh" start "$build_dir" # restarts a crashed Xvfb, else nothing
fi

exclude=()
[ "$with_sweep" = 1 ] || exclude=(-E '^fault_sweep_tests$')
logs=$build_dir/repeat-suite
mkdir -p "$logs"
declare -A failed=()
failed_rounds=0
restarts=0
started=$(date +%s)
for round in $(seq 1 "$rounds"); do
  log=$logs/round-$round.log
  status=0
  (cd "$build_dir" && ctest --timeout 120 -j1 "${exclude[@]}" --output-on-failure >"$log" 2>&1) || status=$?
  cp "$build_dir/Testing/Temporary/LastTest.log" "$logs/round-$round-tests.log" 2>/dev/null || true
  # CTest's summary names each failing test: "<number> - <name> (<why>)".
  names=$(sed -n '/The following tests FAILED:/,$p' "$log" | sed -nE 's/^[[:space:]]+[0-9]+ - ([^ ]+) .*/\1/p')
  n=$(grep -c 'did not start (exit' "$logs/round-$round-tests.log" 2>/dev/null || true)
  n=${n:-0}
  restarts=$((restarts + n))
  summary=$(grep -E 'tests passed, [0-9]+ tests failed' "$log" || echo "no CTest summary (exit $status)")
  echo "round $round: $summary; load $(cut -d' ' -f1-3 /proc/loadavg); starts repeated: $n"
  if [ "$status" -ne 0 ]; then
    failed_rounds=$((failed_rounds + 1))
    for name in $names; do failed[$name]=$((${failed[$name]:-0} + 1)); done
  fi
done

echo "rounds: $rounds ($( [ "$with_sweep" = 1 ] && echo "with" || echo "without") the fault sweep)," \
  "$(($(date +%s) - started)) s; rounds with a failure: $failed_rounds; starts repeated by gtest-run: $restarts"
for name in "${!failed[@]}"; do echo "  $name failed in ${failed[$name]} of $rounds rounds"; done | sort
[ "$failed_rounds" -eq 0 ]
