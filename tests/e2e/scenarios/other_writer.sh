# Nothing is lost without a word. The counter writes new counts into the file
# while the operator has it open. SAVE, about to write after its replace
# question, finds the change and merges line by line: the counter's
# count and the operator's line both go into the file, and the window shows
# the count. A line both changed is asked about ("Keep Which Lines?"): Enter
# (Cancel) writes nothing, "Keep File's Lines" writes the counter's. A change
# that cannot be merged (a line after the layout) brings "Replace Changed
# File?", whose default writes nothing. A file with seven comment lines after
# the layout: LOAD names them in its report before anything else, and SAVE,
# told, drops them.

bin="$E2E_PREFIX/bin"

# Line $2 of file $1, without its CR LF.
line_of() { sed -n "${2}p" "$1" | tr -d '\r'; }

e2e_write_layout "$bin/HITS.INI" "" "5=Counter1=0041 01/31/03 00:15:00"
e2e_launch
e2e_prompt_enter_name hits.ini
sleep 0.5
e2e_check "a file in the layout loads without a box" e2e_window_gone "Lines Not Loaded"

# The counter counts on, in place, while the operator edits another line.
sed -i 's/Counter1=0041/Counter1=0042/' "$bin/HITS.INI"
e2e_set_field 1 0 "ServerName=edited"
e2e_click_save
e2e_answer "Replace File?" Return
e2e_until 10 bash -c "grep -q 'ServerName=edited' '$bin/HITS.INI'" || e2e_fail "SAVE did not write the window's line"
e2e_check "no question about the counter's change" e2e_window_gone "Keep Which Lines?"
e2e_check "the window's line is written" [ "$(line_of "$bin/HITS.INI" 2)" == "ServerName=edited" ]
e2e_check "the counter's line is kept" [ "$(line_of "$bin/HITS.INI" 8)" == "Counter1=0042 01/31/03 00:15:00" ]
e2e_expect_field 2 0 "Counter1=0042 01/31/03 00:15:00"

# Both change the same line.
sed -i 's/Counter1=0042/Counter1=0043/' "$bin/HITS.INI"
cp "$bin/HITS.INI" "$E2E_WORK/counted.ini"
e2e_set_field 2 0 "Counter1=0100 01/31/03 00:15:00"
e2e_click_save
e2e_answer "Replace File?" Return
e2e_wait_window "Keep Which Lines?" >/dev/null || e2e_fail "SAVE did not ask about the line both changed"
text=$(e2e_box_text "Keep Which Lines?")
[[ "$text" == *"HITS.INI has changed since it was saved"* ]] || e2e_fail "the question says: $text"
e2e_log "ok: the question says: $text"
e2e_answer "Keep Which Lines?" Return # Cancel, the default
sleep 0.5
e2e_check "Cancel asks nothing more" e2e_window_gone "Replace File?"
e2e_check "Cancel keeps the counter's bytes" cmp "$E2E_WORK/counted.ini" "$bin/HITS.INI"
e2e_click_save
e2e_answer "Replace File?" Return
e2e_answer "Keep Which Lines?" alt+f
sleep 0.5
e2e_check "the counter's line is kept" [ "$(line_of "$bin/HITS.INI" 8)" == "Counter1=0043 01/31/03 00:15:00" ]
e2e_check "the other lines are as they were" cmp "$E2E_WORK/counted.ini" "$bin/HITS.INI"
e2e_expect_field 2 0 "Counter1=0043 01/31/03 00:15:00"

# What SAVE wrote is what the next SAVE expects: no question but the replace.
e2e_click_save
e2e_answer "Replace File?" Escape
e2e_check "a SAVE after a SAVE finds nothing changed" e2e_window_gone "Keep Which Lines?"

# A change that cannot be merged: the question about the whole file.
printf ';counted\r\n' >>"$bin/HITS.INI"
cp "$bin/HITS.INI" "$E2E_WORK/counted.ini"
e2e_click_save
e2e_answer "Replace File?" Return
e2e_wait_window "Replace Changed File?" >/dev/null || e2e_fail "SAVE did not ask about the change"
text=$(e2e_box_text "Replace Changed File?")
[[ "$text" == *"HITS.INI has changed since it was saved."* ]] ||
  e2e_fail "the Replace Changed File? box says: $text"
e2e_log "ok: the box says: $text"
e2e_answer "Replace Changed File?" Return # Cancel, the default
sleep 0.5
e2e_check "Cancel asks nothing more" e2e_window_gone "Replace File?"
e2e_check "Cancel keeps the counter's bytes" cmp "$E2E_WORK/counted.ini" "$bin/HITS.INI"

# Seven comment lines after the layout's 23.
e2e_write_layout "$bin/OFF.INI" ""
cp "$bin/OFF.INI" "$E2E_WORK/layout.ini"
for i in 1 2 3 4 5 6 7; do printf ';comment %d\r\n' "$i" >>"$bin/OFF.INI"; done
e2e_click_load
e2e_prompt_enter_name off.ini
e2e_wait_window "Lines Not Loaded" >/dev/null || e2e_fail "LOAD did not tell of the comment lines"
text=$(e2e_box_text "Lines Not Loaded")
[[ "$text" == *"Lines 24, 25, 26, 27, 28 and 2 other lines of the file are not in the window: saving will drop them."* ]] ||
  e2e_fail "the report says: $text"
e2e_log "ok: the report names lines 24 to 28 and 2 other lines"
e2e_answer "Lines Not Loaded" Return
e2e_click_save
e2e_answer "Replace File?" Return
e2e_until 10 bash -c "! grep -q comment '$bin/OFF.INI'" || e2e_fail "SAVE kept the comment lines"
e2e_check "SAVE wrote the layout, told" cmp "$E2E_WORK/layout.ini" "$bin/OFF.INI"

e2e_click_exit
e2e_expect_exit
