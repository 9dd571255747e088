#!/usr/bin/env bash
# What the wine session (scripts/wine-session.sh) guarantees every program:
# - its desktop, and the desktop's process, are kept while no program runs: a
#   program started after the session was left idle for longer than Wine keeps
#   an unused desktop (a second after its last user has gone) finds the desktop
#   process running, started before it, and its first window starts none;
# - its Wine processes run without address randomization (personality
#   ADDR_NO_RANDOMIZE), those started through wine-run and the session's own
#   (the desktop keeper, the desktop process) alike: with it, a start fails now
#   and then when Linux has put the loader's heap over the page Wine must map
#   at a fixed address.
#   wine_session_test.sh GTEST_RUN TOOLCHAIN_TESTS.exe
set -u
gtest_run=$1 program=$2
build_dir=$(cd "$(dirname "$gtest_run")" && pwd)
prefix=$build_dir/wineprefix
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

sleep 3
"$gtest_run" "$program" --gtest_filter=Toolchain.TheDesktopProcessRunsBeforeAProgramsFirstWindow ||
  fail "a program found no desktop process started before it"

# A program of the build, kept running on a pipe while the processes are read.
coproc command_interpreter { "$build_dir/wine-run" cmd.exe /q 2>/dev/null; }
echo "echo started" >&"${command_interpreter[1]}"
started=no
while read -r -t 60 line <&"${command_interpreter[0]}"; do
  [[ $line == started* ]] && { started=yes; break; }
done
[ "$started" = yes ] || fail "cmd.exe did not start through wine-run"

# Wine's processes of this prefix: run by its loader, with the prefix in their environment.
declare -A seen=()
for dir in /proc/[0-9]*; do
  [[ $(readlink "$dir/exe" 2>/dev/null) == */wine64* ]] || continue
  tr '\0' '\n' 2>/dev/null <"$dir/environ" | grep -qxF "WINEPREFIX=$prefix" || continue
  cmdline=$(tr '\0' ' ' 2>/dev/null <"$dir/cmdline") || continue
  personality=$(cat "$dir/personality" 2>/dev/null) || continue
  case "$cmdline" in
    *wine-desktop-keeper.exe*) what=keeper ;;
    *"explorer.exe /desktop"*) what=desktop ;;
    *cmd.exe*) what=program ;;
    *) what=other ;;
  esac
  seen[$what]=yes
  # ADDR_NO_RANDOMIZE is 0x0040000.
  if (( (16#$personality & 16#0040000) == 0 )); then
    fail "${dir#/proc/} ($what: $cmdline) runs with address randomization (personality $personality)"
  fi
done
for what in keeper desktop program; do
  [ "${seen[$what]:-}" = yes ] || fail "no $what process of $prefix found"
done

exec {command_interpreter[1]}>&-
wait "$command_interpreter_PID" 2>/dev/null

[ "$failures" -eq 0 ] && echo "ok: the session's desktop process and its processes' address space"
[ "$failures" -eq 0 ]
