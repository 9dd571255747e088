#!/usr/bin/env bash
# Runs the fault sweep (fault_sweep_tests) in BUILD_DIR and writes its figures
# to docs/reliability.md: per scenario the vault call sites found, the runs
# made with one of them failing, the runs that broke a promise and the cases
# marked as known failures.
#   scripts/sweep-figures.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$root/build}
[ $# -le 1 ] || { echo "usage: scripts/sweep-figures.sh [BUILD_DIR]" >&2; exit 2; }
[ -f "$build_dir/CMakeCache.txt" ] || [ ! -e "$build_dir" ] ||
  { echo "sweep-figures: $build_dir is not a build tree" >&2; exit 2; }
build_dir=$(mkdir -p "$build_dir" && cd "$build_dir" && pwd)

cmake -S "$root" -B "$build_dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build_dir" --target fault_sweep_tests vaultclient_standin -j3 >/dev/null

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

{
  cat <<'HEAD'
# Reliability: the fault sweep

`fault_sweep_tests` (`tests/sweep/`) runs each scenario of its table once on
the example vault (`examples/vaults/demo.vault`) with the stand-in vault
client's journal on, takes every distinct vault call site of the journal
(`Interface.Method`, the class's creation and `Run`; `QueryInterface` aside)
and runs the scenario again once per call site and failure code with that
call failing once: E_FAIL, RPC_E_DISCONNECTED and the vault's own codes the
call can answer (`GetVaultNameForPath`: E_KIV_KEY_NOT_FOUND;
`GetFileAndFolder`: E_KIV_FILE_NOT_FOUND, E_KIV_PERMISSION_DENIED; `CheckOut`:
E_KIV_FILE_SHARE_ERROR, E_KIV_RCE_ERROR; `Authorize`, `ExecuteSql`:
E_KIV_PERMISSION_DENIED; `GetRootFolderPath`, `ExecuteSql`,
`GetSessionItem`: E_KIV_NOT_LOGGED_IN). E_OUTOFMEMORY is swept only with
`QUARVEL_SWEEP_ALL_CODES=1` (the add-in handles it as it handles E_FAIL; the
full list keeps the program far beyond its time budget).

Every run must return; leave no "exception" on the command line; leave no
vault object alive, no database object open, no reactor or select-file
callback registered after unload; tell the user (a message box, dialog or
command-line text the clean run did not give) unless the call is one whose
failure is silent by design (a translated text falls back to the add-in's
own); and leave the drawing open where the command opens it again.

Regenerate this page with `scripts/sweep-figures.sh [BUILD_DIR]`.

## Faults the sweep found

- The get-version dialog: a vault error shown while it reads the versions
  (its message box owned by the host's main window) enabled the main window
  again when the box closed, although the dialog was still modal over it: the
  user could work in the drawing behind the dialog, and the dialog was no
  longer treated as modal. The dialog now keeps its owner disabled after its
  initialisation, as the modal loop left it (`ui/GetVersionDialog.cpp`).

## Figures

| scenario | call sites | faulted runs | failed | known failures | seconds |
|---|---|---|---|---|---|
HEAD
  tail -n +2 "$figures" | tr -d '\r' | awk -F'\t' '{ printf "| %s | %s | %s | %s | %s | %s |\n", $1, $2, $3, $4, $5, $6;
    sites += $2; runs += $3; failed += $4; known += $5; secs += $6 }
    END { printf "| **total** | %d | %d | %d | %d | %.1f |\n", sites, runs, failed, known, secs }'
  echo
  echo "Result: ${result:-no result line (exit $status)}"
  echo
  echo "## Known failures (skipped, reason printed by the sweep)"
  echo
  if [ -n "$known" ]; then echo "$known"; else echo "None."; fi
} >"$root/docs/reliability.md"
cat "$root/docs/reliability.md"
exit "$status"
