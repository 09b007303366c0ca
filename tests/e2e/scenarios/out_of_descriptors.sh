# Out of descriptors: the running program's limit is lowered (prlimit) to
# the descriptors it holds. LOAD and SAVE then each tell it in a box ("Can't
# open your file for that type of access."), never as a missing file, and
# the program neither ends nor aborts: what it makes while painting after a
# box (Qt's image threads, each with a wake-up descriptor) is made at start-up
# and kept, also past the 30 idle seconds after which Qt would let it go.
# Once the limit is raised LOAD and SAVE work again.

require_tools "scripts/deps.sh installs util-linux" "" prlimit

data=$E2E_WORK/files
mkdir -p "$data"
printf '[Server]\r\nServerName=old\r\n' >"$data/HITS.INI"
old=$(od -An -tx1 "$data/HITS.INI")
server_name=${E2E_SERVER_NAME:-localhost}

e2e_launch
e2e_prompt_enter_name "$data/HITS.INI"
e2e_check "LOAD works before" test "$(e2e_field_text 1 0)" == "ServerName=old"

e2e_log "idle for 31 seconds, longer than Qt keeps an idle thread"
sleep 31
lowest_free() {
  local fd=0
  while [[ -e /proc/$E2E_APP_PID/fd/$fd ]]; do fd=$((fd + 1)); done
  echo "$fd"
}
hard=$(prlimit --pid "$E2E_APP_PID" --nofile --noheadings --output HARD)
limit=$(lowest_free)
prlimit --pid "$E2E_APP_PID" --nofile="$limit": || e2e_fail "prlimit failed"
e2e_log "descriptors limited to the $limit the program holds (hard limit $hard)"

# LOAD: the box where the create question would come for a missing file;
# the defaults then show.
e2e_click_load
e2e_prompt_enter_name "$data/HITS.INI"
e2e_wait_window "File Error" >/dev/null || e2e_fail "LOAD told nothing"
e2e_check "LOAD does not take the file for a missing one" e2e_window_gone "Create File?"
e2e_answer "File Error" Return
e2e_check "LOAD showed the defaults" test "$(e2e_field_text 1 0)" == "ServerName=$server_name"

# SAVE: the box, and nothing written.
e2e_click_save
e2e_wait_window "File Error" >/dev/null || e2e_fail "SAVE told nothing"
e2e_check "SAVE does not take the file for a missing one" e2e_window_gone "Create File?"
e2e_answer "File Error" Return
sleep 1
e2e_check "the program runs on" e2e_app_running
e2e_check "the file is as it was" test "$(od -An -tx1 "$data/HITS.INI")" == "$old"
e2e_check "no abort was reported" bash -c "! grep -q 'ERROR' '$E2E_WORK/app.log'"

# The limit raised again: both work.
prlimit --pid "$E2E_APP_PID" --nofile="$hard": || e2e_fail "prlimit failed to raise the limit"
e2e_click_load
e2e_prompt_enter_name "$data/HITS.INI"
e2e_check "LOAD works again" test "$(e2e_field_text 1 0)" == "ServerName=old"
e2e_set_field 1 0 "ServerName=new"
e2e_click_save
e2e_answer "Replace File?" Return
e2e_until 5 grep -q "^ServerName=new" "$data/HITS.INI" || e2e_fail "SAVE did not work again"
e2e_log "ok: SAVE works again"

e2e_click_exit
e2e_expect_exit
