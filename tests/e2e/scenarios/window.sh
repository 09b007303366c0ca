# The window: start-up from another folder, the start-up prompt over the
# maximised window, the odometer wheels, and EXIT from the keyboard.

e2e_launch

prompt=$(e2e_wait_window "$E2E_PROMPT_TITLE") || e2e_fail "the start-up LOAD prompt did not appear"
e2e_log "ok: the start-up prompt is up"

maximised() {
  local state
  state=$(xprop -id "$E2E_APP_WINDOW" _NET_WM_STATE)
  [[ "$state" == *_NET_WM_STATE_MAXIMIZED_VERT* && "$state" == *_NET_WM_STATE_MAXIMIZED_HORZ* ]]
}
e2e_check "the window is maximised while the prompt is up" maximised

# The prompt offers the default name.
e2e_activate "$prompt"
offered=$(e2e_copy_focused)
[[ "$offered" == 'c:\windows\counter.ini' ]] || e2e_fail "the prompt offers \"$offered\""
e2e_log 'ok: the prompt offers c:\windows\counter.ini'

e2e_keys Escape
e2e_wait_gone "$E2E_PROMPT_TITLE" || e2e_fail "Escape did not close the prompt"
e2e_check "the window is still shown after the prompt was cancelled" \
  test -n "$(e2e_find_window "$E2E_TITLE")"
e2e_check "the window is maximised" maximised

# Cancelling the start-up prompt must not have made a file anywhere.
e2e_check "no file was created in the program's folder" \
  test -z "$(find "$E2E_PREFIX/bin" -mindepth 1 -not -name hitvane)"
e2e_check "no file was created in the launch folder" test -z "$(ls -A "$E2E_LAUNCH_DIR")"

# The wheels: each shows one of the digit pictures. The timer runs from the
# start (also under the prompt), so which digits they show is not known; a
# wheel still on its own "0" means every wheel to its left is too.
e2e_read_wheels
first=$E2E_WHEELS
e2e_log "wheels: $first"
read -r h t u <<<"$first"
if [[ $u == own0 && ($t != own0 || $h != own0) ]] || [[ $t == own0 && $h != own0 ]]; then
  e2e_fail "the wheels read $first: a wheel left of one on its own 0 has moved"
fi
moved() { e2e_read_wheels; [[ "$E2E_WHEELS" != "$first" ]]; }
e2e_until 5 moved || e2e_fail "the wheels stayed at $first"
e2e_log "ok: the wheels turn ($first, then $E2E_WHEELS)"

# The first focus after the prompt is on EXIT: Space closes the program.
e2e_activate "$E2E_APP_WINDOW"
e2e_keys space
e2e_expect_exit
e2e_check "the window is gone" e2e_window_gone "$E2E_TITLE"
