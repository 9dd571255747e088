#!/usr/bin/env bash
# Benchmark of the xref check: builds xref_check_benchmark in BUILD_DIR, starts
# that tree's Windows environment, registers the stand-in vault client and
# runs the benchmark, which prints for N = 10, 100 and 1000 xrefs the vault
# connections, logins and SQL batches of each call and its time, and the
# ratios t(1000)/t(100).
#   scripts/benchmark-xref-check.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$root/build}

cmake -S "$root" -B "$build_dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build_dir" --target xref_check_benchmark vaultclient_standin -j3 >/dev/null

started=no
if [ ! -s "$build_dir/wine-session/display" ] || ! kill -0 "$(cat "$build_dir/wine-session/xvfb.pid" 2>/dev/null)" 2>/dev/null; then
  "$root/scripts/wine-session.sh" start "$build_dir"
  started=yes
fi
stop_session() { if [ "$started" = yes ]; then "$root/scripts/wine-session.sh" stop "$build_dir"; fi; }
trap stop_session EXIT

"$build_dir/wine-run" regsvr32 /s "$build_dir/bin/vaultclient_standin.dll" </dev/null >/dev/null 2>&1
output=$build_dir/xref-check-benchmark.txt
status=0
"$build_dir/wine-run" "$build_dir/bin/xref_check_benchmark.exe" >"$output" 2>&1 </dev/null || status=$?
cat "$output"
exit "$status"
