#!/usr/bin/env bash
# The demo: builds the tree in build/, starts the Windows environment and lets
# the stand-in host's runner play examples/demo/demo.script with the add-in and
# the stand-in vault client on the example vault, then prints the transcript (kept in build/demo-transcript.txt).
#   scripts/run-demo.sh [SCRIPT]   (default: examples/demo/demo.script)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$root/build
script=${1:-$root/examples/demo/demo.script}

"$root/scripts/install-deps.sh"

cmake -S "$root" -B "$build_dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build_dir" -j"$(nproc)" >/dev/null

"$root/scripts/wine-session.sh" start "$build_dir"
trap '"$root/scripts/wine-session.sh" stop "$build_dir"' EXIT

# The stand-in vault client, registered in the prefix as the real client would
# be installed, keeps the example vault.
"$build_dir/wine-run" regsvr32 /s "$build_dir/bin/vaultclient_standin.dll" </dev/null >/dev/null 2>&1
export VAULT_STANDIN_DESCRIPTION="$root/examples/vaults/demo.vault"

# The transcript goes to a file first: Wine processes that the runner starts
# (its desktop) may keep an inherited pipe open after the runner has ended.
transcript=$build_dir/demo-transcript.txt
status=0
"$build_dir/wine-run" "$build_dir/bin/acad_standin_runner.exe" "$script" >"$transcript" 2>&1 </dev/null || status=$?
cat "$transcript"
exit "$status"
