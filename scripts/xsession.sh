# shellcheck shell=bash
# Private X session for end-to-end tests and benchmarks. Source this file:
#
#   source scripts/xsession.sh
#   xsession_start || exit 1        # Xvfb + openbox + trayer, exports DISPLAY
#   trap xsession_stop EXIT         # or call xsession_stop yourself
#   ...
#   xsession_screenshot shot.png
#   xsession_stop
#
# The functions work in shells with or without "set -e". Each session picks
# its own free display (Xvfb -displayfd) and keeps its files in its own
# temporary folder, so several can run at the same time. XSESSION_GEOMETRY
# (default 1280x1024x24) sets the screen size before xsession_start.
# After xsession_start these are set:
#   DISPLAY, XAUTHORITY   the session's display and its private cookie file
#   XDG_RUNTIME_DIR       a private runtime folder
#   DBUS_SESSION_BUS_ADDRESS  "disabled:", so Qt uses this session's tray
#   XSESSION_DIR          the session's temporary folder (logs, cookie)
#   XPROBE                path of the compiled scripts/xprobe.c helper
#   XSESSION_TRAY_WINDOW  id of the window that owns _NET_SYSTEM_TRAY_S0
# Everything started is stopped by xsession_stop, which is safe to call more
# than once and from a trap. Should the sourcing shell die without calling
# it (killed by a test timeout), a watchdog takes the session down.

XSESSION_SCRIPTS_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
XSESSION_GEOMETRY=${XSESSION_GEOMETRY:-1280x1024x24}

_xsession_log() { echo "xsession: $*" >&2; }

