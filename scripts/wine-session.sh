#!/usr/bin/env bash
# Starts and stops the Windows environment that the tests and the demo run in:
# an Xvfb display and a lingering wineserver on one Wine prefix per session folder
# (a build tree, or a folder of its own such as the demo's).
#
#   wine-session.sh start DIR            start Xvfb, make the prefix if needed (with
#                                        Wine's caption button font), boot it
#                                        (nothing to do for what already runs)
#   wine-session.sh stop  DIR            stop the wineserver and the Xvfb of DIR's session
#   wine-session.sh run   DIR PROGRAM [ARG...]
#                                        run a Windows program in DIR's running session
#
# State lives in DIR/wine-session, only while the session runs: display (":N"),
# xvfb.pid, server-display (the display and Xvfb the server was started with),
# and the desktop keeper (wine-desktop-keeper.exe, built from
# scripts/wine-desktop-keeper.c; desktop-keeper.pid; desktop-keeper.log).
# The prefix is DIR/wineprefix.
set -euo pipefail
scripts_dir=$(cd "$(dirname "$0")" && pwd)
# A step that fails says which, so that a session that did not start is not a silent exit 1.
trap 'status=$?; echo "wine-session: ${action:-} failed at line $LINENO: $BASH_COMMAND (exit $status)" >&2' ERR

usage() {
  echo "usage: wine-session.sh start|stop DIR | run DIR PROGRAM [ARG...]" >&2
  exit 2
}

action=${1:-}
dir_arg=${2:-}
case "$action" in start|stop|run) ;; *) usage ;; esac
[ -n "$dir_arg" ] || usage
[ -d "$dir_arg" ] || { echo "wine-session: no such folder: $dir_arg" >&2; exit 2; }
session_dir=$(cd "$dir_arg" && pwd)
state_dir="$session_dir/wine-session"
export WINEPREFIX="$session_dir/wineprefix"
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml=" # no Mono/Gecko install prompts

# Wine without its preloader (Debian's) maps Windows' shared user data page at
# its fixed address 0x7ffe0000 only after Linux has placed the loader's heap,
# which Linux puts anywhere in the gigabyte above the loader (0x7d000000): now
# and then (one start in about 2,000 here) a start finds the page taken and
# ends ("failed to map the shared user data: c0000018"). Without address
# randomization the heap follows the loader, far below that page. Child
# processes inherit it.
wine() { setarch "$(uname -m)" --addr-no-randomize wine "$@"; }

