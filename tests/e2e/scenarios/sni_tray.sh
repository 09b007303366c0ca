# session: dbus
# The tray on a D-Bus desktop: xfce4-panel's status tray is the notification
# area, so the icon is a StatusNotifierItem on the session's private bus. The
# item registers with the watcher once the start-up prompt is answered, has
# the tip "Ziv Uzivovo", the desktop file ID as its Id, the window's title as
# its Title, brings the window back on Activate, has a changing icon,
# announces new icons at the tray's pace (display/PacedTray.h), offers
# only pictures in the three colours of the frames (in every size it
# offers), and is gone after EXIT.

bus=(--address="$DBUS_SESSION_BUS_ADDRESS")
rate_secs=4

# The registered items of the watcher, one "service/path" a line.
sni_registered() {
  busctl "${bus[@]}" --json=short get-property org.kde.StatusNotifierWatcher \
    /StatusNotifierWatcher org.kde.StatusNotifierWatcher RegisteredStatusNotifierItems |
    jq -r '.data[]'
}
bus_pid() {
  busctl "${bus[@]}" --json=short call org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus GetConnectionUnixProcessID s "$1" 2>/dev/null | jq -r '.data[0]'
}
# The program's item as "service path", from the watcher's list.
sni_item() {
  local entry
  while read -r entry; do
    [[ -n "$entry" ]] || continue
    if [[ $(bus_pid "${entry%%/*}") == "$E2E_APP_PID" ]]; then
      echo "${entry%%/*} /${entry#*/}"
      return 0
    fi
  done < <(sni_registered)
  return 1
}
no_sni_item() { ! sni_item >/dev/null; }
# All properties of the item as JSON: { name: { type, data } }.
sni_properties() {
  busctl "${bus[@]}" --json=short call "$service" "$path" org.freedesktop.DBus.Properties \
    GetAll s org.kde.StatusNotifierItem | jq -c '.data[0]'
}

e2e_launch
e2e_wait_window "$E2E_PROMPT_TITLE" >/dev/null || e2e_fail "the start-up prompt did not appear"
sleep 0.5
e2e_check "no item at the watcher while the start-up LOAD waits for a name" no_sni_item

e2e_answer "$E2E_PROMPT_TITLE" Escape
e2e_until 10 sni_item || e2e_fail "no item of the program registered with the watcher: $(sni_registered | tr '\n' ' ')"
read -r service path < <(sni_item)
e2e_log "ok: the item $service$path is registered with the watcher"

tip_is_set() { [[ $(sni_properties | jq -r '.ToolTip.data[2]') == "Ziv Uzivovo" ]]; }
e2e_until 5 tip_is_set || e2e_fail "the item's tip is \"$(sni_properties | jq -r '.ToolTip.data[2]')\""
e2e_log "ok: the tip is \"Ziv Uzivovo\""
item_id() { sni_properties | jq -r '.Id.data'; }
e2e_expect "the item's Id is the desktop file ID ($(item_id))" [ "$(item_id)" = org.hitvane.Hitvane ]
# Desktops show the Title to people: the window's title, not the Id. Read
# alone and with the rest; the calls still reach the program: Activate
# brings the minimised window back.
item_title() { sni_properties | jq -r '.Title.data'; }
e2e_expect "the item's Title is the window's ($(item_title))" [ "$(item_title)" = "Hitvane V2.0" ]
title_alone=$(busctl "${bus[@]}" --json=short get-property "$service" "$path" \
  org.kde.StatusNotifierItem Title | jq -r '.data')
e2e_expect "Get of Title alone gives it too ($title_alone)" [ "$title_alone" = "Hitvane V2.0" ]
window_id=$E2E_APP_WINDOW
xdotool windowminimize --sync "$window_id"
busctl "${bus[@]}" call "$service" "$path" org.kde.StatusNotifierItem Activate ii 0 0 ||
  e2e_fail "Activate was not answered"
shown() { xwininfo -id "$window_id" | grep -q 'Map State: IsViewable'; }
e2e_until 5 shown || e2e_fail "Activate did not bring the minimised window back"
e2e_log "ok: Activate brings the minimised window back"

