#!/usr/bin/env bash
# Runs the test suite N times in a build tree and counts the failures of each
# test, and the starts that gtest-run had to repeat.
#   scripts/repeat-suite.sh [--with-sweep] [--busy] N [BUILD_DIR]   (default: build)
# Without --with-sweep the fault sweep (fault_sweep_tests) is left out.
# --busy keeps the machine busy while the rounds run: per two cores, one shell
# loop that keeps a core busy and one that starts short processes without
# pause (at least one of each); they are stopped at the end.
# The 1-minute load average is sampled every 5 s; each round's line and the
# summary give what was seen. The tree must be built. The wine session is
# started if it does not run, and then stopped at the end. Each round's logs
# are kept in BUILD_DIR/repeat-suite: round-R.log (CTest's console, failing
# tests' output included) and round-R-tests.log (CTest's LastTest.log: every
# test's output), and load.txt (the samples).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
with_sweep=0
busy=0
while [ $# -gt 0 ]; do
  case "$1" in
    --with-sweep) with_sweep=1 ;;
    --busy) busy=1 ;;
    *) break ;;
  esac
  shift
done
rounds=${1:-}
[[ $rounds =~ ^[1-9][0-9]*$ ]] || {
  echo "usage: repeat-suite.sh [--with-sweep] [--busy] N [BUILD_DIR]" >&2
  exit 2
}
build_dir=$(cd "${2:-$root/build}" && pwd)
[ -f "$build_dir/CTestTestfile.cmake" ] || { echo "repeat-suite: $build_dir is not a configured build tree" >&2; exit 2; }
logs=$build_dir/repeat-suite
mkdir -p "$logs"

# What this script started besides the rounds (the load, the sampler), and
# whether it started the wine session: all of it ends with the script.
helpers=()
stop_session=0
cleanup() {
  for pid in "${helpers[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${helpers[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ "$stop_session" = 1 ]; then "$root/scripts/wine-session.sh" stop "$build_dir"; fi
}
trap cleanup EXIT

if [ ! -s "$build_dir/wine-session/display" ]; then
  stop_session=1
  "$root/scripts/wine-session.sh" start "$build_dir"
else
  "$root/scripts/wine-session.sh" start "$build_dir" # restarts a crashed Xvfb, else nothing
fi

if [ "$busy" = 1 ]; then
  pairs=$(($(nproc) / 2))
  [ "$pairs" -ge 1 ] || pairs=1
  for _ in $(seq 1 "$pairs"); do
    bash -c 'while :; do :; done' </dev/null >/dev/null 2>&1 &
    helpers+=($!)
    bash -c 'while :; do /bin/true; done' </dev/null >/dev/null 2>&1 &
    helpers+=($!)
  done
  echo "busy: $pairs loop(s) keeping a core busy and $pairs starting processes without pause"
fi
: >"$logs/load.txt"
(while :; do cut -d' ' -f1 /proc/loadavg >>"$logs/load.txt"; sleep 5; done) </dev/null >/dev/null 2>&1 &
helpers+=($!)
# The lowest, highest and mean sample from line FIRST of load.txt on.
load_seen() {
  tail -n +"$1" "$logs/load.txt" | awk '
    NR == 1 || $1 < min { min = $1 } NR == 1 || $1 > max { max = $1 } { sum += $1 }
    END { if (NR) printf "%.1f to %.1f (mean %.1f)", min, max, sum / NR; else printf "not sampled" }'
}

exclude=()
[ "$with_sweep" = 1 ] || exclude=(-E '^fault_sweep_tests$')
declare -A failed=()
failed_rounds=0
restarts=0
started=$(date +%s)
for round in $(seq 1 "$rounds"); do
  round_samples=$(($(wc -l <"$logs/load.txt") + 1))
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
  echo "round $round: $summary; load average $(load_seen "$round_samples"); starts repeated: $n"
  if [ "$status" -ne 0 ]; then
    failed_rounds=$((failed_rounds + 1))
    for name in $names; do failed[$name]=$((${failed[$name]:-0} + 1)); done
  fi
done

echo "rounds: $rounds ($( [ "$with_sweep" = 1 ] && echo "with" || echo "without") the fault sweep$( [ "$busy" = 1 ] && echo ", busy")," \
  "$(($(date +%s) - started)) s; load average $(load_seen 1);" \
  "rounds with a failure: $failed_rounds; starts repeated by gtest-run: $restarts"
for name in "${!failed[@]}"; do echo "  $name failed in ${failed[$name]} of $rounds rounds"; done | sort
[ "$failed_rounds" -eq 0 ]
