# The X server goes away in the middle of a SAVE (a logout, the server
# killed): the program ends as SIGTERM ends it once its window is gone, not
# at once. Its SAVE to the quiet share has asked for the rename, which the
# share holds: the program waits for it, the file is then the new one whole,
# no temporary file is left, and the program ends with status 1.

e2e_quiet_start
share=$E2E_QUIET/share
files=$E2E_QUIET/files
printf '[Server]\r\nServerName=old\r\n' >"$files/HITS.INI"
[[ -n "${XSESSION_XVFB_PID:-}" ]] || e2e_fail "no X server pid"

e2e_launch
e2e_prompt_enter_name "$share/HITS.INI"
e2e_set_field 1 0 "ServerName=new"
e2e_quiet_hold rename
before=$(e2e_quiet_held_count rename)
e2e_click_save
e2e_answer "Replace File?" Return
e2e_quiet_wait_held rename "$before"

kill -KILL "$XSESSION_XVFB_PID"
e2e_log "the X server is gone"
sleep 1.5
e2e_check "the program waits for the rename it asked for" e2e_app_running
e2e_check "the old file is whole meanwhile" grep -q "^ServerName=old"$'\r'"\$" "$files/HITS.INI"
e2e_quiet_release
e2e_until 10 bash -c "! kill -0 $E2E_APP_PID" || e2e_fail "the program did not end once the rename was done"
rc=0
wait "$E2E_APP_PID" || rc=$?
E2E_APP_PID=
e2e_check "the program ended with status 1 ($rc)" test "$rc" -eq 1
e2e_check "the new file is whole" test "$(wc -l <"$files/HITS.INI")" -eq 23
e2e_check "it holds the new line" grep -q "^ServerName=new"$'\r'"\$" "$files/HITS.INI"
e2e_check "no temporary file is left" test "$(ls -A "$files")" == HITS.INI
grep -q "The X11 connection broke" "$E2E_WORK/app.log" && e2e_log "ok: Qt told of the broken connection"
