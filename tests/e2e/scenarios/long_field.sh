# Lines of 1 Mi characters in the window: LOAD shows them, the keys reach
# the end of one and its start, typing goes in at both, the clipboard gets
# the whole line, and SAVE writes the file back with exactly those edits.

bin="$E2E_PREFIX/bin"

# Each value line about 1 MiB: the first ends in " end" and leaves room
# below the 1 Mi-character limit for what is typed; the others fill up to
# just under it.
first="ServerName=$(head -c $((1048576 - 100)) /dev/zero | tr '\0' 'v') end"
filler=$(head -c $((1048576 - 8)) /dev/zero | tr '\0' 'w')
e2e_write_layout "$bin/LONG.INI" "$filler" "1=$first"
cp "$bin/LONG.INI" "$E2E_WORK/long.ini"
e2e_log "wrote LONG.INI: $(stat -c %s "$bin/LONG.INI") bytes, the first value ${#first} characters"

e2e_launch
e2e_load_quietly "long.ini"
# The last field holds its whole line too.
e2e_expect_field 4 3 "C=16$filler"

# Into the first field: End, type there, Home, type there.
read -r x y < <(_e2e_field_point 1 0)
e2e_click "$x" "$y"
e2e_keys End
e2e_type "XYZ"
e2e_keys Home
e2e_type "A"
edited="A${first}XYZ"
got=$(e2e_copy_focused)
[[ ${#got} -eq ${#edited} ]] ||
  e2e_fail "select all and copy gave ${#got} characters, not ${#edited}"
[[ "$got" == "$edited" ]] || e2e_fail "the field holds \"${got:0:20}...${got: -20}\""
e2e_log "ok: select all and copy gave the whole line of ${#got} characters, edited at both ends"

# SAVE over the file: the first value line is the edited one, every other
# byte as it was.
before=$(stat -c %i "$bin/LONG.INI")
e2e_click_save
e2e_answer "Replace File?" Return
e2e_until 20 bash -c "[[ \$(stat -c %i '$bin/LONG.INI') != $before ]]" ||
  e2e_fail "SAVE did not replace LONG.INI"
{
  head -n 1 "$E2E_WORK/long.ini"
  printf '%s\r\n' "$edited"
  tail -n +3 "$E2E_WORK/long.ini"
} >"$E2E_WORK/expected.ini"
e2e_check "SAVE wrote the edited line and every other byte as it was" \
  cmp "$E2E_WORK/expected.ini" "$bin/LONG.INI"
e2e_check "the file still has 23 lines" test "$(wc -l <"$bin/LONG.INI")" -eq 23

e2e_activate "$E2E_APP_WINDOW"
e2e_keys alt+F4
e2e_expect_exit
