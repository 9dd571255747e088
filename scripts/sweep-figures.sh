#!/usr/bin/env bash
# Runs the fault sweep (fault_sweep_tests) and the hostile-input programs
# (tests/hostile) in BUILD_DIR and writes docs/reliability.md from
# scripts/reliability.md.in: per sweep scenario the call sites found, the runs
# made with one of them failing, the runs that broke a promise and the cases
# marked as known failures; per hostile-input program the inputs tried.
#   scripts/sweep-figures.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$root/build}
[ $# -le 1 ] || { echo "usage: scripts/sweep-figures.sh [BUILD_DIR]" >&2; exit 2; }
[ -f "$build_dir/CMakeCache.txt" ] || [ ! -e "$build_dir" ] ||
  { echo "sweep-figures: $build_dir is not a build tree" >&2; exit 2; }
build_dir=$(mkdir -p "$build_dir" && cd "$build_dir" && pwd)
hostile_programs=(hostile_settings_tests hostile_vault_answers_tests hostile_paths_tests hostile_drawings_tests)

cmake -S "$root" -B "$build_dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build_dir" --target fault_sweep_tests "${hostile_programs[@]}" vaultclient_standin -j3 >/dev/null

started=no
if [ ! -s "$build_dir/wine-session/display" ] || ! kill -0 "$(cat "$build_dir/wine-session/xvfb.pid" 2>/dev/null)" 2>/dev/null; then
  "$root/scripts/wine-session.sh" start "$build_dir"
  started=yes
fi
stop_session() { if [ "$started" = yes ]; then "$root/scripts/wine-session.sh" stop "$build_dir"; fi; }
trap stop_session EXIT

"$build_dir/wine-run" regsvr32 /s "$build_dir/bin/vaultclient_standin.dll" </dev/null >/dev/null 2>&1
figures=$build_dir/sweep-figures.tsv
output=$build_dir/sweep-output.txt
rm -f "$figures"
status=0
QUARVEL_SWEEP_FIGURES="Z:$figures" "$build_dir/wine-run" "$build_dir/bin/fault_sweep_tests.exe" --gtest_color=no \
  >"$output" 2>&1 </dev/null || status=$?
[ -s "$figures" ] || { echo "sweep-figures: the sweep wrote no figures (exit $status); see $output" >&2; exit 1; }
result=$(grep -E '^\[  (PASSED|FAILED)  \] [0-9]+ test' "$output" | head -1 || true)
known=$(grep '^\[ KNOWN    \]' "$output" | sed 's/^\[ KNOWN    \] /- /' || true)

sweep_table=$(tail -n +2 "$figures" | tr -d '\r' | awk -F'\t' '{ printf "| %s | %s | %s | %s | %s | %s |\n", $1, $2, $3, $4, $5, $6;
    sites += $2; runs += $3; failed += $4; known += $5; secs += $6 }
    END { printf "| **total** | %d | %d | %d | %d | %.1f |", sites, runs, failed, known, secs }')

# Each hostile-input program: its cases (one input each), the failed ones, its time.
hostile_table=
total_inputs=0
total_failed=0
for program in "${hostile_programs[@]}"; do
  log=$build_dir/$program-output.txt
  start=$(date +%s%N)
  "$build_dir/wine-run" "$build_dir/bin/$program.exe" --gtest_color=no >"$log" 2>&1 </dev/null || status=$?
  seconds=$(awk -v from="$start" -v to="$(date +%s%N)" 'BEGIN { printf "%.1f", (to - from) / 1e9 }')
  inputs=$(sed -n 's/^\[==========\] \([0-9]*\) tests\? from .* ran\..*/\1/p' "$log" | tail -1)
  failed=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) tests\?, listed below:/\1/p' "$log" | tail -1)
  [ -n "$inputs" ] || { echo "sweep-figures: $program did not run to its end; see $log" >&2; status=1; inputs=0; }
  failed=${failed:-0}
  total_inputs=$((total_inputs + inputs))
  total_failed=$((total_failed + failed))
  hostile_table+=$(printf '| `%s` | %s | %s | %s |' "$program" "$inputs" "$failed" "$seconds")$'\n'
done
hostile_table+="| **total** | $total_inputs | $total_failed | |"

SWEEP_TABLE="$sweep_table" SWEEP_RESULT="${result:-no result line (exit $status)}" KNOWN="${known:-none.}" \
HOSTILE_TABLE="$hostile_table" python3 - "$root/scripts/reliability.md.in" "$root/docs/reliability.md" <<'PY'
import os, sys
page = open(sys.argv[1], encoding="utf-8").read()
for key in ("SWEEP_TABLE", "SWEEP_RESULT", "KNOWN", "HOSTILE_TABLE"):
    page = page.replace("@" + key + "@", os.environ[key])
open(sys.argv[2], "w", encoding="utf-8").write(page)
PY
cat "$root/docs/reliability.md"
exit "$status"
