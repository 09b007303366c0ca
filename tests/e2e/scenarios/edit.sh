# The whole edit: name a new file at the start-up prompt, see the defaults,
# SAVE them into the program's folder, edit, SAVE over the file, LOAD it back,
# and close without saving.

server_name=${E2E_SERVER_NAME:-localhost}
ipclear=${E2E_IPCLEAR_ADDRESS:-192.168.0.1}
CR=$'\r'

e2e_launch

# A relative lower-case name: it is upper-cased, taken relative to the
# program's own folder, and does not exist yet, so LOAD asks to create it and
# then, with nothing to read, shows the defaults.
e2e_prompt_enter_name "hits.ini"
e2e_answer "Create File?" Return

saved_file() { find "$E2E_PREFIX/bin" -maxdepth 1 -iname hits.ini -type f; }
e2e_check "LOAD created no file" test -z "$(saved_file)"
e2e_check "nothing was written to the launch folder" test -z "$(ls -A "$E2E_LAUNCH_DIR")"

expect_field_like() { # section index pattern
  local got
  got=$(e2e_field_text "$1" "$2")
  [[ "$got" =~ $3 ]] || e2e_fail "field $1($2) holds \"$got\", expected /$3/"
  e2e_log "ok: field $1($2) holds \"$got\""
}
stamp='[01][0-9]/[0-3][0-9]/[0-9][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9]'

# The keyboard: after the start-up prompt the focus is on EXIT, Tab goes to
# the first field, and four more reach the first field of the next section.
e2e_activate "$E2E_APP_WINDOW"
e2e_keys Tab
got=$(e2e_copy_focused)
[[ "$got" == "ServerName=$server_name" ]] || e2e_fail "one Tab from EXIT reached \"$got\""
e2e_keys Tab Tab Tab Tab
got=$(e2e_copy_focused)
[[ "$got" =~ ^Counter1=0000\  ]] || e2e_fail "five Tabs from EXIT reached \"$got\""
e2e_log "ok: the focus starts on EXIT and Tab walks the fields"

e2e_expect_field 1 0 "ServerName=$server_name"
e2e_expect_field 1 3 ";IPClear=127.0.0.1,$ipclear"
expect_field_like 2 0 "^Counter1=0000 $stamp\$"
expect_field_like 3 3 "^Count400=0000 $stamp\$"
e2e_expect_field 4 3 ";Count400=webpage"

# SAVE: the file is missing, so the create question comes first.
e2e_click_save
e2e_answer "Create File?" Return
e2e_until 10 test -n "$(saved_file)" || e2e_fail "SAVE wrote no file into $E2E_PREFIX/bin"
file=$(saved_file)
e2e_log "ok: SAVE wrote $(basename "$file")"

# The bytes: 23 lines, each ending in CR LF, the defaults with one stamp.
check_defaults_file() {
  local f=$1 s line8
  line8=$(sed -n 8p "$f")
  local re="^Counter1=0000 ($stamp)$CR\$"
  [[ "$line8" =~ $re ]] && s=${BASH_REMATCH[1]}
  [[ -n "${s:-}" ]] || e2e_fail "line 8 of the saved file is not a Counter1 line: $(sed -n 8p "$f" | od -c | head -3)"
  printf '%s\r\n' "[Server]" "ServerName=$server_name" \
    ';Vandals=d:\website\wsdocs\images\hacker.gif' ";Vandals=Fail" \
    ";IPClear=127.0.0.1,$ipclear" "" \
    "[Secure]" "Counter1=0000 $s" "Counter2=0000 $s" "Counter3=0000 $s" "Counter4=0000 $s" "" \
    "[Client]" "Count100=0000 $s" "Count200=0000 $s" "Count300=0000 $s" "Count400=0000 $s" "" \
    "[ClientPage]" ";Count100=webpage" ";Count200=webpage" ";Count300=webpage" ";Count400=webpage" \
    >"$E2E_WORK/expected.ini"
  cmp "$E2E_WORK/expected.ini" "$f" ||
    e2e_fail "the saved file differs from the defaults: $(diff <(od -c "$E2E_WORK/expected.ini") <(od -c "$f") | head -10)"
}
check_defaults_file "$file"
e2e_log "ok: the file holds the 23 default lines with CR LF line ends"
cp "$file" "$E2E_WORK/first.ini"

# Edit two fields, one with spaces at both ends, and SAVE over the file.
e2e_set_field 1 0 "ServerName=e2e.example"
e2e_set_field 4 3 "  spaced = value "
e2e_click_save
e2e_answer "Replace File?" Return
edited() {
  [[ "$(sed -n 2p "$file")" == "ServerName=e2e.example$CR" &&
     "$(sed -n 23p "$file")" == "  spaced = value $CR" ]]
}
e2e_until 10 edited || e2e_fail "the edits are not in the file: $(sed -n '2p;23p' "$file" | od -c | head)"
e2e_check "the rest of the file is unchanged" \
  cmp <(sed '2d;23d' "$E2E_WORK/first.ini") <(sed '2d;23d' "$file")
e2e_check "the file still has 23 lines" test "$(wc -l <"$file")" -eq 23
cp "$file" "$E2E_WORK/edited.ini"

# DEFAULT refills the window only; LOAD brings the edits back from the file.
e2e_click_default
e2e_expect_field 1 0 "ServerName=$server_name"
e2e_check "DEFAULT left the file alone" cmp "$E2E_WORK/edited.ini" "$file"
e2e_click_load
e2e_prompt_enter_name "hits.ini"
sleep 0.5
e2e_check "LOAD of an existing file asks nothing" e2e_window_gone "Create File?"
e2e_expect_field 1 0 "ServerName=e2e.example"
e2e_expect_field 4 3 "  spaced = value "
e2e_expect_field 1 3 ";IPClear=127.0.0.1,$ipclear"

# Saving what was loaded gives the same bytes again.
e2e_click_save
e2e_answer "Replace File?" Return
sleep 0.5
e2e_check "saving the loaded file gives the same bytes" cmp "$E2E_WORK/edited.ini" "$file"

# Cancel at the replace question leaves the file as it was.
e2e_set_field 2 1 "not saved"
e2e_click_save
e2e_answer "Replace File?" Escape
sleep 0.5
e2e_check "SAVE cancelled at the question left the file alone" cmp "$E2E_WORK/edited.ini" "$file"

# Closing by the window manager's shortcut ends the program without a
# question and without saving.
e2e_activate "$E2E_APP_WINDOW"
e2e_keys alt+F4
e2e_expect_exit
e2e_check "closing did not save" cmp "$E2E_WORK/edited.ini" "$file"
e2e_check "only the one file is in the program's folder" \
  test "$(find "$E2E_PREFIX/bin" -mindepth 1 -not -name hitvane | wc -l)" -eq 1
