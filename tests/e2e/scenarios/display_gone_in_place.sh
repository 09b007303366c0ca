# The X server goes away while a SAVE rewrites a file in place (the file has
# a second name, so it cannot be replaced): the program ends as SIGTERM ends
# it once its window is gone. Its first write of the new bytes, which the
# quiet share holds, has begun to take effect, so the program waits for it,
# then puts the old bytes back: the file is the old one whole under both
# names, no journal is left, and the program ends with status 1.

e2e_quiet_start
share=$E2E_QUIET/share
files=$E2E_QUIET/files
printf '[Server]\r\nServerName=old\r\n' >"$files/HITS.INI"
ln "$files/HITS.INI" "$files/OTHER.INI"
old=$(od -An -tx1 "$files/HITS.INI")
[[ -n "${XSESSION_XVFB_PID:-}" ]] || e2e_fail "no X server pid"

e2e_launch
e2e_prompt_enter_name "$share/HITS.INI"
e2e_set_field 1 0 "ServerName=new"
e2e_quiet_hold write only=/HITS.INI
before=$(e2e_quiet_held_count write)
e2e_click_save
e2e_answer "Replace File?" Return
e2e_quiet_wait_held write "$before"

kill -KILL "$XSESSION_XVFB_PID"
e2e_log "the X server is gone"
sleep 1.5
e2e_check "the program waits for the write under way" e2e_app_running
e2e_quiet_release
e2e_until 10 bash -c "! kill -0 $E2E_APP_PID" || e2e_fail "the program did not end once the write was done"
rc=0
wait "$E2E_APP_PID" || rc=$?
E2E_APP_PID=
e2e_check "the program ended with status 1 ($rc)" test "$rc" -eq 1
e2e_check "the old bytes are back" test "$(od -An -tx1 "$files/HITS.INI")" == "$old"
e2e_check "under both names" test "$(stat -c %i "$files/HITS.INI")" == "$(stat -c %i "$files/OTHER.INI")"
e2e_check "no journal is left" test "$(ls -A "$files" | tr '\n' ' ')" == "HITS.INI OTHER.INI "