icon_of() { jq -c '.IconPixmap.data'; }
first_icon=$(sni_properties | icon_of)
[[ "$first_icon" != "[]" && "$first_icon" != null ]] || e2e_fail "the item offers no icon picture"
icon_changed() { [[ "$(sni_properties | icon_of)" != "$first_icon" ]]; }
e2e_until 10 icon_changed || e2e_fail "the item's icon never changed"
e2e_log "ok: the icon changes"

# Every picture the item offers (icon, attention and overlay icons, the tip's
# pictures), in several samples: each pixel is fully transparent or opaque
# black, bright red or yellow. The pixel data is ARGB, one byte each.
# Prints one line per picture: "<property> <w>x<h> <pixels not in the three colours>".
picture_report() {
  jq -r '
    def pics($k): (.[$k].data // []) | map(. + [$k]);
    (pics("IconPixmap") + pics("AttentionIconPixmap") + pics("OverlayIconPixmap")
     + ((.ToolTip.data[1] // []) | map(. + ["ToolTip"])))[]
    | . as [$w, $h, $px, $k]
    | [range(0; $px | length; 4) | $px[. : . + 4]
       | select(.[0] != 0 and (.[0] != 255 or (.[1:] | IN([0, 0, 0], [255, 0, 0], [255, 255, 0]) | not)))]
    | "\($k) \($w)x\($h) \(length)"'
}
pictures=$(for _ in 1 2 3 4 5; do sni_properties | picture_report; sleep 0.2; done | sort | uniq -c)
e2e_log "pictures offered (samples, property, size, pixels outside the three colours):"
echo "$pictures"
off_colour=$(awk '$4 > 0' <<<"$pictures")
e2e_expect "every picture holds only black, red and yellow (and transparency)${off_colour:+; not so:
$off_colour}" [ -z "$off_colour" ]
sizes=$(awk '$2 == "IconPixmap" { print $3 }' <<<"$pictures" | sort -u | tr '\n' ' ')
missing_sizes=()
for s in 16 22 24 32 48; do
  [[ " $sizes" == *" ${s}x$s "* ]] || missing_sizes+=("${s}x$s")
done
e2e_expect "the icon comes in 16, 22, 24, 32 and 48 pixels (offered: $sizes)" [ ${#missing_sizes[@]} -eq 0 ]

# New icons announced per second, counted on the bus, against the pace the
# program hands the tray (its kChangesPerSecond): never more often, and on
# most of its turns, since a turn that finds the digit shown already passes.
pace=$(sed -n 's/.*kChangesPerSecond = \([0-9.]*\);.*/\1/p' "$E2E_DIR/../../display/PacedTray.h")
[[ -n $pace ]] || e2e_fail "the tray's pace is not in display/PacedTray.h"
most=$(awk -v p="$pace" -v s="$rate_secs" 'BEGIN { printf "%d", p * s + 1 }')
least=$(awk -v p="$pace" -v s="$rate_secs" 'BEGIN { printf "%d", p * s / 2 }')
timeout "$rate_secs" dbus-monitor --address "$DBUS_SESSION_BUS_ADDRESS" \
  "type='signal',sender='$service',interface='org.kde.StatusNotifierItem',member='NewIcon'" \
  >"$E2E_WORK/newicon.log" 2>&1 || true
signals=$(grep -c 'member=NewIcon' "$E2E_WORK/newicon.log" || true)
per_second=$(awk -v n="$signals" -v s="$rate_secs" 'BEGIN { printf "%.1f", n / s }')
# One signal of slack for the edges of the counting window.
e2e_expect "NewIcon signals: $signals in $rate_secs s ($per_second/s), at least $least and at most $most (pace $pace/s)" \
  [ "$signals" -ge "$least" -a "$signals" -le "$most" ]

e2e_click_exit
e2e_expect_exit
gone() { ! busctl "${bus[@]}" status "$service" >/dev/null 2>&1 &&
         ! sni_registered | grep -qxF "$service$path"; }
e2e_until 10 gone || e2e_fail "the item stayed registered after EXIT: $(sni_registered | tr '\n' ' ')"
e2e_log "ok: the item is gone"
e2e_faults
