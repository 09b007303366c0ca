# session: bare
# No window manager: a kiosk, a bare X session, a remote display. Nobody is
# there to carry out "maximised", so the window fills the screen itself,
# with every control inside it: EXIT, at the far right of the button row,
# is clicked and ends the program. (window.sh shows the window under a
# window manager, maximised by it.)

e2e_launch
e2e_wait_window "$E2E_PROMPT_TITLE" >/dev/null || e2e_fail "the start-up LOAD prompt did not appear"

geometry() {
  xwininfo -id "$E2E_APP_WINDOW" | awk '
    /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF }
    END { print x, y, w, h }'
}
screen=$(xwininfo -root | awk '/^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF } END { print w, h }')
e2e_log "screen $screen, window $(geometry)"
fills_the_screen() { [[ "$(geometry)" == "0 0 $screen" ]]; }
e2e_check "the window fills the screen" e2e_until 5 fills_the_screen

# The prompt has the focus (the program gives it, as no manager does).
e2e_keys Escape
e2e_wait_gone "$E2E_PROMPT_TITLE" || e2e_fail "Escape did not close the prompt"
e2e_click_exit
e2e_expect_exit
