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
and runs the scenario again once per call site and failure code with the
site's first call failing: E_FAIL, RPC_E_DISCONNECTED and the vault's own
codes the call can answer (`GetVaultNameForPath`: E_KIV_KEY_NOT_FOUND;
`GetFileAndFolder`: E_KIV_FILE_NOT_FOUND, E_KIV_PERMISSION_DENIED; `CheckOut`:
E_KIV_FILE_SHARE_ERROR, E_KIV_RCE_ERROR; `Authorize`, `ExecuteSql`:
E_KIV_PERMISSION_DENIED; `GetRootFolderPath`, `ExecuteSql`,
`GetSessionItem`: E_KIV_NOT_LOGGED_IN). E_OUTOFMEMORY is swept only with
`QUARVEL_SWEEP_ALL_CODES=1` (the add-in handles it as it handles E_FAIL; the
full list keeps the program far beyond its time budget).

The scenarios: the 17 commands (`lock`, `unlock` and `asklock` on a drawing
with unsaved changes); the edit warning of a drawing's first change; the
select-file callback (a free vault file chosen in the host's OPEN with
`Autolock` on, the check-out offer taken); the xref context menu (built from
the right-clicked xref's vault state, its check-out chosen); a tick of the
status window's monitoring timer over a drawing with xrefs (the refresh
button runs the same refresh); the document notifications that reach the
vault: a drawing opened and activated, a drawing saved (both read the
drawing's status for the status window) and the drawing closed by `unlock`
(the deferred check-in begins); and the hidden window's check-in posted
after that close. The other notifications make no vault call: a document
closing only forgets it, a document created is not listened to, and a
document activated again shows the status kept for it. Where a row's action
begins with work that another row sweeps (the `unlock` before the close or
before the hidden window's message), only the calls after it are failed: the
fault rule fires at the site's first call from that point (`from=N`).

Every run must return; leave no "exception" on the command line; leave no
vault object alive and no database object open; leave nothing registered
with the host after unload (reactors balanced; no select-file callback or
object context menu still registered when the unload message returned, as
the host's `UiHooksLeftAtLastUnload` reports, and none registered after it);
tell the user, i.e. show a message box, dialog or command-line line that the
clean run did not show (a box or dialog that merely did not come tells
nothing), unless the row's Part defines silence for that call; leave the
drawing open where the command opens it again; and keep a drawing's unsaved
changes: a drawing modified when the action began must still be open and
modified, or have been saved, or the user must have been asked (a yes/no,
yes/no/cancel or OK/cancel box) — otherwise the run fails with "unsaved
changes lost".

Silences the rows allow, each from its Part: translated texts that cannot be
read (the English defaults are shown); the lookup of the current drawing
(`lock`, `locksilent`, `unlock`, `asklock`: no vault, offline, login refused
end silently), of the file chosen in the open dialog (opened without an
offer); the edit warning's lookup, also where a command's change brings the
warning (`update`); an xref's lookup (`lockxref`, `unlockxref`, `editxref`;
the context menu only for no vault or no such file: a menu without vault
items); a file's status read for the status window or `properties` with no
vault, the file not found or not visible, or the login refused (shown as not
in the vault, no dialog); `getlatestxrefs` with no vault
or an xref file not found; `getxrefversion` with no vault or file not found
(empty list); `getxrefver2`'s shell fetch.

`QUARVEL_SWEEP_VERBOSE=1` prints what the user saw in every faulted run.
Regenerate this page with `scripts/sweep-figures.sh [BUILD_DIR]`.

## Faults the sweep found

- The get-version dialog: a vault error shown while it reads the versions
  (its message box owned by the host's main window) enabled the main window
  again when the box closed, although the dialog was still modal over it: the
  user could work in the drawing behind the dialog, and the dialog was no
  longer treated as modal. The dialog now keeps its owner disabled after its
  initialisation, as the modal loop left it (`ui/GetVersionDialog.cpp`).
- The deferred check-in: when the drawing that `unlock` saved and closed
  could not be looked up again in the vault (a vault error, the vault
  unreachable, the login refused, the file not found) or its name could not
  be read, the check-in was dropped without a word: the user took the
  drawing for checked in while the file stayed checked out. The add-in now
  shows "Error checking in file." (with the vault's text for a vault error)
  when the check-in cannot be started (`workflows/DocumentEvents.cpp`; the
  sweep's "document closed" row is its regression).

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