# The PID of the Xvfb this session started, when it still runs: the PID in
# xvfb.pid must be an Xvfb process serving the display in the display file (a
# PID left by a dead Xvfb may since belong to anything else).
running_xvfb_pid() {
  local pid display cmdline
  pid=$(cat "$state_dir/xvfb.pid" 2>/dev/null) || return 1
  display=$(cat "$state_dir/display" 2>/dev/null) || return 1
  [[ $pid =~ ^[0-9]+$ && $display =~ ^:[0-9]+$ ]] || return 1
  cmdline=$(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline") || return 1
  [[ $cmdline == "Xvfb $display "* ]] || return 1
  # Xvfb writes its PID into the display's lock file.
  [ "$(tr -d ' \n' 2>/dev/null <"/tmp/.X${display#:}-lock")" = "$pid" ] || return 1
  [ -S "/tmp/.X11-unix/X${display#:}" ] || return 1
  echo "$pid"
}

# The PID of the wineserver of this prefix, when one runs. Wine names its
# server folder after the prefix's device and inode, and the server runs in it.
running_wineserver_pid() {
  [ -d "$WINEPREFIX" ] || return 1
  local id cwd
  id=$(stat -c 'server-%D-' "$WINEPREFIX")$(printf '%x' "$(stat -c '%i' "$WINEPREFIX")")
  cwd=$(find /proc -mindepth 2 -maxdepth 2 -name cwd -lname "*/$id" 2>/dev/null | head -n1)
  [ -n "$cwd" ] || return 1
  cwd=${cwd#/proc/}
  echo "${cwd%/cwd}"
}

# Xvfb locks its display (/tmp/.X<N>-lock, made atomically, holding its PID)
# and ends at once when another server holds it, so sessions started at the
# same time never share a display: the loser moves on to the next number.
start_xvfb() {
  if running_xvfb_pid >/dev/null; then return; fi
  rm -f "$state_dir/display" "$state_dir/xvfb.pid"
  local n pid
  for n in $(seq 90 189); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 1 200); do
      kill -0 "$pid" 2>/dev/null || break
      if [ -S "/tmp/.X11-unix/X$n" ] && [ "$(tr -d ' \n' 2>/dev/null <"/tmp/.X$n-lock")" = "$pid" ]; then
        echo "$pid" >"$state_dir/xvfb.pid"
        echo ":$n" >"$state_dir/display"
        return
      fi
      sleep 0.05
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  echo "wine-session: Xvfb did not start (displays :90 to :189 tried)" >&2
  exit 1
}

# Wine draws the caption buttons (a window's close box, ...) with glyphs of its
# Marlett font. Debian's Wine keeps its own fonts in /usr/share/wine/fonts
# (package fonts-wine) but does not load them from there, so the font goes into
# the prefix's Fonts folder; without it a close box shows the letter "r".
install_caption_font() {
  local fonts="$WINEPREFIX/drive_c/windows/Fonts" wine_bin dir
  wine_bin=$(readlink -f "$(command -v wine)")
  for dir in "${wine_bin%/*}/../share/wine/fonts" /usr/share/wine/fonts; do
    [ -f "$dir/marlett.ttf" ] || continue
    cmp -s "$dir/marlett.ttf" "$fonts/marlett.ttf" && return
    mkdir -p "$fonts"
    cp "$dir/marlett.ttf" "$fonts/marlett.ttf.part"
    mv -f "$fonts/marlett.ttf.part" "$fonts/marlett.ttf"
    return
  done
  echo "wine-session: Wine's marlett.ttf not found (Debian package fonts-wine): caption buttons show letters" >&2
}

# The PID of the session's desktop keeper, when it runs.
running_keeper_pid() {
  local pid cmdline
  pid=$(cat "$state_dir/desktop-keeper.pid" 2>/dev/null) || return 1
  [[ $pid =~ ^[0-9]+$ ]] || return 1
  cmdline=$(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline") || return 1
  [[ $cmdline == *wine-desktop-keeper.exe* ]] || return 1
  echo "$pid"
}

# The session's desktop and its desktop process are made once, here, and kept
# until the session stops by a process that stays on the desktop (see
# scripts/wine-desktop-keeper.c): no test program ever starts a desktop
# process, hands it its handles or fails its first window because that start
# failed. A keeper that could not make its window (the desktop process's start
# failed) is started again on a new desktop: Wine closes the old one a second
# after its last user has gone.
start_desktop_keeper() {
  local keeper="$state_dir/wine-desktop-keeper.exe" log="$state_dir/desktop-keeper.log" pid attempt
  if running_keeper_pid >/dev/null; then return; fi
  x86_64-w64-mingw32-gcc-posix -O2 -Wall -o "$keeper.part" "$scripts_dir/wine-desktop-keeper.c"
  mv -f "$keeper.part" "$keeper"
  for attempt in 1 2 3; do
    setarch "$(uname -m)" --addr-no-randomize wine "$keeper" </dev/null >"$log" 2>&1 &
    pid=$!
    echo "$pid" >"$state_dir/desktop-keeper.pid"
    # Up to two minutes: a desktop process starts in well under a second
    # idle, in seconds on a busy machine.
    for _ in $(seq 1 1200); do
      if grep -q '^ready' "$log"; then return; fi
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo "wine-session: the desktop keeper's start $attempt failed: $(tr '\n' ' ' <"$log")" >&2
    sleep 2
  done
  rm -f "$state_dir/desktop-keeper.pid"
  echo "wine-session: the desktop process did not start (3 tries)" >&2
  exit 1
}

case "$action" in
start)
  mkdir -p "$state_dir"
  start_xvfb
  export DISPLAY
  DISPLAY=$(cat "$state_dir/display")
  if running_wineserver_pid >/dev/null; then
    # The session runs already, unless the server of this prefix outlived the
    # Xvfb it was started with (its processes lost their display): then the
    # server starts afresh.
    if [ "$(cat "$state_dir/server-display" 2>/dev/null)" = "$DISPLAY $(cat "$state_dir/xvfb.pid")" ]; then
      start_desktop_keeper
      exit 0
    fi
    wineserver -k </dev/null >/dev/null 2>&1 || true
    wineserver -w </dev/null >/dev/null 2>&1 || true
  fi
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wine wineboot -i </dev/null >/dev/null 2>&1
    # Without a window manager Wine waits ~2 s whenever a top-level window closes
    # unless its windows are unmanaged.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
    wineserver -w </dev/null >/dev/null 2>&1 || true
  fi
  install_caption_font
  # A lingering server, and the prefix's system processes booted once with their
  # output detached, so that no later Wine process inherits a test's pipes.
  wineserver -p </dev/null >/dev/null 2>&1 || running_wineserver_pid >/dev/null || {
    echo "wine-session: wineserver did not start for $WINEPREFIX" >&2
    exit 1
  }
  echo "$DISPLAY $(cat "$state_dir/xvfb.pid")" >"$state_dir/server-display"
  wine wineboot </dev/null >/dev/null 2>&1
  start_desktop_keeper
  ;;
stop)
  if running_wineserver_pid >/dev/null; then
    wineserver -k </dev/null >/dev/null 2>&1 || true
    wineserver -w </dev/null >/dev/null 2>&1 || true
  fi
  if pid=$(running_xvfb_pid); then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  fi
  rm -f "$state_dir/display" "$state_dir/xvfb.pid" "$state_dir/server-display" \
    "$state_dir/desktop-keeper.pid" "$state_dir/desktop-keeper.log" "$state_dir/wine-desktop-keeper.exe"
  ;;
run)
  shift 2
  [ $# -gt 0 ] || usage
  running_xvfb_pid >/dev/null && running_wineserver_pid >/dev/null || {
    echo "wine-session: no wine session; run scripts/wine-session.sh start $session_dir" >&2
    exit 125
  }
  export DISPLAY
  DISPLAY=$(cat "$state_dir/display")
  exec setarch "$(uname -m)" --addr-no-randomize wine "$@"
  ;;
esac
