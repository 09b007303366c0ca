# session: dense
# The wheels on a dense screen (QT_SCALE_FACTOR=2 on a 2560x2048 screen):
# each wheel's picture is drawn with whole device pixels per picture pixel,
# so inside its border there is only black (0,0,0) and red (255,0,0), never a
# blend of the two from smooth scaling. Then at the fractional scales 1.25,
# 1.5 and 1.75: the odometer's box holds only black, red and the window's
# background around it, with no seam of another colour along its edges. At
# every scale the window offers its icon in the sizes of the installed set.

[[ "${QT_SCALE_FACTOR:-}" == 2 ]] || e2e_fail "the session did not set QT_SCALE_FACTOR=2"
scale=2
E2E_SCALE=$scale

e2e_launch
e2e_answer "$E2E_PROMPT_TITLE" Escape

# The wheels' top-left corners in window pixels (twips / 15), hundreds, tens,
# units; each is 34x34 with a 1-pixel border, and the wheel to the right
# covers the rightmost picture column with its border.
wheel_names=(hundreds tens units)
wheel_x=(1320 1800 2280)
wheel_y=6000

# Prints, for each wheel of screenshot $1: "<wheel> <red> <black> <other>"
# (device pixels inside the border), then the other colours found.
wheel_colours() {
  local shot=$1 ox oy i w
  read -r ox oy < <(e2e_client_origin)
  for i in 0 1 2; do
    w=$((32 * scale))
    ((i < 2)) && w=$((31 * scale))
    convert "$shot" -crop "${w}x$((32 * scale))+$((ox + wheel_x[i] / 15 * scale + scale))+$((oy + wheel_y / 15 * scale + scale))" \
      +repage -depth 8 txt:- | awk -v name="${wheel_names[i]}" '
      /^[0-9]+,[0-9]+:/ {
        c = $3
        if (c == "#000000") k++; else if (c == "#FF0000") r++; else { o++; other[c]++ }
      }
      END {
        printf "%s %d %d %d", name, r, k, o
        n = 0
        for (c in other) if (n++ < 6) printf " %s:%d", c, other[c]
        print ""
      }'
  done
}

faults=()
for sample in 1 2 3; do
  shot="$E2E_WORK/dense-$sample.png"
  xsession_screenshot "$shot"
  while read -r name red black other rest; do
    e2e_log "sample $sample, $name wheel: $red red, $black black, $other other device pixels ${rest:+($rest)}"
    ((red > 0)) || faults+=("sample $sample: the $name wheel shows no red")
    ((other == 0)) || faults+=("sample $sample: the $name wheel has $other pixels neither black nor red: $rest")
  done < <(wheel_colours "$shot")
  sleep 0.3
done
for f in "${faults[@]}"; do e2e_expect "$f" false; done
((${#faults[@]})) || e2e_log "ok: the wheels hold only black and red"

# The window manager counts in the screen's pixels: the icon comes in the
# installed sizes on a scaled screen too.
e2e_expect "at scale 2 the window offers its icon in the installed sizes" \
  e2e_window_icon_is_installed_set "$E2E_APP_WINDOW"

e2e_click_exit
e2e_expect_exit

# The colours in the odometer's box on screen (the three wheels, window
# pixels 88,400 to 186,434), with the device pixels that the box only partly
# covers, at a fractional scale. Prints "<colour> <count>" lines.
odometer_colours() { # screenshot scale
  local ox oy
  read -r ox oy < <(e2e_client_origin)
  awk -v s="$2" -v ox="$ox" -v oy="$oy" 'BEGIN {
    x0 = int(88 * s); y0 = int(400 * s); x1 = int(186 * s + 0.999); y1 = int(434 * s + 0.999)
    printf "%dx%d+%d+%d\n", x1 - x0, y1 - y0, ox + x0, oy + y0 }' >"$E2E_WORK/crop"
  convert "$1" -crop "$(cat "$E2E_WORK/crop")" +repage -depth 8 txt:- |
    awk '/^[0-9]+,[0-9]+:/ { n[$3]++ } END { for (c in n) print c, n[c] }'
}
# The window's background just left of the odometer (window pixel 80,417).
background_colour() { # screenshot scale
  local ox oy
  read -r ox oy < <(e2e_client_origin)
  convert "$1" -crop "1x1+$(awk -v s="$2" -v o="$ox" 'BEGIN { print int(o + 80 * s) }')+$(
    awk -v s="$2" -v o="$oy" 'BEGIN { print int(o + 417 * s) }')" -depth 8 txt:- |
    awk '/^[0-9]+,[0-9]+:/ { print $3 }'
}
for scale in 1.25 1.5 1.75; do
  QT_SCALE_FACTOR=$scale e2e_launch
  e2e_answer "$E2E_PROMPT_TITLE" Escape
  sleep 0.3
  for sample in 1 2; do
    shot="$E2E_WORK/scale-$scale-$sample.png"
    xsession_screenshot "$shot"
    ground=$(background_colour "$shot" "$scale")
    colours=$(odometer_colours "$shot" "$scale")
    e2e_log "scale $scale, sample $sample: window background $ground, odometer box: $(tr '\n' ' ' <<<"$colours")"
    others=$(awk -v g="$ground" '$1 != "#000000" && $1 != "#FF0000" && $1 != g' <<<"$colours" | tr '\n' ' ')
    e2e_expect "scale $scale, sample $sample: only black, red and the window background in the odometer's box${others:+; also $others}" \
      [ -z "$others" ]
    e2e_expect "scale $scale, sample $sample: the odometer shows red" grep -q '^#FF0000 ' <<<"$colours"
    sleep 0.3
  done
  e2e_expect "at scale $scale the window offers its icon in the installed sizes" \
    e2e_window_icon_is_installed_set "$E2E_APP_WINDOW"
  e2e_activate "$E2E_APP_WINDOW"
  e2e_keys alt+F4
  e2e_expect_exit
done
e2e_faults
