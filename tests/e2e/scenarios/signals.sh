# SIGINT, SIGTERM and SIGHUP end the program as a close of its window does:
# during the start-up prompt, at rest, while SAVE asks its replace question
# and while SAVE waits for a pipe that takes nothing more. Each time the
# program ends with status 0, no tray icon stays, the old file is whole and
# no temporary file is left.

[[ -n "$(xdotool search --onlyvisible --class trayer | head -1)" ]] || e2e_fail "no tray panel"

data=$E2E_WORK/files
mkdir -p "$data"
only_entries() { # expected names, sorted, space-separated
  [[ "$(ls -A "$data" | sort | tr '\n' ' ')" == "$1 " ]]
}

# During the start-up prompt: no tray icon ever goes up.
e2e_launch
e2e_wait_window "$E2E_PROMPT_TITLE" >/dev/null || e2e_fail "the start-up prompt did not appear"
kill -INT "$E2E_APP_PID"
e2e_expect_exit
e2e_check "no tray icon after SIGINT at the prompt" e2e_no_tray_icon

# At rest.
e2e_launch
e2e_answer "$E2E_PROMPT_TITLE" Escape
e2e_until 10 e2e_tray_icon_window || e2e_fail "no tray icon after the start-up LOAD"
kill -TERM "$E2E_APP_PID"
e2e_expect_exit
e2e_until 10 e2e_no_tray_icon || e2e_fail "the tray icon stayed after SIGTERM"
e2e_log "ok: SIGTERM at rest took the tray icon down"

# At SAVE's replace question: nothing is written.
printf '[Server]\r\nold\r\n' >"$data/hits.ini"
e2e_launch
e2e_prompt_enter_name "$data/hits.ini"
e2e_until 10 e2e_tray_icon_window || e2e_fail "no tray icon after LOAD"
e2e_click_save
e2e_wait_window "Replace File?" >/dev/null || e2e_fail "no replace question"
kill -HUP "$E2E_APP_PID"
e2e_expect_exit
e2e_until 10 e2e_no_tray_icon || e2e_fail "the tray icon stayed after SIGHUP"
e2e_check "the old file is whole" test "$(cat "$data/hits.ini")" == $'[Server]\r\nold\r'
e2e_check "no temporary file is left" only_entries hits.ini

# While SAVE waits for a pipe: the script holds both ends of a FIFO and never
# reads, so once the pipe is full the program waits for room. LOAD named it
# with the create question (a FIFO is no regular file) cancelled, so nothing
# was read from it.
mkfifo "$data/pipe"
e2e_launch
e2e_prompt_enter_name "$data/pipe"
e2e_answer "Create File?" Escape
e2e_until 10 e2e_tray_icon_window || e2e_fail "no tray icon after LOAD"
exec 3<>"$data/pipe"
# More than a pipe holds, pasted into a field.
head -c 200000 /dev/zero | tr '\0' x | xclip -selection clipboard -i
e2e_set_field 1 0 ""
e2e_keys ctrl+v
e2e_click_save
e2e_answer "Create File?" Return
# The bytes waiting in the pipe (FIONREAD on the script's end).
pipe_bytes() { perl -e 'open(my $f, "<&=3") or die; my $n = pack("L", 0); ioctl($f, 0x541B, $n) or die; print unpack("L", $n)'; }
pipe_full() { (($(pipe_bytes) >= 4096)) && e2e_app_running; }
e2e_until 4 pipe_full || e2e_fail "SAVE did not fill the pipe"
e2e_log "ok: SAVE waits with $(pipe_bytes) bytes in the pipe" 
kill -TERM "$E2E_APP_PID"
e2e_expect_exit 4
exec 3<&-
e2e_until 10 e2e_no_tray_icon || e2e_fail "the tray icon stayed after SIGTERM during SAVE"
e2e_check "no temporary file is left" only_entries "hits.ini pipe"
