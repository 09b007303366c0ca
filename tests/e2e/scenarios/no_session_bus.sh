# Started where no session bus runs (no DBUS_SESSION_BUS_ADDRESS and no bus
# in the runtime folder), the program starts none: the D-Bus library would
# otherwise launch one (dbus-launch --autolaunch and a dbus-daemon) that stays
# after the program has ended. The tray icon goes into the XEmbed tray.

run=$E2E_WORK/runtime
mkdir -m 700 "$run"
E2E_LAUNCH_DIR=$(mktemp -d "$E2E_WORK/cwd.XXXXXX")
(cd "$E2E_LAUNCH_DIR" && exec env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$run" \
   XDG_DATA_HOME="$E2E_WORK/data" "$E2E_PREFIX/bin/hitvane") >>"$E2E_WORK/app.log" 2>&1 &
E2E_APP_PID=$!
E2E_APP_WINDOW=$(e2e_wait_window "$E2E_TITLE") || e2e_fail "the window \"$E2E_TITLE\" did not appear"

# Every process started with this scenario's runtime folder, the program
# and anything it started (the folder's name is the scenario's own): "pid
# command" lines.
started_here() {
  local environ pid
  for environ in $(grep -lszxF "XDG_RUNTIME_DIR=$run" /proc/[0-9]*/environ); do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    echo "$pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"
  done
  return 0
}

e2e_answer "$E2E_PROMPT_TITLE" Escape
e2e_until 10 e2e_tray_icon_window || e2e_fail "no tray icon in the XEmbed tray"
e2e_log "ok: the tray icon is in the XEmbed tray"
sleep 1
during=$(started_here)
e2e_log "running: $(tr '\n' ';' <<<"$during")"
e2e_check "nothing but the program runs from its environment" \
  test "$(awk '{ print $1 }' <<<"$during")" = "$E2E_APP_PID"

e2e_activate "$E2E_APP_WINDOW"
e2e_keys alt+F4
e2e_expect_exit
sleep 0.5
left=$(started_here)
e2e_check "nothing is left behind after EXIT${left:+: $left}" test -z "$left"
