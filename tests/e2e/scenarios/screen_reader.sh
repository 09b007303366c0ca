# What a screen reader gets over AT-SPI: the window's elements in reading
# order, each section a group named for it that holds its four fields, each
# field named by its section and line, the outer frame named by the file (or
# "No file" before one was named), the odometer as one named element, the
# buttons by their captions; the start-up prompt's field with the name it
# offers; and the boxes' default buttons carrying the default state, which
# stays on them while the focus moves to another button.
#
# A private session bus and accessibility bus (at-spi-bus-launcher) of the
# scenario's own; the program runs with Qt's accessibility switched on, and
# the system's python3 reads the tree with pyatspi.

atspi_launcher=/usr/libexec/at-spi-bus-launcher
if ! [[ -x $atspi_launcher ]] || ! command -v dbus-daemon >/dev/null ||
   ! /usr/bin/python3 -c 'import pyatspi' 2>/dev/null; then
  if [[ "${CI:-}" == true ]]; then
    e2e_fail "missing on CI: at-spi2-core, dbus or python3-pyatspi (scripts/deps.sh installs them)"
  fi
  echo "SKIP: no at-spi-bus-launcher, dbus-daemon or pyatspi (run scripts/deps.sh)"
  exit 77
fi

# Stop the buses before the rest of the clean-up that run.sh set up.
trap "set +e; e2e_stop_accessibility_bus; $(trap -p EXIT | sed "s/^trap -- '\(.*\)' EXIT\$/\1/")" EXIT
e2e_start_accessibility_bus "$atspi_launcher"
e2e_log "session bus $DBUS_SESSION_BUS_ADDRESS, accessibility bus up"

E2E_LAUNCH_DIR=$(mktemp -d "$E2E_WORK/cwd.XXXXXX")
(cd "$E2E_LAUNCH_DIR" && QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 XDG_DATA_HOME="$E2E_WORK/data" \
   exec "$E2E_PREFIX/bin/hitvane") >>"$E2E_WORK/app.log" 2>&1 &
E2E_APP_PID=$!
E2E_APP_WINDOW=$(e2e_wait_window "$E2E_TITLE") || e2e_fail "the window \"$E2E_TITLE\" did not appear"
e2e_wait_window "$E2E_PROMPT_TITLE" >/dev/null || e2e_fail "no start-up prompt"

# The program's tree, once the elements named ROLE:NAME have all come over.
read_tree() { # file role:name...
  local file=$1
  shift
  /usr/bin/python3 "$E2E_DIR/atspi_tree.py" Hitvane 20 "$@" >"$file" ||
    e2e_fail "the program's tree did not come over AT-SPI with $*: $(cut -f1,2 "$file" | tr '\t\n' ': ')"
  e2e_log "read $(wc -l <"$file") elements over AT-SPI"
}
# Read once the window and the prompt have both come over.
tree=$E2E_WORK/tree.txt
read_tree "$tree" "animation:Odometer" "text:ClientPage, line 4" "dialog:$E2E_PROMPT_TITLE" "push button:Cancel"

has() { # role name
  awk -F'\t' -v r="$1" -v n="$2" '$1 == r && $2 == n { found = 1 } END { exit !found }' "$tree" ||
    e2e_fail "no \"$1\" named \"$2\" in: $(cut -f1,2 "$tree" | tr '\t\n' ': ')"
}
for section in Server Secure Client ClientPage; do
  for line in 1 2 3 4; do
    has text "$section, line $line"
  done
done
e2e_log "ok: the sixteen fields are named by section and line"
for caption in LOAD SAVE DEFAULT EXIT; do
  has "push button" "$caption"
done
e2e_log "ok: the buttons are named by their captions"
has animation Odometer
e2e_check "the odometer describes its three digits" \
  awk -F'\t' '$2 == "Odometer" && $3 ~ /^[0-9][0-9][0-9]$/ { ok = 1 } END { exit !ok }' "$tree"
e2e_check "no picture is listed on its own" \
  test -z "$(awk -F'\t' '$1 == "image" || $1 == "icon"' "$tree")"

