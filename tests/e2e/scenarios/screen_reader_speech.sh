# What a screen reader says: Orca, with its debug output and its speech going
# to speech-dispatcher's dummy output module, reads the value of a field that
# gets the focus whole, to the last character.
#
# The start-up prompt's field is Qt's own line edit, whose text attributes
# leave out the last character when Orca reads the line ("c:\windows\
# counter.in selected."): that reading is logged here, not checked. Nor is
# the second reading of a value that a Tab brings the focus to, which comes
# from Qt and Orca: Qt tells of the selection a Tab makes before it tells of
# the focus, and Orca speaks a selection in a field that is not yet its
# focus, then the field with its selection.
#
# A private session bus and accessibility bus, and a home of the scenario's
# own for Orca's and speech-dispatcher's settings.

# Run by hand (E2E_ORCA=1 ctest -R e2e_screen_reader_speech): Orca 43 run
# headless with its debug output now and then stops presenting for minutes
# (a click's focus, a Tab's reading), so it would fail at random in a
# suite. The screen_reader scenario checks the same reading over AT-SPI
# without it.
if [[ ${E2E_ORCA:-} != 1 ]]; then
  echo "SKIP: runs with E2E_ORCA=1 (Orca itself, by hand)"
  exit 77
fi

atspi_launcher=/usr/libexec/at-spi-bus-launcher
if ! [[ -x $atspi_launcher ]] || ! command -v dbus-daemon >/dev/null || ! command -v orca >/dev/null ||
   ! [[ -x /usr/lib/speech-dispatcher-modules/sd_dummy ]]; then
  if [[ "${CI:-}" == true ]]; then
    e2e_fail "missing on CI: at-spi2-core, dbus, orca or speech-dispatcher (scripts/deps.sh installs them)"
  fi
  echo "SKIP: no at-spi-bus-launcher, dbus-daemon, orca or speech-dispatcher (run scripts/deps.sh)"
  exit 77
fi

SPEECH_ORCA_PID=
speech_stop() {
  if [[ -n $SPEECH_ORCA_PID ]]; then
    kill "$SPEECH_ORCA_PID" 2>/dev/null
    e2e_until 5 bash -c "! kill -0 $SPEECH_ORCA_PID" || kill -9 "$SPEECH_ORCA_PID" 2>/dev/null
    wait "$SPEECH_ORCA_PID" 2>/dev/null
  fi
  SPEECH_ORCA_PID=
  # speech-dispatcher, which Orca started, ends with the session bus.
  e2e_stop_accessibility_bus
}
trap "set +e; speech_stop; $(trap -p EXIT | sed "s/^trap -- '\(.*\)' EXIT\$/\1/")" EXIT

home=$E2E_WORK/reader-home
mkdir -p "$home/.config/speech-dispatcher"
printf '%s\n' 'AddModule "dummy" "sd_dummy" ""' 'DefaultModule dummy' \
  >"$home/.config/speech-dispatcher/speechd.conf"

e2e_start_accessibility_bus "$atspi_launcher"

said=$E2E_WORK/orca.debug
HOME=$home orca --replace --debug-file="$said" >>"$E2E_WORK/orca.log" 2>&1 &
SPEECH_ORCA_PID=$!

# What Orca has said, one utterance a line.
spoken() { sed -n "s/^[0-9:.]* - SPEECH OUTPUT: '\(.*\)'{.*/\1/p" "$said" 2>/dev/null; }
has_said() { spoken | grep -qxF -- "$1"; }
# Waits until Orca has said $1 (a whole utterance).
wait_said() {
  e2e_until 90 has_said "$1" ||
    e2e_fail "Orca did not say \"$1\"; it said: $(spoken | tail -n 12 | tr '\n' '|')"
  e2e_log "Orca said \"$1\""
}
# Waits until Orca's focus is on the element [ROLE | NAME].
orca_focus_on() { grep -aq "Changing locusOfFocus from .* to \[$1\]" "$said" 2>/dev/null; }
wait_focus() {
  e2e_until 90 orca_focus_on "$1" || e2e_fail "Orca's focus did not come to [$1]"
}
wait_said "Screen reader on."

E2E_LAUNCH_DIR=$(mktemp -d "$E2E_WORK/cwd.XXXXXX")
(cd "$E2E_LAUNCH_DIR" && QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 XDG_DATA_HOME="$E2E_WORK/data" \
   exec "$E2E_PREFIX/bin/hitvane") >>"$E2E_WORK/app.log" 2>&1 &
E2E_APP_PID=$!
E2E_APP_WINDOW=$(e2e_wait_window "$E2E_TITLE") || e2e_fail "the window \"$E2E_TITLE\" did not appear"
prompt=$(e2e_wait_window "$E2E_PROMPT_TITLE") || e2e_fail "no start-up prompt"
e2e_activate "$prompt"
wait_said "Enter File Name dialog."
e2e_log "Orca reads the prompt: $(spoken | sed -n '/^Enter File Name dialog\.$/,$p' | tr '\n' '|')"
e2e_keys Escape
e2e_wait_gone "$E2E_PROMPT_TITLE" || e2e_fail "the prompt did not close"

e2e_activate "$E2E_APP_WINDOW"
e2e_click_default
read -r x y < <(_e2e_field_point 1 0)
e2e_click "$x" "$y"
wait_focus "text | Server, line 1"

# A click brings the next field the focus, and Orca reads its value. The
# focus moves by the mouse, not by Tab: Qt hands each key to the screen
# reader first and waits for its answer, and a screen reader busy writing its
# debug output can let that wait run out and the program stall meanwhile.
value=';Vandals=d:\website\wsdocs\images\hacker.gif'
# Orca's first utterance since the click that reads the value, without the
# full stop it may end with.
read_value() { spoken | tail -n +$((before + 1)) | grep -m1 -F -- "${value:0:12}" | sed 's/\.$//'; }
has_read_value() { [[ -n $(read_value) ]]; }
before=$(spoken | wc -l)
read -r x y < <(_e2e_field_point 1 1)
e2e_click "$x" "$y"
wait_focus "text | Server, line 2"
e2e_until 60 has_read_value ||
  e2e_fail "Orca did not read the value; it said: $(spoken | tail -n +$((before + 1)) | tr '\n' '|')"
e2e_log "after the click Orca said: $(spoken | tail -n +$((before + 1)) | tr '\n' '|')"
e2e_check "Orca reads the whole value: \"$(read_value)\"" test "$(read_value)" = "$value"

e2e_click_exit
e2e_expect_exit
