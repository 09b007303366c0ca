#!/usr/bin/env bash
# Reads the odometer wheels from a screenshot.
#
#   wheels.sh SHOT X Y [X Y ...]
#
# Each X Y is the screen position of a wheel's top-left corner: the 34x34
# label with its 1-pixel border. The 32x32 picture inside is compared pixel
# by pixel with the red seven-segment pictures the wheels can show, and one
# word per wheel is printed:
#   0 .. 9   the frame picture of that digit
#   own0     the wheel's own "0" (one pixel narrower on each side than the
#            frame zero)
#   ?        none of them (the exit status is then 1)
# The rightmost picture column is not compared: the wheel to the right covers
# it with its border.
set -euo pipefail

if (($# < 3 || ($# - 1) % 2 != 0)); then
  echo "usage: wheels.sh SHOT X Y [X Y ...]" >&2
  exit 2
fi
shot=$1
shift
status=0
out=()
while (($#)); do
  x=$(($1 + 1)) y=$(($2 + 1))
  shift 2
  word=$(convert "$shot" -crop "32x32+$x+$y" +repage -depth 8 txt:- | awk '
    # a pixel is R (red), K (black) or O (anything else)
    /^[0-9]+,[0-9]+:/ {
      split($1, p, /[,:]/)
      # "x,y: (r,g,b[,a])  #RRGGBB  name", channels 0..255 at depth 8
      match($0, /\([0-9., ]+/)
      split(substr($0, RSTART + 1, RLENGTH - 1), v, ",")
      r = v[1] + 0; g = v[2] + 0; b = v[3] + 0
      c = "O"
      if (r >= 200 && g <= 60 && b <= 60) c = "R"
      else if (r <= 60 && g <= 60 && b <= 60) c = "K"
      px[p[2] "," p[1]] = c
    }
    function seg(s, wide) {
      # columns and rows of segment s; wide: the frame zero, one pixel wider
      if (s == "a") { c0 = 8; c1 = 23; r0 = 1; r1 = 3 }
      if (s == "b") { c0 = 24; c1 = 26; r0 = 4; r1 = 14 }
      if (s == "c") { c0 = 24; c1 = 26; r0 = 17; r1 = 27 }
      if (s == "d") { c0 = 8; c1 = 23; r0 = 28; r1 = 30 }
      if (s == "e") { c0 = 5; c1 = 7; r0 = 17; r1 = 27 }
      if (s == "f") { c0 = 5; c1 = 7; r0 = 4; r1 = 14 }
      if (s == "g") { c0 = 9; c1 = 22; r0 = 14; r1 = 16 }
      if (wide) {
        if (s == "a" || s == "d") { c0 = 7; c1 = 24 }
        if (s == "e" || s == "f") { c0 = 4; c1 = 6 }
        if (s == "b" || s == "c") { c0 = 25; c1 = 27 }
      }
    }
    function mismatches(segs, wide,    want, i, r, c, n, bad) {
      delete want
      n = split(segs, list, "")
      for (i = 1; i <= n; i++) {
        seg(list[i], wide)
        for (r = r0; r <= r1; r++) for (c = c0; c <= c1; c++) want[r "," c] = 1
      }
      bad = 0
      for (r = 0; r < 32; r++) for (c = 0; c < 31; c++) {
        if (((r "," c) in want) ? px[r "," c] != "R" : px[r "," c] != "K") bad++
      }
      return bad
    }
    END {
      names[0] = "0"; segs[0] = "abcdef"; wide[0] = 1
      names[1] = "1"; segs[1] = "bc"
      names[2] = "2"; segs[2] = "abged"
      names[3] = "3"; segs[3] = "abgcd"
      names[4] = "4"; segs[4] = "fbgc"
      names[5] = "5"; segs[5] = "afgcd"
      names[6] = "6"; segs[6] = "fgecd"
      names[7] = "7"; segs[7] = "abc"
      names[8] = "8"; segs[8] = "abcdefg"
      names[9] = "9"; segs[9] = "afbgc"
      names[10] = "own0"; segs[10] = "abcdef"
      best = "?"
      for (k = 0; k <= 10; k++) if (mismatches(segs[k], wide[k]) == 0) best = names[k]
      print best
    }')
  [[ "$word" == "?" ]] && status=1
  out+=("$word")
done
echo "${out[*]}"
exit "$status"
