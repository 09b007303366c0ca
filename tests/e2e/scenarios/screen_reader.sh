# What a screen reader gets over AT-SPI: each field named by its section and
# line, the odometer as one named element, the buttons by their captions, and
# the start-up prompt's field with the name it offers.
#
# A private session bus and accessibility bus (at-spi-bus-launcher) of the
# scenario's own; the program runs with Qt's accessibility switched on, and
# the system's python3 reads the tree with pyatspi.

atspi_launcher=/usr/libexec/at-spi-bus-launcher
if ! [[ -x $atspi_launcher ]] || ! command -v dbus-daemon >/dev/null ||
   ! /usr/bin/python3 -c 'import pyatspi' 2>/dev/null; then
  if [[ "${CI:-}" == true ]]; then
    e2e_fail "missing on CI: at-spi2-core, dbus or python3-pyatspi (scripts/deps.sh installs them)"
  fi
  echo "SKIP: no at-spi-bus-launcher, dbus-daemon or pyatspi (run scripts/deps.sh)"
  exit 77
fi

A11Y_DBUS_PID= A11Y_LAUNCHER_PID=
a11y_stop() {
  if [[ -n $A11Y_LAUNCHER_PID ]]; then
    kill "$A11Y_LAUNCHER_PID" 2>/dev/null
    wait "$A11Y_LAUNCHER_PID" 2>/dev/null
  fi
  [[ -n $A11Y_DBUS_PID ]] && kill "$A11Y_DBUS_PID" 2>/dev/null
  A11Y_LAUNCHER_PID= A11Y_DBUS_PID=
  return 0
}
# Stop the buses before the rest of the clean-up that run.sh set up.
trap "set +e; a11y_stop; $(trap -p EXIT | sed "s/^trap -- '\(.*\)' EXIT\$/\1/")" EXIT

{ read -r DBUS_SESSION_BUS_ADDRESS && read -r A11Y_DBUS_PID; } < <(
  dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1)
[[ -n $DBUS_SESSION_BUS_ADDRESS && -n $A11Y_DBUS_PID ]] || e2e_fail "no session bus"
export DBUS_SESSION_BUS_ADDRESS
"$atspi_launcher" --launch-immediately >>"$E2E_WORK/atspi.log" 2>&1 &
A11Y_LAUNCHER_PID=$!
e2e_until 10 dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress ||
  e2e_fail "the accessibility bus did not start: $(cat "$E2E_WORK/atspi.log")"
e2e_log "session bus $DBUS_SESSION_BUS_ADDRESS, accessibility bus up"

E2E_LAUNCH_DIR=$(mktemp -d "$E2E_WORK/cwd.XXXXXX")
(cd "$E2E_LAUNCH_DIR" && QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 XDG_DATA_HOME="$E2E_WORK/data" \
   exec "$E2E_PREFIX/bin/hitvane") >>"$E2E_WORK/app.log" 2>&1 &
E2E_APP_PID=$!
E2E_APP_WINDOW=$(e2e_wait_window "$E2E_TITLE") || e2e_fail "the window \"$E2E_TITLE\" did not appear"
e2e_wait_window "$E2E_PROMPT_TITLE" >/dev/null || e2e_fail "no start-up prompt"

# Read once the window and the prompt have both come over.
tree=$E2E_WORK/tree.txt
/usr/bin/python3 "$E2E_DIR/atspi_tree.py" hitvane 20 "animation:Odometer" "text:ClientPage, line 4" \
  "dialog:$E2E_PROMPT_TITLE" "push button:Cancel" >"$tree" ||
  e2e_fail "the program's tree did not come over AT-SPI: $(cat "$tree")"
e2e_log "read $(wc -l <"$tree") elements over AT-SPI"

has() { # role name
  awk -F'\t' -v r="$1" -v n="$2" '$1 == r && $2 == n { found = 1 } END { exit !found }' "$tree" ||
    e2e_fail "no \"$1\" named \"$2\" in: $(cut -f1,2 "$tree" | tr '\t\n' ': ')"
}
for section in Server Secure Client ClientPage; do
  for line in 1 2 3 4; do
    has text "$section, line $line"
  done
done
e2e_log "ok: the sixteen fields are named by section and line"
for caption in LOAD SAVE DEFAULT EXIT; do
  has "push button" "$caption"
done
e2e_log "ok: the buttons are named by their captions"
has animation Odometer
e2e_check "the odometer describes its three digits" \
  awk -F'\t' '$2 == "Odometer" && $3 ~ /^[0-9][0-9][0-9]$/ { ok = 1 } END { exit !ok }' "$tree"
e2e_check "no picture is listed on its own" \
  test -z "$(awk -F'\t' '$1 == "image" || $1 == "icon"' "$tree")"

e2e_check "the prompt's field offers the default name" \
  awk -F'\t' -v want='c:\\windows\\counter.ini' '$1 == "text" && $4 == want { ok = 1 } END { exit !ok }' "$tree"

e2e_answer "$E2E_PROMPT_TITLE" Escape
e2e_activate "$E2E_APP_WINDOW"
e2e_keys alt+F4
e2e_expect_exit
