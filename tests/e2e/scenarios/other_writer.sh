# Nothing is lost without a word. The counter writes new counts into the file
# while the operator has it open: SAVE asks "File Changed", No keeps the
# counter's bytes, Yes writes the window. A file with seven comment lines
# after the layout: LOAD names them in its report before anything else, and
# SAVE, told, drops them.

bin="$E2E_PREFIX/bin"

# The 23 lines of the layout, each value "<section letter>=<n>" except the
# first counter line, given as $2.
write_layout() { # file first-counter
  local f=$1 counter=$2 h i n=0
  : >"$f"
  for h in Server Secure Client ClientPage; do
    printf '[%s]\r\n' "$h" >>"$f"
    for i in 0 1 2 3; do
      n=$((n + 1))
      if ((n == 5)); then printf '%s\r\n' "$counter" >>"$f"
      else printf '%s=%d\r\n' "${h:0:1}" "$n" >>"$f"; fi
    done
    [[ $h == ClientPage ]] || printf '\r\n' >>"$f"
  done
}

# Line $2 of file $1, without its CR LF.
line_of() { sed -n "${2}p" "$1" | tr -d '\r'; }

# The text of the message box titled $1: a triple click on its text (which
# sits to the right of the icon, from the top of the box) selects the
# paragraph under it, and X hands the selection over as PRIMARY.
box_text() {
  local w x y width marker="e2e-box-marker-$RANDOM" got end=$((SECONDS + 5))
  w=$(e2e_wait_window "$1") || e2e_fail "no box titled \"$1\""
  e2e_activate "$w"
  read -r x y width < <(xwininfo -id "$w" | awk '
    /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } /Width/ { w = $NF }
    END { print x, y, w }')
  printf '%s' "$marker" | xclip -selection primary -i >/dev/null 2>&1
  xdotool mousemove --sync $((x + width / 2)) $((y + 24)) click --repeat 3 --delay 80 1
  while :; do
    got=$(xclip -selection primary -o 2>/dev/null) || got=
    [[ "$got" != "$marker" ]] && break
    ((SECONDS < end)) || e2e_fail "the text of the box \"$1\" could not be selected"
    sleep 0.05
  done
  printf '%s' "$got"
}

write_layout "$bin/HITS.INI" "Counter1=0041 01/31/03 00:15:00"
e2e_launch
e2e_prompt_enter_name hits.ini
sleep 0.5
e2e_check "a file in the layout loads without a box" e2e_window_gone "Lines Not Loaded"

# The counter counts on, in place, while the operator edits.
sed -i 's/Counter1=0041/Counter1=0042/' "$bin/HITS.INI"
cp "$bin/HITS.INI" "$E2E_WORK/counted.ini"
e2e_set_field 1 0 "ServerName=edited"

e2e_click_save
e2e_wait_window "File Changed" >/dev/null || e2e_fail "SAVE did not ask about the counter's change"
text=$(box_text "File Changed")
[[ "$text" == *"HITS.INI has changed since it was loaded."* ]] ||
  e2e_fail "the File Changed box says: $text"
e2e_log "ok: the box says: $text"
e2e_answer "File Changed" Return # No, the default
sleep 0.5
e2e_check "No asks nothing more" e2e_window_gone "Replace File?"
e2e_check "No keeps the counter's bytes" cmp "$E2E_WORK/counted.ini" "$bin/HITS.INI"

e2e_click_save
e2e_answer "File Changed" alt+y
e2e_answer "Replace File?" Return
e2e_until 10 bash -c "grep -q 'ServerName=edited' '$bin/HITS.INI'" || e2e_fail "Yes did not write the window"
e2e_check "Yes writes the window's line" [ "$(line_of "$bin/HITS.INI" 2)" == "ServerName=edited" ]
e2e_check "Yes writes the window's count" [ "$(line_of "$bin/HITS.INI" 8)" == "Counter1=0041 01/31/03 00:15:00" ]
# What SAVE wrote is what the next SAVE expects: no question but the replace.
e2e_click_save
e2e_answer "Replace File?" Escape
e2e_check "a SAVE after a SAVE finds nothing changed" e2e_window_gone "File Changed"

# Seven comment lines after the layout's 23.
write_layout "$bin/OFF.INI" "Counter1=0000 01/31/03 00:15:00"
cp "$bin/OFF.INI" "$E2E_WORK/layout.ini"
for i in 1 2 3 4 5 6 7; do printf ';comment %d\r\n' "$i" >>"$bin/OFF.INI"; done
e2e_click_load
e2e_prompt_enter_name off.ini
e2e_wait_window "Lines Not Loaded" >/dev/null || e2e_fail "LOAD did not tell of the comment lines"
text=$(box_text "Lines Not Loaded")
[[ "$text" == *"Lines 24, 25, 26, 27, 28 and 2 more of the file are not in the window: saving will drop them."* ]] ||
  e2e_fail "the report says: $text"
e2e_log "ok: the report names lines 24 to 28 and 2 more"
e2e_answer "Lines Not Loaded" Return
e2e_click_save
e2e_answer "Replace File?" Return
e2e_until 10 bash -c "! grep -q comment '$bin/OFF.INI'" || e2e_fail "SAVE kept the comment lines"
e2e_check "SAVE wrote the layout, told" cmp "$E2E_WORK/layout.ini" "$bin/OFF.INI"

e2e_click_exit
e2e_expect_exit
