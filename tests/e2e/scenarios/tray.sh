# The tray: no icon while the start-up prompt is open, the icon after it,
# its picture changing with the odometer, a click on it bringing the
# minimised window back, and gone after EXIT.

e2e_launch
e2e_wait_window "$E2E_PROMPT_TITLE" >/dev/null || e2e_fail "the start-up prompt did not appear"
sleep 0.5
e2e_check "no tray icon while the start-up LOAD waits for a name" e2e_no_tray_icon

e2e_answer "$E2E_PROMPT_TITLE" Escape
e2e_until 10 e2e_tray_icon_window || e2e_fail "no tray icon after the start-up LOAD"
icon=$(e2e_tray_icon_window)
e2e_log "ok: the tray shows the icon (window $icon)"

# The icon's pixels: visible (not just the panel's background) and changing.
read -r ix iy iw ih < <(xwininfo -id "$icon" | awk '
  /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
  /Width:/ { w = $NF } /Height:/ { h = $NF } END { print x, y, w, h }')
((iw >= 8 && ih >= 8)) || e2e_fail "the tray icon is only ${iw}x${ih} pixels"
icon_pixels() {
  xsession_screenshot "$E2E_WORK/tray.png"
  convert "$E2E_WORK/tray.png" -crop "${iw}x${ih}+$ix+$iy" +repage -depth 8 txt:- | tail -n +2
}
# The frame pictures use red, yellow and black only: look for red or yellow.
coloured() { awk '
  { match($0, /\([0-9., ]+/); split(substr($0, RSTART + 1, RLENGTH - 1), v, ",")
    if (v[1] >= 200 && v[3] <= 60) n++ }
  END { exit !(n > 0) }'; }
first=$(icon_pixels)
coloured <<<"$first" || e2e_fail "the tray icon shows no red or yellow pixel"
e2e_log "ok: the tray icon shows the picture"
icon_changed() { [[ "$(icon_pixels)" != "$first" ]]; }
e2e_until 10 icon_changed || e2e_fail "the tray icon never changed"
e2e_log "ok: the tray icon changes over time"

e2e_check_wheels_turn 5

# A click on the icon brings the minimised window back, maximised as before.
xdotool windowminimize --sync "$E2E_APP_WINDOW"
xdotool mousemove --sync $((ix + iw / 2)) $((iy + ih / 2)) click 1
viewable() { xwininfo -id "$E2E_APP_WINDOW" | grep -q 'Map State: IsViewable'; }
e2e_until 5 viewable || e2e_fail "a click on the tray icon did not bring the minimised window back"
e2e_log "ok: a click on the tray icon brings the window back"

# EXIT with the mouse: the program ends and takes its icon with it.
e2e_click_exit
e2e_expect_exit
e2e_until 10 e2e_no_tray_icon || e2e_fail "the tray icon stayed after EXIT"
e2e_log "ok: the tray icon is gone"
