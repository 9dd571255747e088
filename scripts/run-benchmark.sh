#!/usr/bin/env bash
# Builds one benchmark program in BUILD_DIR, starts that tree's Windows
# environment if it is not running, registers the stand-in vault client, runs
# the program and prints what it printed (also kept in BUILD_DIR/NAME.txt).
# The scripts benchmark-*.sh name the program; this one does the rest.
#   scripts/run-benchmark.sh PROGRAM BUILD_DIR [EXTRA_TARGET...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:?usage: run-benchmark.sh PROGRAM BUILD_DIR [EXTRA_TARGET...]}
build_dir=${2:?usage: run-benchmark.sh PROGRAM BUILD_DIR [EXTRA_TARGET...]}
shift 2

cmake -S "$root" -B "$build_dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build_dir" --target "$program" vaultclient_standin "$@" -j3 >/dev/null

started=no
if [ ! -s "$build_dir/wine-session/display" ] || ! kill -0 "$(cat "$build_dir/wine-session/xvfb.pid" 2>/dev/null)" 2>/dev/null; then
  "$root/scripts/wine-session.sh" start "$build_dir"
  started=yes
fi
stop_session() { if [ "$started" = yes ]; then "$root/scripts/wine-session.sh" stop "$build_dir"; fi; }
trap stop_session EXIT

"$build_dir/wine-run" regsvr32 /s "$build_dir/bin/vaultclient_standin.dll" </dev/null >/dev/null 2>&1
output=$build_dir/$program.txt
status=0
"$build_dir/wine-run" "$build_dir/bin/$program.exe" >"$output" 2>&1 </dev/null || status=$?
cat "$output"
exit "$status"