# The main window's elements as "depth role: name" lines, in the order a
# reader walks them, the window at depth 0.
window_walk() { # tree
  awk -F'\t' -v title="$E2E_TITLE" '
    $1 == "frame" && $2 == title { base = $6; inside = 1; next }
    inside && $6 <= base { inside = 0 }
    inside { print $6 - base, $1 ": " $2 }' "$1"
}
expected_walk() { # border-name
  echo "1 label: $E2E_TITLE"
  echo "1 panel: $1"
  local section line
  for section in Server Secure Client ClientPage; do
    echo "2 panel: $section"
    for line in 1 2 3 4; do echo "3 text: $section, line $line"; done
  done
  echo "1 animation: Odometer"
  for line in LOAD SAVE DEFAULT EXIT; do echo "1 push button: $line"; done
}
walk_is() { # tree border-name
  diff <(expected_walk "$2") <(window_walk "$1") >"$E2E_WORK/walk.diff" ||
    { cat "$E2E_WORK/walk.diff"; return 1; }
}
e2e_check "the window reads in order: the title, the sections with their fields, the odometer, the buttons" \
  walk_is "$tree" "No file"

e2e_check "the prompt's field offers the default name" \
  awk -F'\t' -v want='c:\\windows\\counter.ini' '$1 == "text" && $4 == want { ok = 1 } END { exit !ok }' "$tree"

# The state of a push button of the box titled $2 in tree $1: "<name> <states>".
button_states() { # tree box-title
  awk -F'\t' -v title="$2" '
    ($1 == "dialog" || $1 == "alert") { inside = ($2 == title); next }
    $1 == "frame" { inside = 0 }
    inside && $1 == "push button" { print $2, $5 }' "$1"
}
is_default() { # tree box-title button
  button_states "$1" "$2" | awk -v b="$3" '
    { d = ("," $2 ",") ~ /,is-default,/ }
    $1 == b && !d { exit 1 } $1 != b && d { exit 1 } $1 == b { found = 1 }
    END { exit !found }'
}
e2e_check "OK is the prompt's default button ($(button_states "$tree" "$E2E_PROMPT_TITLE" | tr '\n' ';'))" \
  is_default "$tree" "$E2E_PROMPT_TITLE" OK

# A new file: the create question, with OK its default, also once the focus
# went on to Cancel.
prompt=$(e2e_wait_window "$E2E_PROMPT_TITLE") || e2e_fail "no start-up prompt"
e2e_activate "$prompt"
e2e_keys End Return
box=$(e2e_wait_window "Create File?") || e2e_fail "no create question"
e2e_activate "$box"
read_tree "$tree" "alert:Create File?" "push button:Cancel"
e2e_check "OK is the create question's default button ($(button_states "$tree" "Create File?" | tr '\n' ';'))" \
  is_default "$tree" "Create File?" OK
e2e_keys Tab
focus_on_cancel() {
  read_tree "$tree" "alert:Create File?" "push button:Cancel"
  button_states "$tree" "Create File?" | grep -q '^Cancel .*focused'
}
e2e_until 5 focus_on_cancel || e2e_fail "Tab did not move the focus to Cancel: $(button_states "$tree" "Create File?" | tr '\n' ';')"
e2e_check "with the focus on Cancel, OK is still the default ($(button_states "$tree" "Create File?" | tr '\n' ';'))" \
  is_default "$tree" "Create File?" OK

# Cancel: LOAD fills in the defaults and the outer frame shows the name.
e2e_keys Return
e2e_wait_gone "Create File?" || e2e_fail "Enter on Cancel did not close the box"
read_tree "$tree" 'panel:C:\WINDOWS\COUNTER.INI'
e2e_check "after the LOAD the outer frame is named by the file, the sections still for themselves" \
  walk_is "$tree" 'C:\WINDOWS\COUNTER.INI'
# A screen reader speaks each field's line by its runs of text attributes:
# the whole value, to the last character.
fields_spoken_whole() {
  awk -F'\t' '$1 == "text" && $2 ~ /, line [1-4]$/ { n++; if ($7 != $4) { print $2 ": \"" $7 "\" of \"" $4 "\""; bad = 1 } }
               END { exit bad || n != 16 }' "$tree"
}
e2e_check "a screen reader speaks each field's value whole" fields_spoken_whole

e2e_activate "$E2E_APP_WINDOW"
e2e_keys alt+F4
e2e_expect_exit
