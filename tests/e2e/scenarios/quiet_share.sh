# A network share whose server goes quiet (tests/support/quietfs.c) never
# stops the window. While a read, write or rename on it waits for an answer
# the wheels turn; after the stall time "That device appears to be
# unavailable." comes with Retry and Cancel; meanwhile a file elsewhere loads;
# a read that comes late never fills the window, and a SAVE given up never
# takes effect once the server answers; a SAVE whose rename was asked for is
# waited for past the stall time, with no box, and lands whole. EXIT, a close of the window and SIGTERM end the program within a
# second while a call hangs, with status 0 and no tray icon left; the
# temporary file of a SAVE that hung at the end goes at the next SAVE.
# Clicks and keys during a wait reach the window once the command is over.

e2e_quiet_start
share=$E2E_QUIET/share
files=$E2E_QUIET/files
printf '[Server]\r\nServerName=old\r\n' >"$files/HITS.INI"
old=$(od -An -tx1 "$files/HITS.INI")
mkdir -p "$E2E_WORK/local"
printf '[Server]\r\nServerName=local\r\n' >"$E2E_WORK/local/LOCAL.INI"

[[ -n "$(xdotool search --onlyvisible --class trayer | head -1)" ]] || e2e_fail "no tray panel"
only_hits_on_share() { [[ "$(ls -A "$files")" == HITS.INI ]]; }
unchanged() { [[ "$(od -An -tx1 "$files/HITS.INI")" == "$old" ]]; }
# The box of a call given up: it comes after the stall time (5 seconds
# without progress), and well before 7 seconds.
expect_unavailable_after() { # when-the-call-hung what
  e2e_wait_window "File Error" 10 >/dev/null || e2e_fail "no box after $2 hung"
  local waited
  waited=$(e2e_since "$1")
  e2e_between "$waited" 5 7 || e2e_fail "the box for $2 came after ${waited}s"
  e2e_log "ok: the box came ${waited}s after $2 hung"
}
# Ends the program while a call hangs, by "$@", and checks it is gone within
# a second of that.
expect_quick_end() {
  local start took
  "$@"
  start=$(e2e_now)
  e2e_until 5 bash -c "! kill -0 $E2E_APP_PID"
  took=$(e2e_since "$start")
  e2e_expect_exit 1
  e2e_check "the program ended within a second ($took s)" e2e_between "$took" 0 1.0
  e2e_until 10 e2e_no_tray_icon || e2e_fail "the tray icon stayed"
}

e2e_launch
e2e_answer "$E2E_PROMPT_TITLE" Escape

# LOAD while reads hang: the wheels turn, then the box; Retry runs LOAD again
# and hangs again, Cancel ends it.
e2e_quiet_hold read
before=$(e2e_quiet_held_count read)
e2e_click_load
e2e_prompt_enter_name "$share/HITS.INI"
e2e_quiet_wait_held read "$before"
hung=$(e2e_quiet_held_at read)
sleep 0.5
e2e_check_wheels_turn 3 " while the read hangs"
expect_unavailable_after "$hung" "a read"
before=$(e2e_quiet_held_count read)
e2e_answer "File Error" Return # Retry, the default button
e2e_quiet_wait_held read "$before" 5
e2e_check "Retry asks for no new name" e2e_window_gone "$E2E_PROMPT_TITLE"
e2e_wait_window "File Error" 10 >/dev/null || e2e_fail "no box after the second read hung"
e2e_answer "File Error" Escape # Cancel

# Two reads still hang on the share; a file elsewhere loads meanwhile, and
# the late reads fill nothing once the server answers.
e2e_click_load
e2e_prompt_enter_name "$E2E_WORK/local/LOCAL.INI"
e2e_check "a file elsewhere loads while the share hangs" \
  test "$(e2e_field_text 1 0)" == "ServerName=local"
e2e_quiet_release
e2e_until 5 grep -q "^released read" "$E2E_QUIET/log" || e2e_fail "the share did not go on"
sleep 0.5
e2e_check "the late reads filled nothing" test "$(e2e_field_text 1 0)" == "ServerName=local"

