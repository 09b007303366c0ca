# shellcheck shell=bash
# Private X session for end-to-end tests and benchmarks. Source this file:
#
#   source scripts/xsession.sh
#   xsession_start || exit 1        # Xvfb + openbox + trayer, exports DISPLAY
#   xsession_start dbus || exit 1   # the same with a D-Bus notification area
#   trap xsession_stop EXIT         # or call xsession_stop yourself
#   ...
#   xsession_screenshot shot.png
#   xsession_stop
#
# The functions work in shells with or without "set -e". Each session picks
# its own free display (Xvfb -displayfd) and keeps its files in its own
# temporary folder, so several can run at the same time. XSESSION_GEOMETRY
# (default 1280x1024x24) sets the screen size before xsession_start.
#
# The kind of desktop is xsession_start's argument, or XSESSION_MODE when
# there is none:
#   xembed   (default) Xvfb, openbox and trayer, an XEmbed tray; the bus is
#            disabled so Qt cannot find a notification area elsewhere
#   dbus     Xvfb, openbox, a private session bus and xfce4-panel with one
#            status tray plugin: a StatusNotifierItem watcher and host (Qt
#            then puts its tray icon on the bus, not into an XEmbed tray)
#   dense    as xembed on a 2560x2048 screen (XSESSION_GEOMETRY still wins),
#            with QT_SCALE_FACTOR=2 exported for the program
#   bare     Xvfb alone: no window manager and no tray, as in a kiosk
#   wayland  no X server: a headless weston compositor; WAYLAND_DISPLAY is
#            exported and DISPLAY unset
# After xsession_start these are set:
#   DISPLAY, XAUTHORITY   the session's display and its private cookie file
#   XDG_RUNTIME_DIR       a private runtime folder
#   DBUS_SESSION_BUS_ADDRESS  "disabled:", so Qt uses this session's tray
#   XSESSION_DIR          the session's temporary folder (logs, cookie)
#   XPROBE                path of the compiled scripts/xprobe.c helper
#   XSESSION_TRAY_WINDOW  id of the window that owns _NET_SYSTEM_TRAY_S0
#                         (xembed, dense)
#   XSESSION_MODE         the kind of desktop started
#   XSESSION_XVFB_PID     the X server (not in wayland mode)
# In dbus mode also:
#   DBUS_SESSION_BUS_ADDRESS  the private bus, for the program
#   XSESSION_BUS_PID, XSESSION_PANEL_PID  the bus daemon and xfce4-panel
# In wayland mode also:
#   WAYLAND_DISPLAY       the compositor's socket name (in XDG_RUNTIME_DIR)
#   XSESSION_WESTON_PID   the compositor
# Everything started is stopped by xsession_stop, which is safe to call more
# than once and from a trap. Should the sourcing shell die without calling
# it (killed by a test timeout), a watchdog takes the session down.

XSESSION_SCRIPTS_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# What a session sets in the environment of the shell that starts it;
# xsession_stop gives each its value from before, or unsets it again.
_XSESSION_ENV=(DISPLAY XAUTHORITY DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR WAYLAND_DISPLAY
               QT_SCALE_FACTOR)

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

# Waits up to $2 seconds for the command in $3.. to succeed; $1 names what it
# waits for. With "--while PID" before the command it gives up as soon as
# process PID has ended.
_xsession_wait() {
  local what=$1 secs=$2 pid=''
  shift 2
  if [[ $1 == --while ]]; then
    pid=$2
    shift 2
  fi
  local end=$((SECONDS + secs))
  until "$@" >/dev/null 2>&1; do
    if [[ -n $pid ]] && ! _xsession_alive "$pid"; then
      _xsession_log "gave up waiting for $what: process $pid has ended"
      return 1
    fi
    if ((SECONDS >= end)); then
      _xsession_log "timed out waiting for $what"
      return 1
    fi
    sleep 0.05
  done
}

# Whether file $1 holds a whole line, its line end included.
_xsession_has_line() { read -r _ <"$1"; }

