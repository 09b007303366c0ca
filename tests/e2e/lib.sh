# shellcheck shell=bash
# Shared steps of the end-to-end scenarios. Sourced by run.sh, which has
# installed the program under $E2E_PREFIX and then sources one scenario.
#
# The scenarios drive the installed program the way an operator does, with
# the keyboard and the mouse (xdotool), inside a private X session with a
# window manager and a tray (scripts/xsession.sh), and check what the screen
# and the file system show.

E2E_TITLE="Hitvane V2.0"
E2E_PROMPT_TITLE="Enter File Name"
E2E_APP_PID=
E2E_APP_WINDOW=
E2E_TIMEOUT=${E2E_TIMEOUT:-20}

e2e_log() { echo "[$(date +%T.%N | cut -c1-12)] $*"; }

# Fails the scenario: keeps a screenshot next to the logs to look at.
e2e_fail() {
  echo "FAIL: $*" >&2
  if [[ -n "${DISPLAY:-}" && -n "${E2E_ARTIFACTS:-}" ]]; then
    mkdir -p "$E2E_ARTIFACTS"
    xsession_screenshot "$E2E_ARTIFACTS/failure.png" 2>/dev/null &&
      echo "screenshot: $E2E_ARTIFACTS/failure.png" >&2
  fi
  if [[ -s "${E2E_WORK:-/nonexistent}/app.log" ]]; then
    echo "--- program output ---" >&2
    cat "$E2E_WORK/app.log" >&2
  fi
  exit 1
}

e2e_check() { # e2e_check "what" command...
  local what=$1
  shift
  "$@" || e2e_fail "$what"
  e2e_log "ok: $what"
}