# SAVE while the write of its temporary file hangs: the box, Cancel, and once
# the server answers the old file is whole and the temporary file gone.
e2e_click_load
e2e_prompt_enter_name "$share/HITS.INI"
e2e_check "the share's file loads once it answers" test "$(e2e_field_text 1 0)" == "ServerName=old"
e2e_set_field 1 0 "ServerName=new"
e2e_quiet_hold write
before=$(e2e_quiet_held_count write)
e2e_click_save
e2e_answer "Replace File?" Return
e2e_quiet_wait_held write "$before"
expect_unavailable_after "$(e2e_quiet_held_at write)" "a write"
e2e_answer "File Error" Escape
e2e_quiet_release
e2e_until 5 only_hits_on_share || e2e_fail "a temporary file stayed: $(ls -A "$files")"
e2e_check "the SAVE given up took no effect" unchanged

# SAVE while its rename hangs: the rename was asked for, so the SAVE waits
# for it past the stall time, with no box, the wheels turning and the old
# file whole meanwhile; once the server answers the new file is there whole
# and the SAVE ends without a word.
e2e_quiet_hold rename
before=$(e2e_quiet_held_count rename)
e2e_click_save
e2e_answer "Replace File?" Return
e2e_quiet_wait_held rename "$before"
sleep 6.5 # past the stall time
e2e_check "no box while the rename hangs" e2e_window_gone "File Error"
e2e_check_wheels_turn 3 " while the rename hangs"
e2e_check "the old file is whole while the rename hangs" unchanged
e2e_quiet_release
renamed() { grep -q "^ServerName=new"$'\r'"\$" "$files/HITS.INI"; }
e2e_until 5 renamed || e2e_fail "the rename did not land"
sleep 0.5
e2e_check "no box after the rename landed" e2e_window_gone "File Error"
e2e_check "the new file is whole" test "$(wc -l <"$files/HITS.INI")" -eq 23
e2e_check "no temporary file is left" only_hits_on_share

# EXIT while a read hangs.
e2e_quiet_hold read
before=$(e2e_quiet_held_count read)
e2e_click_load
e2e_prompt_enter_name "$share/HITS.INI"
e2e_quiet_wait_held read "$before"
expect_quick_end e2e_click_exit
e2e_quiet_release

# SIGTERM while the start-up LOAD's read hangs: the interrupted request lets
# the ending process go.
e2e_quiet_hold read
before=$(e2e_quiet_held_count read)
e2e_launch
e2e_prompt_enter_name "$share/HITS.INI"
e2e_quiet_wait_held read "$before"
interrupted=$(grep -c "^interrupted read" "$E2E_QUIET/log" || true)
expect_quick_end kill -TERM "$E2E_APP_PID"
e2e_check "the hung read was let go" test "$(grep -c "^interrupted read" "$E2E_QUIET/log")" -gt "$interrupted"
e2e_quiet_release

# A close of the window while SAVE's write hangs: the temporary file stays
# on the quiet share, and the next SAVE removes it.
e2e_launch
e2e_prompt_enter_name "$share/HITS.INI"
e2e_quiet_hold write
before=$(e2e_quiet_held_count write)
e2e_click_save
e2e_answer "Replace File?" Return
e2e_quiet_wait_held write "$before"
expect_quick_end bash -c "xdotool windowactivate --sync $E2E_APP_WINDOW key alt+F4"
e2e_quiet_release
e2e_check "the temporary file of the SAVE cut short is there" test "$(ls -A "$files" | wc -l)" -eq 2
e2e_launch
e2e_prompt_enter_name "$share/HITS.INI"
e2e_click_save
e2e_answer "Replace File?" Return
e2e_until 5 only_hits_on_share || e2e_fail "the next SAVE left $(ls -A "$files")"
e2e_log "ok: the next SAVE removed the temporary file left behind"

# A click and keys while SAVE waits on the share wait too: once the server
# answers and SAVE is over they reach the field they were meant for.
e2e_quiet_hold write
before=$(e2e_quiet_held_count write)
e2e_click_save
e2e_answer "Replace File?" Return
e2e_quiet_wait_held write "$before"
sleep 0.5 # past the first quarter second, from which EXIT is taken at once
read -r x y < <(_e2e_field_point 1 0)
e2e_click "$x" "$y"
e2e_keys End
e2e_type "+late"
sleep 0.3
e2e_quiet_release
e2e_until 5 grep -q "^released write" "$E2E_QUIET/log" || e2e_fail "the share did not go on"
sleep 0.5
e2e_check "SAVE went on without a box" e2e_window_gone "File Error"
e2e_expect_field 1 0 "ServerName=new+late"
e2e_click_exit
e2e_expect_exit