_xsession_root_has() { xprop -root -notype "$1" 2>/dev/null | grep -q '[=#]'; }

_xsession_alive() { kill -0 "$1" 2>/dev/null; }

# Adds a started process to the list xsession_stop and the watchdog end.
_xsession_track() {
  XSESSION_PIDS+=("$1")
  echo "${XSESSION_PIDS[*]}" >"$XSESSION_DIR/pids"
}

# Starts the watchdog: it takes the session down if the shell that started
# it goes away.
_xsession_watchdog() {
  local owner=$$ xpids_file="$XSESSION_DIR/pids"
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
}

xsession_start() {
  if [[ -n "${XSESSION_DIR:-}" ]]; then
    _xsession_log "a session is already running on ${DISPLAY:-${WAYLAND_DISPLAY:-?}}"
    return 1
  fi
  local mode=${1:-${XSESSION_MODE:-xembed}}
  local tools=()
  case $mode in
    xembed | dense) tools=(Xvfb openbox trayer xprop xdotool xauth cc) ;;
    dbus) tools=(Xvfb openbox xfce4-panel dbus-daemon dbus-send xprop xdotool xauth cc) ;;
    bare) tools=(Xvfb xprop xdotool xauth cc) ;;
    wayland) tools=(weston) ;;
    *) _xsession_log "unknown session kind \"$mode\" (xembed, dbus, dense, bare, wayland)"; return 1 ;;
  esac
  local missing=() t
  for t in "${tools[@]}"; do
    command -v "$t" >/dev/null || missing+=("$t")
  done
  if ((${#missing[@]})); then
    _xsession_log "missing: ${missing[*]} (run scripts/deps.sh)"
    return 1
  fi
  if [[ $mode != wayland ]]; then xsession_tool || return 1; fi

  XSESSION_DIR=$(mktemp -d "${TMPDIR:-/tmp}/hitvane-xsession.XXXXXX") || return 1
  XSESSION_MODE=$mode
  XSESSION_PIDS=()
  XSESSION_BUS_PID='' XSESSION_PANEL_PID='' XSESSION_WESTON_PID='' XSESSION_XVFB_PID=''
  declare -gA _XSESSION_SAVED=()
  local name
  for name in "${_XSESSION_ENV[@]}"; do
    if [[ -v $name ]]; then _XSESSION_SAVED[$name]=${!name}; fi
  done
  : >"$XSESSION_DIR/pids"
  _xsession_watchdog

  # The session's programs get a runtime folder of their own. They must use
  # the tray of this session, not a desktop bus of the machine it runs on: an
  # unusable bus address makes that certain; the D-Bus kind replaces it with
  # a bus of its own.
  mkdir -m 700 "$XSESSION_DIR/runtime"
  export XDG_RUNTIME_DIR="$XSESSION_DIR/runtime"
  export DBUS_SESSION_BUS_ADDRESS=disabled:

  if "_xsession_desktop_$mode"; then return 0; fi
  xsession_stop
  return 1
}

# One function a kind of desktop (see the list at the top), each started in
# the session's folder with the environment set up by xsession_start.
_xsession_desktop_xembed() {
  _xsession_start_xvfb "${XSESSION_GEOMETRY:-1280x1024x24}" &&
    _xsession_start_openbox && _xsession_start_trayer
}

_xsession_desktop_dense() {
  export QT_SCALE_FACTOR=2
  _xsession_start_xvfb "${XSESSION_GEOMETRY:-2560x2048x24}" &&
    _xsession_start_openbox && _xsession_start_trayer
}

_xsession_desktop_dbus() {
  _xsession_start_xvfb "${XSESSION_GEOMETRY:-1280x1024x24}" &&
    _xsession_start_openbox && _xsession_start_panel
}

_xsession_desktop_bare() { _xsession_start_xvfb "${XSESSION_GEOMETRY:-1280x1024x24}"; }

_xsession_desktop_wayland() { _xsession_start_weston; }

# Xvfb with a screen of geometry $1, on a free display it picks itself and
# with a private cookie: the server reads every cookie in its file whatever
# the display number; the client entry is added once the number is known.
_xsession_start_xvfb() {
  local cookie
  cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
  : >"$XSESSION_DIR/server.auth"
  : >"$XSESSION_DIR/client.auth"
  xauth -q -f "$XSESSION_DIR/server.auth" add :0 MIT-MAGIC-COOKIE-1 "$cookie" || return 1

  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp -noreset -s 0 \
    -auth "$XSESSION_DIR/server.auth" 3>"$XSESSION_DIR/display" \
    >"$XSESSION_DIR/xvfb.log" 2>&1 &
  local xvfb=$!
  _xsession_track "$xvfb"
  XSESSION_XVFB_PID=$xvfb
  # Xvfb writes the display number and a line end once it accepts clients.
  if ! _xsession_wait "Xvfb" 30 --while "$xvfb" _xsession_has_line "$XSESSION_DIR/display"; then
    _xsession_log "Xvfb did not start:"; cat "$XSESSION_DIR/xvfb.log" >&2
    return 1
  fi
  local num
  read -r num <"$XSESSION_DIR/display"
  export DISPLAY=":$num"
  export XAUTHORITY="$XSESSION_DIR/client.auth"
  xauth -q -f "$XAUTHORITY" add "$DISPLAY" MIT-MAGIC-COOKIE-1 "$cookie" || return 1
  unset WAYLAND_DISPLAY
}

_xsession_start_openbox() {
  openbox --sm-disable >"$XSESSION_DIR/openbox.log" 2>&1 &
  _xsession_track $!
  if ! "$XPROBE" wait-owner WM_S0 20000 >/dev/null ||
     ! _xsession_wait "openbox" 20 _xsession_root_has _NET_SUPPORTING_WM_CHECK ||
     ! _xsession_wait "openbox's work area" 20 _xsession_root_has _NET_WORKAREA; then
    cat "$XSESSION_DIR/openbox.log" >&2
    return 1
  fi
}

_xsession_start_trayer() {
  # trayer now and then never maps its panel when it starts while openbox is
  # still settling in; a fresh trayer then does. So wait for the panel, and
  # start trayer again (up to three times) when it does not show.
  local tray_pid
  for _ in 1 2 3; do
    trayer --edge top --align right --widthtype request --height 24 \
      --transparent false --tint 0x202020 --SetDockType true --SetPartialStrut true \
      --expand true --padding 2 --iconspacing 2 >"$XSESSION_DIR/trayer.log" 2>&1 &
    tray_pid=$!
    _xsession_track "$tray_pid"
    if XSESSION_TRAY_WINDOW=$("$XPROBE" wait-owner _NET_SYSTEM_TRAY_S0 20000) &&
       _xsession_wait "the tray panel" 5 xdotool search --onlyvisible --class trayer; then
      export XSESSION_TRAY_WINDOW
      return 0
    fi
    kill "$tray_pid" 2>/dev/null || true
    wait "$tray_pid" 2>/dev/null || true
    unset 'XSESSION_PIDS[-1]'
    XSESSION_PIDS=("${XSESSION_PIDS[@]}")
    echo "${XSESSION_PIDS[*]}" >"$XSESSION_DIR/pids"
    # The old tray must have let go of the selection before the next starts.
    _xsession_wait "the old tray to go" 10 bash -c '! "$1" wait-owner _NET_SYSTEM_TRAY_S0 0' _ "$XPROBE"
  done
  _xsession_log "the tray did not come up:"; cat "$XSESSION_DIR/trayer.log" >&2
  return 1
}

# Whether name $1 has an owner on the session bus.
xsession_bus_has() {
  dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q true
}

_xsession_host_registered() {
  dbus-send --session --print-reply=literal --dest=org.kde.StatusNotifierWatcher \
    /StatusNotifierWatcher org.freedesktop.DBus.Properties.Get \
    string:org.kde.StatusNotifierWatcher string:IsStatusNotifierHostRegistered 2>/dev/null |
    grep -q true
}

# A private session bus and xfce4-panel with one status tray plugin. The
# panel reads its layout through xfconfd, which the bus starts on demand from
# the configuration folder it was given; the panel's status tray plugin runs
# in a wrapper process of its own and owns org.kde.StatusNotifierWatcher.
_xsession_start_panel() {
  local config=$XSESSION_DIR/config
  local channel=$config/xfce4/xfconf/xfce-perchannel-xml
  mkdir -p "$channel" "$XSESSION_DIR/data" "$XSESSION_DIR/cache"
  cat >"$channel/xfce4-panel.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="26"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
XML
  # (NO_AT_BRIDGE: no accessibility bus for the panel, which nothing here reads.)
  local -a xdg=(XDG_CONFIG_HOME="$config" XDG_DATA_HOME="$XSESSION_DIR/data"
                XDG_CACHE_HOME="$XSESSION_DIR/cache" XDG_CONFIG_DIRS="$config" NO_AT_BRIDGE=1)
  : >"$XSESSION_DIR/bus"
  env "${xdg[@]}" dbus-daemon --session --nofork --nopidfile --print-address=3 \
    3>"$XSESSION_DIR/bus" >"$XSESSION_DIR/bus.log" 2>&1 &
  XSESSION_BUS_PID=$!
  _xsession_track "$XSESSION_BUS_PID"
  if ! _xsession_wait "the session bus" 20 --while "$XSESSION_BUS_PID" \
         _xsession_has_line "$XSESSION_DIR/bus"; then
    _xsession_log "the session bus did not start:"; cat "$XSESSION_DIR/bus.log" >&2
    return 1
  fi
  DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$XSESSION_DIR/bus")
  export DBUS_SESSION_BUS_ADDRESS

  env "${xdg[@]}" xfce4-panel --sm-client-disable --disable-wm-check \
    >"$XSESSION_DIR/panel.log" 2>&1 &
  XSESSION_PANEL_PID=$!
  _xsession_track "$XSESSION_PANEL_PID"
  if ! _xsession_wait "the notification area's watcher" 30 xsession_bus_has org.kde.StatusNotifierWatcher ||
     ! _xsession_wait "the notification area's host" 10 _xsession_host_registered; then
    _xsession_log "xfce4-panel:"; cat "$XSESSION_DIR/panel.log" >&2
    return 1
  fi
  export XSESSION_BUS_PID XSESSION_PANEL_PID
}

# A headless weston on a socket of its own in the private runtime folder.
_xsession_start_weston() {
  local socket="hitvane-$$-$RANDOM"
  unset DISPLAY XAUTHORITY
  weston --backend=headless-backend.so --socket="$socket" --no-config --idle-time=0 \
    --width=1280 --height=1024 --log="$XSESSION_DIR/weston.log" \
    >"$XSESSION_DIR/weston.out" 2>&1 &
  XSESSION_WESTON_PID=$!
  _xsession_track "$XSESSION_WESTON_PID"
  if ! _xsession_wait "weston" 20 --while "$XSESSION_WESTON_PID" \
         test -S "$XDG_RUNTIME_DIR/$socket" ||
     ! _xsession_alive "$XSESSION_WESTON_PID"; then
    _xsession_log "weston did not start:"; cat "$XSESSION_DIR/weston.log" "$XSESSION_DIR/weston.out" >&2
    return 1
  fi
  export WAYLAND_DISPLAY=$socket XSESSION_WESTON_PID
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
  local name
  for name in "${_XSESSION_ENV[@]}"; do
    if [[ -v "_XSESSION_SAVED[$name]" ]]; then
      export "$name=${_XSESSION_SAVED[$name]}"
    else
      unset "$name"
    fi
  done
  XSESSION_BUS_PID='' XSESSION_PANEL_PID='' XSESSION_WESTON_PID='' XSESSION_XVFB_PID=''
  return 0
}

# Takes a screenshot of the whole screen as an image file (PNG by extension).
xsession_screenshot() {
  import -silent -window root "$1"
}
