#!/usr/bin/env bash
# Finds what a test program leaves in the tests' Wine prefix when it is stopped
# in the middle, as CTest's time-out or Ctrl-C stops it: each program is run,
# killed (SIGKILL to its whole process group) after a number of seconds, and
# the prefix compared with its state before (the registry below Software of
# HKLM and HKCU, and a listing of drive_c with permissions, Wine's read-only
# attribute). The differences are written to OUT/PROGRAM-at-Ns.diff; after each
# kill the prefix is cleared of the known left-overs again (with the tests'
# own clearing program, leftovers.exe clear) and compared once more, so that anything the clearing
# misses shows as OUT/PROGRAM-at-Ns.kept.
#
#   leftover-scan.sh BUILD_DIR OUT "SECONDS..." PROGRAM...
#
# e.g. leftover-scan.sh build /tmp/scan "1 3 6" app_module_tests hostile_settings_tests
# The build's wine session must run (scripts/wine-session.sh start BUILD_DIR).
set -uo pipefail
[ $# -ge 4 ] || { echo "usage: leftover-scan.sh BUILD_DIR OUT \"SECONDS...\" PROGRAM..." >&2; exit 2; }
build=$(cd "$1" && pwd)
out=$2
points=$3
shift 3
mkdir -p "$out"
run="$build/wine-run"
prefix="$build/wineprefix"
# The programs: the build's bin folder, or a copy of it (LEFTOVER_SCAN_BIN), so
# that the build may go on meanwhile.
bin=${LEFTOVER_SCAN_BIN:-$build/bin}
clear_program="$bin/leftovers.exe"

snapshot() {  # snapshot FILE
  local f=$1 key
  : >"$f"
  for key in 'HKLM\Software' 'HKCU\Software'; do
    rm -f "$out/.export.reg"
    "$run" reg export "$key" 'Z:'"$(printf '%s' "$out/.export.reg" | tr / '\\')" /y >/dev/null 2>&1
    # UTF-16 to UTF-8; Wine's own bookkeeping keys change by themselves.
    iconv -f UTF-16LE -t UTF-8 "$out/.export.reg" 2>/dev/null | tr -d '\r' |
      awk '/^\[/{skip = ($0 ~ /\\Wine\\|\\Microsoft\\Windows\\CurrentVersion\\Explorer|\\Microsoft\\Windows NT\\CurrentVersion\\Perflib/)} !skip' >>"$f"
  done
  (cd "$prefix/drive_c" &&
    find . \( -path ./windows -o -path './users/*/AppData/Local/Microsoft' \) -prune -o -printf '%M %s %p\n' | sort
    find ./windows/temp -printf '%M %s %p\n' 2>/dev/null | sort
    find ../dosdevices/unc -printf '%M %s %p\n' 2>/dev/null | sort) >>"$f"
}

clear_prefix() {
  "$run" "$clear_program" clear >/dev/null 2>&1 || echo "leftovers.exe clear failed" >&2
}

clear_prefix
snapshot "$out/baseline.txt"
for program in "$@"; do
  exe="$bin/$program.exe"
  [ -f "$exe" ] || { echo "no such program: $exe" >&2; continue; }
  for at in $points; do
    setsid "$run" "$exe" --gtest_color=no >"$out/$program-at-${at}s.log" 2>&1 &
    pid=$!
    sleep "$at"
    ended=0
    kill -0 "$pid" 2>/dev/null || ended=1
    kill -KILL -- "-$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    snapshot "$out/after.txt"
    diff "$out/baseline.txt" "$out/after.txt" >"$out/$program-at-${at}s.diff"
    clear_prefix
    snapshot "$out/cleared.txt"
    diff "$out/baseline.txt" "$out/cleared.txt" >"$out/$program-at-${at}s.kept"
    last=$(grep -E '^\[ (RUN|  OK|  FAILED) ' "$out/$program-at-${at}s.log" | tail -n1)
    printf '%-34s %4ss %s diff %5d lines, kept %4d lines; last: %s\n' "$program" "$at" \
      "$([ $ended = 1 ] && echo "(had ended)" || echo "(killed)  ")" \
      "$(wc -l <"$out/$program-at-${at}s.diff")" "$(wc -l <"$out/$program-at-${at}s.kept")" "$last"
    # A kept difference stays in the baseline, so that later programs' reports show only their own.
    [ -s "$out/$program-at-${at}s.kept" ] && cp "$out/cleared.txt" "$out/baseline.txt"
  done
done
rm -f "$out/.export.reg" "$out/after.txt" "$out/cleared.txt"
