# Nothing is lost without a word. The counter writes new counts into the file
# while the operator has it open. SAVE looks at the file before it asks
# anything, and asks the one question that fits what it finds: the counter's
# count merges with the operator's line ("Save Into Changed File?", OK the
# default), and the window then shows the count. A line both changed is
# asked about with both its texts ("Keep Which Lines?"); a change that
# cannot be merged (a line after the layout) brings "Replace Changed File?",
# which names the line OK drops. Enter on either writes nothing, and a "Not
# Saved" box says so. A count written while "Replace File?" is open merges
# without a question. A file with seven comment lines after the layout:
# LOAD names them in its report before anything else, and SAVE, told,
# drops them.

bin="$E2E_PREFIX/bin"

# Line $2 of file $1, without its CR LF.
line_of() { sed -n "${2}p" "$1" | tr -d '\r'; }

# The whole text of the box titled $1, of several paragraphs: a drag from
# the start of its text (right of the icon, at the top) to the bottom right
# above the buttons selects all of it, and X hands it over as PRIMARY.
box_copy() {
  local w x y width height
  w=$(e2e_wait_window "$1") || e2e_fail "no box titled \"$1\""
  e2e_activate "$w"
  read -r x y width height < <(xwininfo -id "$w" | awk '
    /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    /Width/ { w = $NF } /Height/ { h = $NF } END { print x, y, w, h }')
  e2e_selected_by primary \
    xdotool mousemove --sync $((x + 62)) $((y + 16)) mousedown 1 \
      mousemove --sync $((x + width - 12)) $((y + height - 52)) mouseup 1
}

# The only box SAVE shows is titled $1 ("Replace File?" never comes).
only_box() {
  e2e_wait_window "$1" >/dev/null || e2e_fail "SAVE did not ask \"$1\""
  e2e_check "no \"Replace File?\" besides \"$1\"" e2e_window_gone "Replace File?"
}

e2e_write_layout "$bin/HITS.INI" "" "5=Counter1=0041 01/31/03 00:15:00"
e2e_launch
e2e_prompt_enter_name hits.ini
sleep 0.5
e2e_check "a file in the layout loads without a box" e2e_window_gone "Lines Not Loaded"

# The counter counts on, in place, while the operator edits another line.
sed -i 's/Counter1=0041/Counter1=0042/' "$bin/HITS.INI"
e2e_set_field 1 0 "ServerName=edited"
e2e_click_save
only_box "Save Into Changed File?"
text=$(box_copy "Save Into Changed File?")
[[ "$text" == *'line 8 (Secure, first field): "Counter1=0042 01/31/03 00:15:00"'* ]] ||
  e2e_fail "the question does not name the counter's line: $text"
e2e_log "ok: the question names the counter's line"
e2e_answer "Save Into Changed File?" Return # OK, the default: nothing is lost
e2e_until 10 bash -c "grep -q 'ServerName=edited' '$bin/HITS.INI'" || e2e_fail "SAVE did not write the window's line"
e2e_check "the window's line is written" [ "$(line_of "$bin/HITS.INI" 2)" == "ServerName=edited" ]
e2e_check "the counter's line is kept" [ "$(line_of "$bin/HITS.INI" 8)" == "Counter1=0042 01/31/03 00:15:00" ]
e2e_expect_field 2 0 "Counter1=0042 01/31/03 00:15:00"

# Both change the same line.
sed -i 's/Counter1=0042/Counter1=0043/' "$bin/HITS.INI"
cp "$bin/HITS.INI" "$E2E_WORK/counted.ini"
e2e_set_field 2 0 "Counter1=0100 01/31/03 00:15:00"
e2e_click_save
only_box "Keep Which Lines?"
text=$(box_copy "Keep Which Lines?")
[[ "$text" == *"HITS.INI has changed since it was saved"* &&
   "$text" == *'line 8 (Secure, first field): "Counter1=0100 01/31/03 00:15:00" in the window, "Counter1=0043 01/31/03 00:15:00" in the file'* ]] ||
  e2e_fail "the question says: $text"
e2e_log "ok: the question names the line with both its texts"
e2e_answer "Keep Which Lines?" Return # Cancel, the default
e2e_answer "Not Saved" Return
e2e_check "Cancel asks nothing more" e2e_window_gone "Replace File?"
e2e_check "Cancel keeps the counter's bytes" cmp "$E2E_WORK/counted.ini" "$bin/HITS.INI"
e2e_click_save
e2e_answer "Keep Which Lines?" alt+f
sleep 0.5
e2e_check "the counter's line is kept" [ "$(line_of "$bin/HITS.INI" 8)" == "Counter1=0043 01/31/03 00:15:00" ]
e2e_check "the other lines are as they were" cmp "$E2E_WORK/counted.ini" "$bin/HITS.INI"
e2e_expect_field 2 0 "Counter1=0043 01/31/03 00:15:00"

# What SAVE wrote is what the next SAVE expects: the program's own question.
# The counter counts while it is open: merged with no further question.
e2e_set_field 1 1 "Port=8080"
e2e_click_save
e2e_wait_window "Replace File?" >/dev/null || e2e_fail "a SAVE after a SAVE did not ask \"Replace File?\""
sed -i 's/Counter1=0043/Counter1=0044/' "$bin/HITS.INI"
e2e_answer "Replace File?" Return
e2e_until 10 bash -c "grep -q 'Port=8080' '$bin/HITS.INI'" || e2e_fail "SAVE did not write the window's line"
e2e_check "no question about a count made while \"Replace File?\" was open" \
  e2e_window_gone "Save Into Changed File?"
e2e_check "the count made meanwhile is kept" [ "$(line_of "$bin/HITS.INI" 8)" == "Counter1=0044 01/31/03 00:15:00" ]

# A change that cannot be merged: the question about the whole file.
printf ';counted\r\n' >>"$bin/HITS.INI"
cp "$bin/HITS.INI" "$E2E_WORK/counted.ini"
e2e_click_save
only_box "Replace Changed File?"
text=$(box_copy "Replace Changed File?")
[[ "$text" == *"HITS.INI has changed since it was saved, in a way that cannot be merged"* &&
   "$text" == *"line 24"* ]] ||
  e2e_fail "the Replace Changed File? box says: $text"
e2e_log "ok: the box names the line OK would drop"
e2e_answer "Replace Changed File?" Return # Cancel, the default
e2e_answer "Not Saved" Return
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
