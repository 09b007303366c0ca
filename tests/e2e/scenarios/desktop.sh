# What docks and task switchers learn from the program's windows: their X
# class is the desktop file ID (what the desktop entry's StartupWMClass names),
# so the windows are matched to the launcher, and the window offers its icon
# in every size of the installed icon set, each one the installed picture
# pixel for pixel, so nothing is scaled up from a small one.

id=org.hitvane.Hitvane

e2e_launch
prompt=$(e2e_wait_window "$E2E_PROMPT_TITLE") || e2e_fail "no start-up prompt"

wm_class() { xprop -id "$1" -notype WM_CLASS | sed 's/^WM_CLASS = //'; }
e2e_check "the window's class is $id ($(wm_class "$E2E_APP_WINDOW"))" \
  test "$(wm_class "$E2E_APP_WINDOW")" = "\"hitvane\", \"$id\""
e2e_check "the prompt's class is $id too ($(wm_class "$prompt"))" \
  test "$(wm_class "$prompt")" = "\"hitvane\", \"$id\""

e2e_check "the window offers its icon in the installed sizes, each the installed picture" \
  e2e_window_icon_is_installed_set "$E2E_APP_WINDOW"

e2e_answer "$E2E_PROMPT_TITLE" Escape
e2e_activate "$E2E_APP_WINDOW"
e2e_keys alt+F4
e2e_expect_exit
