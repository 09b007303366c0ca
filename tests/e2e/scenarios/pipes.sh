# Pipes never freeze or end the program. LOAD from a FIFO whose writer never
# writes: the wheels keep turning while LOAD waits, then the device is
# reported unavailable and Retry runs LOAD again without a new prompt; Cancel
# leaves the window as it was. SAVE to a FIFO whose reader leaves in the
# middle: the same message, and the program runs on.

data=$E2E_WORK/files
mkdir -p "$data"
mkfifo "$data/pipe"

e2e_launch
exec 3<>"$data/pipe" # a writer that never writes (opened after the launch: not inherited)
e2e_prompt_enter_name "$data/pipe"
e2e_answer "Create File?" Return # a FIFO is no regular file
sleep 0.5
e2e_check_wheels_turn 3 " while LOAD waits"
e2e_wait_window "File Error" 10 >/dev/null || e2e_fail "LOAD did not give up on the silent pipe"
e2e_answer "File Error" Return # Retry, the default button
# Retry runs LOAD again from the clearing of the window: the opener asks
# again, the prompt does not.
e2e_wait_window "Create File?" 5 >/dev/null || e2e_fail "Retry did not run LOAD again"
e2e_check "Retry asks for no new name" e2e_window_gone "$E2E_PROMPT_TITLE"
e2e_answer "Create File?" Return
e2e_wait_window "File Error" 10 >/dev/null || e2e_fail "the second LOAD did not give up"
e2e_answer "File Error" Escape # Cancel
exec 3<&-
e2e_check "the program runs after LOAD gave up" e2e_app_running
e2e_check "LOAD that gave up leaves the window as it was" [ -z "$(e2e_field_text 1 0)" ]

# The FIFO becomes the current file by a LOAD whose create question is
# cancelled: the defaults, and nothing read.
e2e_click_load
e2e_prompt_enter_name "$data/pipe"
e2e_answer "Create File?" Escape

# A reader that takes a little and leaves: the rest of SAVE meets a broken pipe.
head -c 1000 "$data/pipe" >/dev/null &
reader=$!
head -c 200000 /dev/zero | tr '\0' x | xclip -selection clipboard -i
e2e_set_field 1 0 ""
e2e_keys ctrl+v
e2e_click_save
e2e_answer "Create File?" Return
e2e_wait_window "File Error" >/dev/null || e2e_fail "no message for the broken pipe"
e2e_log "the broken pipe is reported"
e2e_answer "File Error" Escape
wait "$reader" || true
e2e_check "the program runs after the broken pipe" e2e_app_running

e2e_click_exit
e2e_expect_exit
