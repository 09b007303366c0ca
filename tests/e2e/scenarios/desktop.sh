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

# _NET_WM_ICON as numbers (all of it: xprop shows 250,000 bytes unless told
# more): width, height, then width x height ARGB pixels,
# for each picture.
xprop -len 16777216 -id "$E2E_APP_WINDOW" -notype -f _NET_WM_ICON 32c _NET_WM_ICON |
  sed 's/^_NET_WM_ICON = //' | tr -d ' ' | tr ',' '\n' >"$E2E_WORK/icon.txt"
icons=$E2E_PREFIX/share/icons/hicolor
report=$(/usr/bin/python3 - "$E2E_WORK/icon.txt" "$icons" "$id" <<'EOF'
import os, subprocess, sys

numbers = [int(n) for n in open(sys.argv[1]).read().split()]
icons, app_id = sys.argv[2], sys.argv[3]
offered = {}
i = 0
while i + 2 <= len(numbers):
    w, h = numbers[i], numbers[i + 1]
    offered[(w, h)] = numbers[i + 2:i + 2 + w * h]
    i += 2 + w * h
installed = sorted(int(d.split("x")[0]) for d in os.listdir(icons)
                   if os.path.exists(os.path.join(icons, d, "apps", app_id + ".png")))
print("offered:", " ".join("%dx%d" % s for s in offered))
print("installed:", " ".join("%dx%d" % (s, s) for s in installed))
ok = sorted(offered) == [(s, s) for s in installed]
for size in installed:
    png = os.path.join(icons, "%dx%d" % (size, size), "apps", app_id + ".png")
    rgba = subprocess.run(["convert", png, "-depth", "8", "rgba:-"],
                          capture_output=True, check=True).stdout
    want = [rgba[k + 3] << 24 | rgba[k] << 16 | rgba[k + 1] << 8 | rgba[k + 2]
            for k in range(0, len(rgba), 4)]
    got = offered.get((size, size))
    same = got == want
    ok = ok and same
    print("%dx%d: %s" % (size, size, "the installed picture" if same else
                         "missing" if got is None else "differs from the installed picture"))
sys.exit(0 if ok else 1)
EOF
) && icons_ok=1 || icons_ok=0
echo "$report"
e2e_check "the window offers its icon in the installed sizes, each the installed picture" test "$icons_ok" = 1

e2e_answer "$E2E_PROMPT_TITLE" Escape
e2e_activate "$E2E_APP_WINDOW"
e2e_keys alt+F4
e2e_expect_exit
