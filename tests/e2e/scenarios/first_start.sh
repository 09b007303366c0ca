# The first start of an ordinary user with a fresh home: the name the prompt
# offers works as it is. Accept it, create it, DEFAULT, SAVE, create: the 23
# lines land in drive C:'s WINDOWS folder under the XDG data home.
#
# Run as root, the program runs as the user "nobody"; otherwise as the user
# running the tests, who is an ordinary user already.

server_name=${E2E_SERVER_NAME:-localhost}
ipclear=${E2E_IPCLEAR_ADDRESS:-192.168.0.1}
CR=$'\r'

e2e_ordinary_user "$E2E_WORK/fresh"
data=$E2E_USER_DATA

E2E_LAUNCH_DIR=$E2E_USER_HOME
(cd "$E2E_USER_HOME" && exec "${E2E_AS_USER[@]}" env -i "${E2E_USER_ENV[@]}" "$E2E_PREFIX/bin/hitvane") \
  >>"$E2E_WORK/app.log" 2>&1 &
E2E_APP_PID=$!
E2E_APP_WINDOW=$(e2e_wait_window "$E2E_TITLE") || e2e_fail "the window \"$E2E_TITLE\" did not appear"
e2e_log "started pid $E2E_APP_PID as $(ps -o user= -p "$E2E_APP_PID"), window $E2E_APP_WINDOW"

drive_c=$data/hitvane/drive_c
e2e_check "start-up made drive C: with its WINDOWS folder" test -d "$drive_c/WINDOWS"
if ((${#E2E_AS_USER[@]})); then
  e2e_check "the folders belong to the user" test "$(stat -c %U "$drive_c/WINDOWS")" = nobody
fi

# The offered name, accepted as it is.
prompt=$(e2e_wait_window "$E2E_PROMPT_TITLE") || e2e_fail "no start-up prompt"
e2e_activate "$prompt"
offered=$(e2e_copy_focused)
[[ "$offered" == 'c:\windows\counter.ini' ]] || e2e_fail "the prompt offers \"$offered\""
e2e_keys End Return
e2e_wait_gone "$E2E_PROMPT_TITLE" || e2e_fail "the prompt did not close"
e2e_answer "Create File?" Return
sleep 0.5
e2e_check "LOAD showed no error" e2e_window_gone "File Error"

e2e_click_default
e2e_click_save
e2e_answer "Create File?" Return
file=$drive_c/WINDOWS/COUNTER.INI
e2e_until 10 test -s "$file" || e2e_fail "SAVE wrote nothing: $(find "$data" | head)"
sleep 0.3
e2e_check "no File Error after SAVE" e2e_window_gone "File Error"
e2e_check "the file has 23 lines" test "$(wc -l <"$file")" -eq 23
e2e_check "its lines end in CR LF" test "$(grep -c "$CR\$" "$file")" -eq 23
e2e_check "it starts with the Server section" \
  test "$(head -2 "$file")" = "[Server]$CR"$'\n'"ServerName=$server_name$CR"
e2e_check "its IPClear line has the address" grep -q "^;IPClear=127.0.0.1,$ipclear$CR\$" "$file"
e2e_check "nothing else was written under the data home" \
  test "$(find "$data" -type f)" = "$file"
e2e_check "nothing was written to the program's folder" \
  test -z "$(find "$E2E_PREFIX/bin" -mindepth 1 -not -name hitvane)"

e2e_activate "$E2E_APP_WINDOW"
e2e_keys alt+F4
e2e_expect_exit
