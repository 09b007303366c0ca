# Start-up short of memory or of threads never hangs. Under an address space
# limit (ulimit -v) and under a limit on the user's threads (ulimit -u, which
# refuses the threads the program and Qt make one after another as it
# grows), each start either shows the window, which SIGTERM then ends with
# status 0, or ends by itself within seconds with a non-zero status and a
# last line "hitvane: ..." on stderr.

e2e_ordinary_user "$E2E_WORK/user"

# Starts the program under `ulimit $1` and checks how the start ends.
start_limited() {
  local limit=$1 log=$E2E_WORK/limited.log pid rc=0 last
  (cd "$E2E_USER_HOME" && ulimit $limit &&
    exec "${E2E_AS_USER[@]}" env -i "${E2E_USER_ENV[@]}" "$E2E_PREFIX/bin/hitvane") >"$log" 2>&1 &
  pid=$!
  shown_or_ended() { [[ -n "$(e2e_find_window "$E2E_TITLE")" ]] || ! kill -0 "$pid" 2>/dev/null; }
  if ! e2e_until 15 shown_or_ended; then
    kill -9 "$pid"
    wait "$pid" || true
    E2E_FAULTS+=("ulimit $limit: neither a window nor an end after 15 s")
    e2e_log "FAULT: ulimit $limit: hangs"
    return
  fi
  if kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid"
    if ! e2e_until 3 bash -c "! kill -0 $pid"; then
      kill -9 "$pid"
      E2E_FAULTS+=("ulimit $limit: SIGTERM did not end the program")
    fi
    wait "$pid" || rc=$?
    e2e_expect "ulimit $limit: the window showed, SIGTERM ended it with status 0" test "$rc" -eq 0
    e2e_wait_gone "$E2E_TITLE" 5 || e2e_fail "the window stayed"
    LIMITED_END=window
  else
    wait "$pid" || rc=$?
    last=$(tail -n 1 "$log")
    e2e_expect "ulimit $limit: ended with status $rc and \"$last\"" \
      bash -c '(($1 != 0)) && [[ $2 == "hitvane: "* ]]' - "$rc" "$last"
    LIMITED_END=line
  fi
}

for kib in 150000 200000 300000 400000 600000; do
  for _ in 1 2 3; do
    start_limited "-v $kib"
  done
done

# The threads the user runs already count against the limit. As root, the
# program runs under a user id of its own that nothing else on the machine
# runs under, so that the limit means the same however many other programs
# (other tests as nobody) come and go meanwhile.
if [[ $(id -u) -eq 0 ]]; then
  uid=
  for candidate in $(seq $((61000 + $$ % 900)) 61999) $(seq 61000 61999); do
    if ! getent passwd "$candidate" >/dev/null && [[ -z $(ps -L -u "$candidate" --no-headers 2>/dev/null) ]]; then
      uid=$candidate
      break
    fi
  done
  [[ -n $uid ]] || e2e_fail "no free user id for the thread limit"
  chown -R "$uid:nogroup" "$E2E_WORK/user"
  E2E_AS_USER=(setpriv --reuid="$uid" --regid=nogroup --clear-groups)
  user=$uid
else
  user=$(id -un)
fi
running=$(ps -L -u "$user" --no-headers | wc -l || true)
for more in $(seq 1 12); do
  start_limited "-u $((running + more))"
  if ((more == 1)); then
    e2e_expect "without a thread to spare the start ends with a line" test "$LIMITED_END" == line
  fi
done
e2e_faults
