# session: wayland
# Start-up in a Wayland session: with WAYLAND_DISPLAY set and no DISPLAY, the
# program comes up on the compositor by itself (a headless weston) and keeps
# running; with neither set it ends at once with a one-line message that
# names both the X display and Wayland. Its windows carry the desktop file ID
# as their app id.

[[ -n "${WAYLAND_DISPLAY:-}" && -z "${DISPLAY:-}" ]] || e2e_fail "the session is not a Wayland-only one"

# Ask libwayland to log the program's requests: that shows it talks to the
# compositor and which windows it opens there.
E2E_LAUNCH_DIR=$(mktemp -d "$E2E_WORK/cwd.XXXXXX")
(cd "$E2E_LAUNCH_DIR" && env -u DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE WAYLAND_DEBUG=client \
  "$E2E_PREFIX/bin/hitvane") >"$E2E_WORK/wayland.log" 2>&1 &
E2E_APP_PID=$!

# The start-up prompt's window on the compositor ("Enter File Name").
prompt_on_wayland() { grep -qF "set_title(\"$E2E_PROMPT_TITLE\")" "$E2E_WORK/wayland.log"; }
prompt_or_ended() { prompt_on_wayland || ! e2e_app_running; }
e2e_until 20 prompt_or_ended || true
sleep 1
if ! e2e_app_running; then
  rc=0
  wait "$E2E_APP_PID" || rc=$?
  E2E_APP_PID=
  e2e_expect "the program runs on Wayland; it ended with status $rc saying: $(grep -v '^\[' "$E2E_WORK/wayland.log" | head -n3)" false
else
  e2e_log "ok: the program runs"
  e2e_expect "the program opened its start-up prompt on the compositor ($(grep -c 'wl_' "$E2E_WORK/wayland.log") Wayland messages logged)" prompt_on_wayland
  # The compositor matches the windows to the desktop entry by their app id.
  e2e_expect "the windows' app id is the desktop file ID" \
    grep -qF 'set_app_id("org.hitvane.Hitvane")' "$E2E_WORK/wayland.log"
fi
# Nothing on Wayland can answer the prompt from here; the program is ended.
if [[ -n "$E2E_APP_PID" ]]; then
  kill "$E2E_APP_PID" 2>/dev/null || true
  wait "$E2E_APP_PID" 2>/dev/null || true
  E2E_APP_PID=
fi

# Without any display: one line on the error output, naming both.
rc=0
message=$(cd "$E2E_LAUNCH_DIR" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE \
  timeout 20 "$E2E_PREFIX/bin/hitvane" 2>&1 >/dev/null) || rc=$?
e2e_log "without a display: status $rc, \"$message\""
names_both() {
  [[ $rc -ne 0 && $rc -ne 124 ]] && [[ $(printf '%s\n' "$message" | wc -l) -eq 1 ]] &&
    grep -qi 'wayland' <<<"$message" &&
    grep -qE '(^|[^_A-Z])DISPLAY|\bX\b|X11' <<<"$message"
}
e2e_expect "without a display the program ends with one line naming X and Wayland" names_both
e2e_faults
