"""Compares the icon a window offers the window manager (_NET_WM_ICON, as
xprop prints it with -f _NET_WM_ICON 32c) with an installed hicolor icon
set: the same sizes, each picture the installed PNG pixel for pixel.

    net_wm_icon.py XPROP_NUMBERS_FILE HICOLOR_DIR APP_ID

Prints the sizes on both sides and a line per installed size; exits 1 when
they differ. Needs ImageMagick's convert.
"""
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