# Builds scripts/xprobe.c once per content into a per-user cache and sets
# XPROBE. Safe when several sessions build it at the same time.
xsession_tool() {
  local src="$XSESSION_SCRIPTS_DIR/xprobe.c"
  local sum cache
  sum=$(cksum <"$src" | cut -d' ' -f1)
  cache=${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/hitvane
  mkdir -p "$cache" 2>/dev/null || cache=${TMPDIR:-/tmp}/hitvane-cache-$(id -u)
  mkdir -p "$cache" || return 1
  XPROBE="$cache/xprobe-$sum"
  if [[ ! -x "$XPROBE" ]]; then
    local tmp="$XPROBE.$$.$RANDOM"
    if ! cc -O2 -Wall -o "$tmp" "$src" -lX11; then
      rm -f "$tmp"
      _xsession_log "could not build $src (are gcc and libx11-dev installed?)"
      return 1
    fi
    mv -f "$tmp" "$XPROBE"
  fi
  export XPROBE
}

# Waits up to $2 seconds for the command in $3.. to succeed; $1 names it.
_xsession_wait() {
  local what=$1 secs=$2
  shift 2
  local end=$((SECONDS + secs))
  until "$@" >/dev/null 2>&1; do
    if ((SECONDS >= end)); then
      _xsession_log "timed out waiting for $what"
      return 1
    fi
    sleep 0.05
  done
}

_xsession_root_has() { xprop -root -notype "$1" 2>/dev/null | grep -q '[=#]'; }

_xsession_alive() { kill -0 "$1" 2>/dev/null; }

xsession_start() {
  if [[ -n "${XSESSION_DIR:-}" ]]; then
    _xsession_log "a session is already running on $DISPLAY"
    return 1
  fi
  local missing=()
  local t
  for t in Xvfb openbox trayer xprop xdotool xauth cc; do
    command -v "$t" >/dev/null || missing+=("$t")
  done
  if ((${#missing[@]})); then
    _xsession_log "missing: ${missing[*]} (run scripts/deps.sh)"
    return 1
  fi
  xsession_tool || return 1

  XSESSION_DIR=$(mktemp -d "${TMPDIR:-/tmp}/hitvane-xsession.XXXXXX") || return 1
  XSESSION_PIDS=()
  XSESSION_SAVED_DISPLAY=${DISPLAY-}
  XSESSION_SAVED_XAUTHORITY=${XAUTHORITY-}
  XSESSION_SAVED_DBUS=${DBUS_SESSION_BUS_ADDRESS-}
  XSESSION_SAVED_RUNTIME=${XDG_RUNTIME_DIR-}

  # A private cookie: the server reads every cookie in its file whatever the
  # display number; the client entry is added once the number is known.
  local cookie
  cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
  : >"$XSESSION_DIR/server.auth"
  : >"$XSESSION_DIR/client.auth"
  xauth -q -f "$XSESSION_DIR/server.auth" add :0 MIT-MAGIC-COOKIE-1 "$cookie"

  Xvfb -displayfd 3 -screen 0 "$XSESSION_GEOMETRY" -nolisten tcp -noreset -s 0 \
    -auth "$XSESSION_DIR/server.auth" 3>"$XSESSION_DIR/display" \
    >"$XSESSION_DIR/xvfb.log" 2>&1 &
  XSESSION_PIDS+=($!)
  local xvfb=$!
  local end=$((SECONDS + 30))
  # Xvfb writes the display number and a line end once it accepts clients.
  until [[ $(wc -l <"$XSESSION_DIR/display") -ge 1 ]]; do
    if ! _xsession_alive "$xvfb" || ((SECONDS >= end)); then
      _xsession_log "Xvfb did not start:"; cat "$XSESSION_DIR/xvfb.log" >&2
      xsession_stop
      return 1
    fi
    sleep 0.02
  done
  local num
  num=$(tr -d '\n' <"$XSESSION_DIR/display")
  export DISPLAY=":$num"
  export XAUTHORITY="$XSESSION_DIR/client.auth"
  xauth -q -f "$XAUTHORITY" add "$DISPLAY" MIT-MAGIC-COOKIE-1 "$cookie"

  # Qt must use the XEmbed tray of this session, not a desktop bus of the
  # machine it runs on; an unusable bus address makes that certain. The
  # session's programs get a runtime folder of their own as well.
  export DBUS_SESSION_BUS_ADDRESS=disabled:
  mkdir -m 700 "$XSESSION_DIR/runtime"
  export XDG_RUNTIME_DIR="$XSESSION_DIR/runtime"

  # Watchdog: takes the session down if the shell that started it goes away.
  local owner=$$ xpids_file="$XSESSION_DIR/pids"
  echo "$xvfb" >"$xpids_file"
  (
    trap '' HUP INT
    while kill -0 "$owner" 2>/dev/null && [[ -e "$xpids_file" ]]; do sleep 1; done
    if [[ -e "$xpids_file" ]]; then
      # shellcheck disable=SC2046
      kill $(cat "$xpids_file") 2>/dev/null
      rm -rf "$(dirname "$xpids_file")"
    fi
  ) >/dev/null 2>&1 </dev/null &
  XSESSION_WATCHDOG=$!

  openbox --sm-disable >"$XSESSION_DIR/openbox.log" 2>&1 &
  XSESSION_PIDS+=($!)
  echo "${XSESSION_PIDS[*]}" >"$xpids_file"
  if ! "$XPROBE" wait-owner WM_S0 20000 >/dev/null ||
     ! _xsession_wait "openbox" 20 _xsession_root_has _NET_SUPPORTING_WM_CHECK ||
     ! _xsession_wait "openbox's work area" 20 _xsession_root_has _NET_WORKAREA; then
    cat "$XSESSION_DIR/openbox.log" >&2
    xsession_stop
    return 1
  fi

  # trayer now and then never maps its panel when it starts while openbox is
  # still settling in; a fresh trayer then does. So wait for the panel, and
  # start trayer again (up to three times) when it does not show.
  local tray_pid
  for _ in 1 2 3; do
    trayer --edge top --align right --widthtype request --height 24 \
      --transparent false --tint 0x202020 --SetDockType true --SetPartialStrut true \
      --expand true --padding 2 --iconspacing 2 >"$XSESSION_DIR/trayer.log" 2>&1 &
    tray_pid=$!
    XSESSION_PIDS+=("$tray_pid")
    echo "${XSESSION_PIDS[*]}" >"$xpids_file"
    if XSESSION_TRAY_WINDOW=$("$XPROBE" wait-owner _NET_SYSTEM_TRAY_S0 20000) &&
       _xsession_wait "the tray panel" 5 xdotool search --onlyvisible --class trayer; then
      export XSESSION_TRAY_WINDOW
      return 0
    fi
    kill "$tray_pid" 2>/dev/null || true
    wait "$tray_pid" 2>/dev/null || true
    unset 'XSESSION_PIDS[-1]'
    XSESSION_PIDS=("${XSESSION_PIDS[@]}")
    echo "${XSESSION_PIDS[*]}" >"$xpids_file"
    # The old tray must have let go of the selection before the next starts.
    _xsession_wait "the old tray to go" 10 bash -c '! "$1" wait-owner _NET_SYSTEM_TRAY_S0 0' _ "$XPROBE"
  done
  _xsession_log "the tray did not come up:"; cat "$XSESSION_DIR/trayer.log" >&2
  xsession_stop
  return 1
}

xsession_stop() {
  [[ -n "${XSESSION_DIR:-}" ]] || return 0
  local i pid
  # Newest first: the tray and window manager before the server.
  for ((i = ${#XSESSION_PIDS[@]} - 1; i >= 0; i--)); do
    pid=${XSESSION_PIDS[i]}
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${XSESSION_PIDS[@]}"; do
    local n=0
    while _xsession_alive "$pid" && ((n < 50)); do sleep 0.05; n=$((n + 1)); done
    if _xsession_alive "$pid"; then kill -9 "$pid" 2>/dev/null || true; fi
    wait "$pid" 2>/dev/null || true
  done
  rm -f "$XSESSION_DIR/pids"
  if [[ -n "${XSESSION_WATCHDOG:-}" ]]; then
    kill "$XSESSION_WATCHDOG" 2>/dev/null || true
    wait "$XSESSION_WATCHDOG" 2>/dev/null || true
  fi
  rm -rf "$XSESSION_DIR"
  XSESSION_DIR=
  XSESSION_PIDS=()
  XSESSION_WATCHDOG=
  if [[ -n "$XSESSION_SAVED_DISPLAY" ]]; then export DISPLAY=$XSESSION_SAVED_DISPLAY; else unset DISPLAY; fi
  if [[ -n "$XSESSION_SAVED_XAUTHORITY" ]]; then export XAUTHORITY=$XSESSION_SAVED_XAUTHORITY; else unset XAUTHORITY; fi
  if [[ -n "$XSESSION_SAVED_DBUS" ]]; then export DBUS_SESSION_BUS_ADDRESS=$XSESSION_SAVED_DBUS; else unset DBUS_SESSION_BUS_ADDRESS; fi
  if [[ -n "$XSESSION_SAVED_RUNTIME" ]]; then export XDG_RUNTIME_DIR=$XSESSION_SAVED_RUNTIME; else unset XDG_RUNTIME_DIR; fi
  return 0
}

# Takes a screenshot of the whole screen as an image file (PNG by extension).
xsession_screenshot() {
  import -silent -window root "$1"
}