# A check whose failure is noted and the scenario goes on, so that one run
# shows every fault it finds; e2e_faults then fails the scenario with all of
# them.
E2E_FAULTS=()
e2e_expect() { # e2e_expect "what" command...
  local what=$1
  shift
  if "$@"; then
    e2e_log "ok: $what"
  else
    E2E_FAULTS+=("$what")
    e2e_log "FAULT: $what"
  fi
}
e2e_faults() {
  ((${#E2E_FAULTS[@]} == 0)) && return 0
  local f
  for f in "${E2E_FAULTS[@]}"; do echo "fault: $f" >&2; done
  e2e_fail "${#E2E_FAULTS[@]} fault(s), listed above"
}

# Polls a command until it succeeds or $1 seconds have passed.
e2e_until() {
  local secs=$1
  shift
  local end=$((SECONDS + secs))
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < end)) || return 1
    sleep 0.05
  done
}

# The visible top-level window whose title is exactly $1 (its newest one).
e2e_find_window() {
  xdotool search --onlyvisible --name "^$(printf '%s' "$1" | sed 's/[].[*^$\\?+(){}|]/\\&/g')\$" 2>/dev/null | tail -1
}

# Waits for a visible window titled $1 and prints its id.
e2e_wait_window() {
  local title=$1 w='' end=$((SECONDS + ${2:-$E2E_TIMEOUT}))
  while :; do
    w=$(e2e_find_window "$title")
    [[ -n "$w" ]] && { echo "$w"; return 0; }
    ((SECONDS < end)) || return 1
    sleep 0.05
  done
}

e2e_window_gone() { [[ -z "$(e2e_find_window "$1")" ]]; }

e2e_wait_gone() {
  e2e_until "${2:-$E2E_TIMEOUT}" e2e_window_gone "$1"
}

# Starts the installed program from a working directory that is not its own
# folder, and waits for its main window. Its data home (where start-up makes
# drive C:) is the scenario's own, not that of the user running the tests.
e2e_launch() {
  E2E_LAUNCH_DIR=$(mktemp -d "$E2E_WORK/cwd.XXXXXX")
  (cd "$E2E_LAUNCH_DIR" && XDG_DATA_HOME="$E2E_WORK/data" exec "$E2E_PREFIX/bin/hitvane") \
    >>"$E2E_WORK/app.log" 2>&1 &
  E2E_APP_PID=$!
  E2E_APP_WINDOW=$(e2e_wait_window "$E2E_TITLE") || e2e_fail "the window \"$E2E_TITLE\" did not appear"
  e2e_log "started pid $E2E_APP_PID, window $E2E_APP_WINDOW"
}

e2e_app_running() { kill -0 "$E2E_APP_PID" 2>/dev/null; }

# Waits for the program to end by itself and checks its exit status.
e2e_expect_exit() {
  e2e_until "${1:-$E2E_TIMEOUT}" bash -c "! kill -0 $E2E_APP_PID" ||
    e2e_fail "the program did not end"
  local rc=0
  wait "$E2E_APP_PID" || rc=$?
  [[ $rc -eq 0 ]] || e2e_fail "the program ended with status $rc"
  E2E_APP_PID=
  e2e_log "ok: the program ended"
}

# An ordinary user to run the program as, with a fresh home, data home and
# runtime folder under $1: "nobody" when the tests run as root (the folders
# are then theirs), else the user running the tests. Sets E2E_USER_HOME,
# E2E_USER_DATA, E2E_AS_USER (the command prefix that becomes that user) and
# E2E_USER_ENV (the whole environment the program gets, for env -i).
e2e_ordinary_user() {
  local dir=$1
  mkdir -p "$dir/home" "$dir/data" "$dir/run"
  chmod 700 "$dir/run"
  # The X cookie, where the user can read it.
  cp "$XAUTHORITY" "$dir/home/.Xauthority"
  E2E_AS_USER=()
  if [[ $(id -u) -eq 0 ]]; then
    # The user must reach the installed program and own the fresh folders.
    chmod 755 "$E2E_WORK"
    chown -R nobody:nogroup "$dir"
    E2E_AS_USER=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  fi
  E2E_USER_HOME=$dir/home
  E2E_USER_DATA=$dir/data
  E2E_USER_ENV=(PATH=/usr/bin:/bin LANG=C.UTF-8 DISPLAY="$DISPLAY"
    XAUTHORITY="$dir/home/.Xauthority" HOME="$dir/home" XDG_DATA_HOME="$dir/data"
    XDG_RUNTIME_DIR="$dir/run" DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS")
}

# Gives window $1 the keyboard focus and waits until it has it.
e2e_activate() {
  xdotool windowactivate --sync "$1" >/dev/null 2>&1 || true
  e2e_until 5 bash -c "[[ \$(xdotool getactivewindow) == $1 ]]" ||
    e2e_fail "window $1 did not get the focus"
}

# Sends keys to whatever has the focus (as a keyboard would).
e2e_keys() { xdotool key --delay 20 "$@"; }
e2e_type() { xdotool type --delay 20 -- "$1"; }

# Answers a modal box titled $1 with the keys $2..; waits for it to close.
e2e_answer() {
  local title=$1 w
  shift
  w=$(e2e_wait_window "$title") || e2e_fail "no box titled \"$title\""
  e2e_activate "$w"
  e2e_keys "$@"
  e2e_wait_gone "$title" || e2e_fail "the box \"$title\" did not close"
  e2e_log "answered \"$title\" with $*"
}

# Types a name into the file name prompt (replacing the offered default) and
# presses Enter.
e2e_prompt_enter_name() {
  local w
  w=$(e2e_wait_window "$E2E_PROMPT_TITLE") || e2e_fail "no file name prompt"
  e2e_activate "$w"
  e2e_keys ctrl+a BackSpace
  e2e_type "$1"
  e2e_keys Return
  e2e_wait_gone "$E2E_PROMPT_TITLE" || e2e_fail "the prompt did not close"
  e2e_log "entered \"$1\" at the prompt"
}

# The screen position of the main window's client area: "X Y".
e2e_client_origin() {
  xwininfo -id "$E2E_APP_WINDOW" | awk '
    /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    END { print x, y }'
}

# Clicks at a point of the main window's client area given in window pixels;
# E2E_SCALE (whole device pixels per window pixel, default 1) is set by
# scenarios that run the program with QT_SCALE_FACTOR.
e2e_click() {
  local ox oy scale=${E2E_SCALE:-1} x y
  read -r ox oy < <(e2e_client_origin)
  x=$((ox + $1 * scale)) y=$((oy + $2 * scale))
  # --sync waits until the pointer has moved, which it never does when it is
  # there already (a second click on the same button): xdotool would wait
  # for its own time-out, some 15 seconds.
  if [[ "$(xdotool getmouselocation --shell | sed -n 's/^[XY]=//p' | tr '\n' ' ')" != "$x $y " ]]; then
    xdotool mousemove --sync "$x" "$y"
  fi
  xdotool click 1
}

# Controls by their window position (twips / 15), centre points.
e2e_click_load() { e2e_click $((3480 / 15 + 40)) $((6120 / 15 + 12)); }
e2e_click_save() { e2e_click $((4920 / 15 + 40)) $((6120 / 15 + 12)); }
e2e_click_default() { e2e_click $((6360 / 15 + 40)) $((6120 / 15 + 12)); }
e2e_click_exit() { e2e_click $((7800 / 15 + 40)) $((6120 / 15 + 12)); }

# Runs a command that puts text on an X selection (clipboard or primary)
# and prints that text. A marker is put on the selection first, so the text
# is known to have landed once the marker is gone.
e2e_selected_by() { # selection command...
  local selection=$1 marker="e2e-selection-marker-$RANDOM" got end=$((SECONDS + 5))
  shift
  printf "%s" "$marker" | xclip -selection "$selection" -i >/dev/null 2>&1
  "$@"
  while :; do
    got=$(xclip -selection "$selection" -o 2>/dev/null) || got=
    [[ "$got" != "$marker" ]] && break
    ((SECONDS < end)) || e2e_fail "nothing came to the $selection selection from: $*"
    sleep 0.05
  done
  printf '%s' "$got"
}

# Copies what has the focus (ctrl+a ctrl+c) and prints the clipboard.
e2e_copy_focused() { e2e_selected_by clipboard e2e_keys ctrl+a ctrl+c; }

# The text of the message box titled $1: a triple click on its text (which
# stands to the right of the icon, from the top of the box) selects the
# paragraph under it, and X hands the selection over as PRIMARY.
e2e_box_text() {
  local w x y width
  w=$(e2e_wait_window "$1") || e2e_fail "no box titled \"$1\""
  e2e_activate "$w"
  read -r x y width < <(xwininfo -id "$w" | awk '
    /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } /Width/ { w = $NF }
    END { print x, y, w }')
  e2e_selected_by primary \
    xdotool mousemove --sync $((x + width / 2)) $((y + 24)) click --repeat 3 --delay 80 1
}

# Writes the 23 lines of the layout, CR LF each, into FILE. Value line n (1 to
# 16 in file order) is "<section letter>=<n><FILLER>", unless an argument
# "n=TEXT" gives it.
e2e_write_layout() { # file filler [n=text]...
  local f=$1 filler=$2 h i n=0 arg
  shift 2
  declare -A given=()
  for arg in "$@"; do given[${arg%%=*}]=${arg#*=}; done
  : >"$f"
  for h in Server Secure Client ClientPage; do
    printf '[%s]\r\n' "$h" >>"$f"
    for i in 0 1 2 3; do
      n=$((n + 1))
      if [[ -v "given[$n]" ]]; then printf '%s\r\n' "${given[$n]}" >>"$f"
      else printf '%s=%d%s\r\n' "${h:0:1}" "$n" "$filler" >>"$f"; fi
    done
    [[ $h == ClientPage ]] || printf '\r\n' >>"$f"
  done
}

# Window position of a field's centre-left by section (1..4) and index (0..3).
_e2e_field_point() {
  local section=$1 index=$2
  echo $(((section == 1 || section == 3 ? 840 : 5160) / 15 + 100)) \
       $(((section <= 2 ? 1320 : 3840) / 15 + index * 480 / 15 + 12))
}

# Field text by section (1..4) and index (0..3): focus it with a click,
# select all, copy, and read the clipboard.
e2e_field_text() {
  local x y
  read -r x y < <(_e2e_field_point "$1" "$2")
  e2e_click "$x" "$y"
  e2e_copy_focused
}

# Fails unless the field (section, index) holds exactly $3. Texts show by
# their first 60 characters and their length.
e2e_expect_field() { # section index expected
  local got
  got=$(e2e_field_text "$1" "$2")
  [[ "$got" == "$3" ]] ||
    e2e_fail "field $1($2) holds \"${got:0:60}\" (${#got} characters), expected \"${3:0:60}\" (${#3})"
  e2e_log "ok: field $1($2) holds \"${got:0:60}\" (${#got} characters)"
}

# Enters a name at the LOAD prompt and checks that no error box came up.
e2e_load_quietly() { # name
  e2e_prompt_enter_name "$1"
  sleep 0.5
  e2e_check "LOAD of $1 showed no box" e2e_window_gone "File Error"
}

# Replaces the text of a field.
e2e_set_field() {
  local x y
  read -r x y < <(_e2e_field_point "$1" "$2")
  e2e_click "$x" "$y"
  e2e_keys ctrl+a BackSpace
  e2e_type "$3"
}

# Reads the three wheels (hundreds, tens, units) from a fresh screenshot into
# E2E_WHEELS ("H T U"); fails when a wheel shows no digit picture.
e2e_read_wheels() {
  local ox oy shot="$E2E_WORK/wheels.png"
  read -r ox oy < <(e2e_client_origin)
  xsession_screenshot "$shot"
  E2E_WHEELS=$("$E2E_DIR/wheels.sh" "$shot" \
    $((ox + 1320 / 15)) $((oy + 6000 / 15)) \
    $((ox + 1800 / 15)) $((oy + 6000 / 15)) \
    $((ox + 2280 / 15)) $((oy + 6000 / 15))) ||
    e2e_fail "a wheel shows no digit picture: $E2E_WHEELS"
}

# Whether window $1 offers the window manager its icon in the sizes of the
# installed icon set, each the installed picture pixel for pixel; prints what
# it found. xprop shows 250,000 bytes of a property unless told more.
e2e_window_icon_is_installed_set() {
  xprop -len 16777216 -id "$1" -notype -f _NET_WM_ICON 32c _NET_WM_ICON |
    sed 's/^_NET_WM_ICON = //' | tr -d ' ' | tr ',' '\n' >"$E2E_WORK/net_wm_icon.txt"
  /usr/bin/python3 "$E2E_DIR/net_wm_icon.py" "$E2E_WORK/net_wm_icon.txt" \
    "$E2E_PREFIX/share/icons/hicolor" org.hitvane.Hitvane
}

# The program's window inside the XEmbed tray panel (trayer): its icon.
e2e_tray_icon_window() {
  local panel w
  panel=$(xdotool search --onlyvisible --class trayer | head -1)
  [[ -n "$panel" ]] || return 1
  for w in $(xwininfo -tree -id "$panel" | awk '/"hitvane"/ { print $1 }'); do
    echo "$w"
    return 0
  done
  return 1
}
e2e_no_tray_icon() { ! e2e_tray_icon_window >/dev/null; }

# Seconds since the epoch, with fractions, and the seconds since a time so
# taken (to a tenth).
e2e_now() { date +%s.%N; }
e2e_since() { awk -v t="$1" -v now="$(e2e_now)" 'BEGIN { printf "%.1f", now - t }'; }
# Whether $1 lies between $2 and $3 (decimal numbers).
e2e_between() { awk -v x="$1" -v lo="$2" -v hi="$3" 'BEGIN { exit !(x >= lo && x <= hi) }'; }

# --- A network share whose server can go quiet ------------------------------
# tests/support/quietfs.c serves $E2E_QUIET/files at $E2E_QUIET/share through
# FUSE. e2e_quiet_hold names the kinds of request it holds unanswered (read,
# write, fsync, rename, open, lookup, all) until e2e_quiet_release; a held
# request that the kernel interrupts (its process was killed) is answered
# with EINTR. Needs the build's quietfs and /dev/fuse: without them the
# scenario is skipped, and fails on CI.
e2e_quiet_start() {
  local bin=$build/tests/quietfs
  if [[ ! -x "$bin" || ! -c /dev/fuse ]]; then
    local what="the quiet share needs $bin (libfuse3-dev) and /dev/fuse (fuse3)"
    [[ "${CI:-}" == true ]] && e2e_fail "missing on CI: $what"
    echo "SKIP: $what"
    exit 77
  fi
  E2E_QUIET=$E2E_WORK/quiet
  mkdir -p "$E2E_QUIET/files" "$E2E_QUIET/share"
  : >"$E2E_QUIET/control"
  : >"$E2E_QUIET/log"
  "$bin" "$E2E_QUIET/files" "$E2E_QUIET/share" "$E2E_QUIET/control" "$E2E_QUIET/log" \
    >>"$E2E_QUIET/daemon.log" 2>&1 &
  E2E_QUIET_PID=$!
  e2e_until 10 mountpoint -q "$E2E_QUIET/share" || e2e_fail "the quiet share was not mounted"
  e2e_log "quiet share at $E2E_QUIET/share"
}
e2e_quiet_hold() { echo "$*" >"$E2E_QUIET/control"; }
e2e_quiet_release() { : >"$E2E_QUIET/control"; }
# When the share last held a request of kind $1 (seconds since the epoch).
e2e_quiet_held_at() { awk -v k="$1" '$1 == "held" && $2 == k { t = $NF } END { print t }' "$E2E_QUIET/log"; }
# How many requests of kind $1 the share has held so far.
e2e_quiet_held_count() { grep -c "^held $1 " "$E2E_QUIET/log" || true; }
# Waits until the share holds more requests of kind $1 than the $2 before.
_e2e_quiet_more_held() { (($(e2e_quiet_held_count "$1") > $2)); }
e2e_quiet_wait_held() {
  e2e_until "${3:-$E2E_TIMEOUT}" _e2e_quiet_more_held "$1" "$2" ||
    e2e_fail "no $1 request reached the share"
  e2e_log "the share holds a $1 request"
}
e2e_quiet_stop() {
  [[ -n "${E2E_QUIET_PID:-}" ]] || return 0
  e2e_quiet_release
  kill "$E2E_QUIET_PID" 2>/dev/null
  e2e_until 5 bash -c "! kill -0 $E2E_QUIET_PID" || kill -9 "$E2E_QUIET_PID" 2>/dev/null
  wait "$E2E_QUIET_PID" 2>/dev/null
  mountpoint -q "$E2E_QUIET/share" && umount -l "$E2E_QUIET/share"
  E2E_QUIET_PID=
}

# Checks that the wheels change within $1 seconds; $2 says while what.
_e2e_wheels_moved() { e2e_read_wheels; [[ "$E2E_WHEELS" != "$_e2e_wheels_before" ]]; }
e2e_check_wheels_turn() {
  local during=${2:-}
  e2e_read_wheels
  _e2e_wheels_before=$E2E_WHEELS
  e2e_until "$1" _e2e_wheels_moved || e2e_fail "the wheels stayed at $_e2e_wheels_before$during"
  e2e_log "ok: the wheels turn$during ($_e2e_wheels_before, then $E2E_WHEELS)"
}

e2e_cleanup() {
  # A share that holds a request would keep the program, and the removal of
  # the scenario's folder, waiting.
  e2e_quiet_stop
  if [[ -n "${E2E_APP_PID:-}" ]] && kill -0 "$E2E_APP_PID" 2>/dev/null; then
    kill "$E2E_APP_PID" 2>/dev/null || true
    sleep 0.2
    kill -9 "$E2E_APP_PID" 2>/dev/null || true
    wait "$E2E_APP_PID" 2>/dev/null || true
  fi
  xsession_stop
}

# A private session bus with an accessibility bus (at-spi-bus-launcher $1)
# on it, for a scenario that reads the program as a screen reader does:
# exports DBUS_SESSION_BUS_ADDRESS and waits until the accessibility bus
# answers. e2e_stop_accessibility_bus takes both down again.
E2E_A11Y_DBUS_PID= E2E_A11Y_LAUNCHER_PID=
e2e_start_accessibility_bus() {
  { read -r DBUS_SESSION_BUS_ADDRESS && read -r E2E_A11Y_DBUS_PID; } < <(
    dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1)
  [[ -n $DBUS_SESSION_BUS_ADDRESS && -n $E2E_A11Y_DBUS_PID ]] || e2e_fail "no session bus"
  export DBUS_SESSION_BUS_ADDRESS
  "$1" --launch-immediately >>"$E2E_WORK/atspi.log" 2>&1 &
  E2E_A11Y_LAUNCHER_PID=$!
  e2e_until 10 dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress ||
    e2e_fail "the accessibility bus did not start: $(cat "$E2E_WORK/atspi.log")"
}

# Stops what e2e_start_accessibility_bus started; anything the scenario
# started on the bus itself goes with the session bus.
e2e_stop_accessibility_bus() {
  if [[ -n $E2E_A11Y_LAUNCHER_PID ]]; then
    kill "$E2E_A11Y_LAUNCHER_PID" 2>/dev/null
    e2e_until 5 bash -c "! kill -0 $E2E_A11Y_LAUNCHER_PID" || kill -9 "$E2E_A11Y_LAUNCHER_PID" 2>/dev/null
    wait "$E2E_A11Y_LAUNCHER_PID" 2>/dev/null
  fi
  [[ -n $E2E_A11Y_DBUS_PID ]] && kill "$E2E_A11Y_DBUS_PID" 2>/dev/null
  E2E_A11Y_LAUNCHER_PID= E2E_A11Y_DBUS_PID=
  return 0
}
