#!/usr/bin/env bash
# The demo: builds the tree in build/, starts a Windows environment of its own
# (prefix build/demo/wineprefix, made afresh each run, so the demo neither sees
# nor leaves anything in the tests' prefix) and lets the stand-in host's runner
# play examples/demo/demo.script with the add-in and the stand-in vault client
# on the example vault, then prints the transcript (kept in
# build/demo-transcript-acdbN.txt, one per host release N, so that the
# releases' transcripts can be compared).
#   scripts/run-demo.sh [--release N] [SCRIPT]   (default: examples/demo/demo.script)
# --release N (17 to 22, default 22) plays it with the module built for host
# release acdbN (bin/acdbN/QuarvelAcad.arx, as ${BIN}/QuarvelAcad.arx of the
# script) in the runner of that release (acad_standin_runnerN.exe).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$root/build
demo_dir=$build_dir/demo
release=22
if [ "${1:-}" = "--release" ]; then
  release=${2:-}
  shift 2 || true
fi
case "$release" in
  17|18|19|20|21|22) ;;
  *) echo "run-demo: --release takes a host release from 17 to 22, not '$release'" >&2; exit 2 ;;
esac
script=${1:-$root/examples/demo/demo.script}
[ -f "$script" ] || { echo "run-demo: no such script: $script" >&2; exit 2; }
if [ "$release" = 22 ]; then
  runner=$build_dir/bin/acad_standin_runner.exe
  runner_args=()
else
  runner=$build_dir/bin/acad_standin_runner$release.exe
  # The release's own folder, as Wine's Z: drive shows it.
  release_bin=$build_dir/bin/acdb$release
  runner_args=(--bin "Z:${release_bin//\//\\}")
fi

step() { echo "== $(date +%H:%M:%S) $*"; }

step "Packages (installs what is missing)"
"$root/scripts/install-deps.sh"

step "Configuring $build_dir"
cmake -S "$root" -B "$build_dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-w64-x86_64.cmake" >/dev/null

# The whole build log goes to a file; the terminal shows each target as it is
# done, and the end of the log if the build fails.
build_log=$build_dir/demo-build.log
step "Building (the first time about 10 minutes, up to 15 on a busy machine; log: $build_log)"
set +e
cmake --build "$build_dir" -j"$(nproc)" 2>&1 | tee "$build_log" | grep --line-buffered -E '^\[ *[0-9]+%\] Built target '
status=${PIPESTATUS[0]}
set -e
if [ "$status" -ne 0 ]; then
  tail -n 40 "$build_log"
  echo "run-demo: the build failed (log: $build_log)" >&2
  exit 1
fi

step "Starting the demo's Windows session (a fresh prefix: about half a minute)"
mkdir -p "$demo_dir"
"$root/scripts/wine-session.sh" stop "$demo_dir"
rm -rf "$demo_dir/wineprefix"
"$root/scripts/wine-session.sh" start "$demo_dir"
trap '"$root/scripts/wine-session.sh" stop "$demo_dir"' EXIT

# The stand-in vault client, registered in the prefix as the real client would
# be installed, keeps the example vault.
"$root/scripts/wine-session.sh" run "$demo_dir" regsvr32 /s "$build_dir/bin/vaultclient_standin.dll" </dev/null >/dev/null 2>&1
export VAULT_STANDIN_DESCRIPTION="$root/examples/vaults/demo.vault"

# The transcript goes to a file first: Wine processes that the runner starts
# (its desktop) may keep an inherited pipe open after the runner has ended.
step "Playing $script (host release acdb$release)"
transcript=$build_dir/demo-transcript-acdb$release.txt
status=0
"$root/scripts/wine-session.sh" run "$demo_dir" "$runner" "${runner_args[@]}" "$script" \
  >"$transcript" 2>&1 </dev/null || status=$?
cat "$transcript"
step "Demo ended with exit code $status (transcript: $transcript)"
exit "$status"
