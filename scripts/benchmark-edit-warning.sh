#!/usr/bin/env bash
# Benchmark of the edit warning's common path: builds edit_warning_benchmark
# in BUILD_DIR, starts that tree's Windows environment, registers the stand-in
# vault client and runs the benchmark, which prints the cost per document
# event of CheckEditWarning for documents already seen, the cost of one bare
# RegQueryValueExW of a DWORD, their ratio, and how often the vault was asked.
#   scripts/benchmark-edit-warning.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$root/build}

cmake -S "$root" -B "$build_dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build_dir" --target edit_warning_benchmark vaultclient_standin QuarvelAcad -j3 >/dev/null

started=no
if [ ! -s "$build_dir/wine-session/display" ] || ! kill -0 "$(cat "$build_dir/wine-session/xvfb.pid" 2>/dev/null)" 2>/dev/null; then
  "$root/scripts/wine-session.sh" start "$build_dir"
  started=yes
fi
stop_session() { if [ "$started" = yes ]; then "$root/scripts/wine-session.sh" stop "$build_dir"; fi; }
trap stop_session EXIT

"$build_dir/wine-run" regsvr32 /s "$build_dir/bin/vaultclient_standin.dll" </dev/null >/dev/null 2>&1
output=$build_dir/edit-warning-benchmark.txt
status=0
"$build_dir/wine-run" "$build_dir/bin/edit_warning_benchmark.exe" >"$output" 2>&1 </dev/null || status=$?
cat "$output"
exit "$status"
