#!/usr/bin/env bash
# Starts and stops the Windows environment that the tests and the demo run in:
# an Xvfb display and a lingering wineserver on one Wine prefix per build tree.
#
#   wine-session.sh start BUILD_DIR   start Xvfb, make the prefix if needed, boot it
#   wine-session.sh stop  BUILD_DIR   stop the wineserver and the Xvfb this script started
#
# State lives in BUILD_DIR/wine-session: display (":N"), xvfb.pid.
# The prefix is BUILD_DIR/wineprefix.
set -euo pipefail

action=${1:?usage: wine-session.sh start|stop BUILD_DIR}
build_dir=$(cd "${2:?usage: wine-session.sh start|stop BUILD_DIR}" && pwd)
state_dir="$build_dir/wine-session"
export WINEPREFIX="$build_dir/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=" # no Mono/Gecko install prompts

running_xvfb_pid() {
  local pid
  pid=$(cat "$state_dir/xvfb.pid" 2>/dev/null) || return 1
  kill -0 "$pid" 2>/dev/null || return 1
  echo "$pid"
}

start_xvfb() {
  if running_xvfb_pid >/dev/null; then return; fi
  local n=90
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
  echo $! >"$state_dir/xvfb.pid"
  for _ in $(seq 1 100); do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    sleep 0.05
  done
  [ -e "/tmp/.X11-unix/X$n" ] || { echo "wine-session: Xvfb :$n did not start" >&2; exit 1; }
  echo ":$n" >"$state_dir/display"
}

case "$action" in
start)
  mkdir -p "$state_dir"
  start_xvfb
  export DISPLAY
  DISPLAY=$(cat "$state_dir/display")
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i </dev/null >/dev/null 2>&1
    # Without a window manager Wine waits ~2 s whenever a top-level window closes
    # unless its windows are unmanaged.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
    wineserver -w </dev/null >/dev/null 2>&1 || true
  fi
  # A lingering server, and the prefix's system processes booted once with their
  # output detached, so that no later Wine process inherits a test's pipes.
  wineserver -p </dev/null >/dev/null 2>&1
  wine wineboot </dev/null >/dev/null 2>&1
  ;;
stop)
  wineserver -k </dev/null >/dev/null 2>&1 || true
  if pid=$(running_xvfb_pid); then kill "$pid" 2>/dev/null || true; fi
  rm -f "$state_dir/xvfb.pid"
  ;;
*)
  echo "usage: wine-session.sh start|stop BUILD_DIR" >&2
  exit 2
  ;;
esac
