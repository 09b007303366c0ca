# Files come back as they went: a file in the Windows code page and a file of
# long values go through LOAD and SAVE in the window byte for byte.

bin="$E2E_PREFIX/bin"

# Windows-1252: "café €" and bytes the code page leaves undefined.
e2e_write_layout "$bin/CP.INI" '' $'1=Name=caf\xe9 \x80 \x81\x8d\x8f\x90\x9d \xff'
# Sixteen values of 100 000 bytes each.
long=$(head -c 99990 /dev/zero | tr '\0' 'v')
e2e_write_layout "$bin/LONG.INI" "$long" "1=ServerName=$long"
cp "$bin/CP.INI" "$E2E_WORK/cp.ini"
cp "$bin/LONG.INI" "$E2E_WORK/long.ini"

inode() { stat -c %i "$1"; }

# LOAD at start-up, check what the first field shows, SAVE over the file and
# compare the bytes once the new file has taken the old one's place.
load_and_save() { # name original shown-first-field
  local name=$1 original=$2 before
  e2e_load_quietly "$name"
  e2e_expect_field 1 0 "$3"
  before=$(inode "$bin/${name^^}")
  e2e_click_save
  e2e_answer "Replace File?" Return
  e2e_until 10 bash -c "[[ \$(stat -c %i '$bin/${name^^}') != $before ]]" ||
    e2e_fail "SAVE did not replace $name"
  e2e_check "SAVE gave $name back byte for byte" cmp "$original" "$bin/${name^^}"
}

e2e_launch
load_and_save cp.ini "$E2E_WORK/cp.ini" "Name=café € "$'\u0081\u008d\u008f\u0090\u009d'" ÿ"
e2e_click_load
load_and_save long.ini "$E2E_WORK/long.ini" "ServerName=$long"

e2e_activate "$E2E_APP_WINDOW"
e2e_keys alt+F4
e2e_expect_exit
