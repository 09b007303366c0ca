# shellcheck shell=bash
# The program from the package started from its system folder, /usr/bin, as
# root and as an ordinary user: a name without a folder lands in the user's
# own folder, nothing new lands in /usr/bin, root started with another
# user's HOME leaves nothing of root's there, and a HOME that does not exist
# stays absent. Sourced by check.sh once the X session runs; uses lib.sh.
#
# Each start runs in a private mount namespace in which /usr/bin is an
# overlay: the system's /usr/bin below, and above it a folder of the test's
# own that holds the packaged program. The program thus runs as
# /usr/bin/hitvane in a root-owned /usr/bin, and anything it would write
# there lands in that upper folder, where the test sees it, and never in the
# system's. Root's home from the password database is a scratch folder bound
# over it in the same namespace. Needs root, unshare, setpriv and overlayfs.
#
#   installed_checks UNPACKED_ROOT

# Starts /usr/bin/hitvane in the namespace with the working directory
# /usr/bin; the environment is the rest of the arguments (env -i).
#   installed_launch root|nobody ROOT_HOME_SCRATCH|- VAR=VALUE...
installed_launch() {
  local who=$1 roothome=$2
  shift 2
  local as=()
  [[ $who == nobody ]] && as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  local mounts="mount -t overlay overlay -o lowerdir=/usr/bin,upperdir=$I_UPPER,workdir=$I_OVERWORK /usr/bin"
  [[ $roothome != - ]] && mounts+=" && mount --bind $roothome $I_ROOT_ACCOUNT_HOME"
  # unshare, bash, setpriv and env each exec the next: the pid is the program's.
  unshare --mount --propagation private bash -c "$mounts && cd /usr/bin && exec \"\$@\"" _ \
    "${as[@]}" env -i PATH=/usr/bin:/bin LANG=C.UTF-8 DISPLAY="$DISPLAY" XAUTHORITY="$I_XAUTH" \
    DBUS_SESSION_BUS_ADDRESS=disabled: "$@" /usr/bin/hitvane >>"$E2E_WORK/app.log" 2>&1 &
  E2E_APP_PID=$!
  E2E_APP_WINDOW=$(e2e_wait_window "$E2E_TITLE") || e2e_fail "the window \"$E2E_TITLE\" did not appear"
  e2e_log "started /usr/bin/hitvane as $who, pid $E2E_APP_PID"
}

installed_upper_holds_only_the_program() {
  [[ "$(ls -A "$I_UPPER")" == hitvane ]]
}

installed_close() {
  e2e_activate "$E2E_APP_WINDOW"
  e2e_keys alt+F4
  e2e_expect_exit
}

# LOAD of NAME at the start-up prompt (create: yes; nothing to read), then
# SAVE (create: yes); waits for FILE.
installed_save_new() { # name file
  e2e_prompt_enter_name "$1"
  e2e_answer "Create File?" Return
  sleep 0.3
  e2e_check "LOAD of $1 showed no error" e2e_window_gone "File Error"
  e2e_activate "$E2E_APP_WINDOW"
  e2e_click_save
  e2e_answer "Create File?" Return
  e2e_until 10 test -s "$2" || e2e_fail "SAVE of $1 wrote nothing at $2"
  e2e_log "ok: $1 saved as $2"
}

installed_checks() {
  local unpacked=$1 name=HVPKG.INI
  if [[ $(id -u) -ne 0 ]] || ! command -v unshare >/dev/null || ! command -v setpriv >/dev/null; then
    [[ "${CI:-}" == true ]] && fail "the installed program's checks need root, unshare and setpriv on CI"
    echo "SKIP: the installed program's checks need root, unshare and setpriv"
    return 0
  fi
  I_ROOT_ACCOUNT_HOME=$(getent passwd root | cut -d: -f6)
  local dir=$E2E_WORK/installed
  I_UPPER=$dir/upper I_OVERWORK=$dir/overlay-work I_XAUTH=$dir/xauthority
  mkdir -p "$I_UPPER" "$I_OVERWORK" "$dir/root-home" "$dir/root-account" \
    "$dir/nobody/home" "$dir/nobody/run" "$dir/root-run"
  cp "$unpacked/usr/bin/hitvane" "$I_UPPER/"
  cp "$XAUTHORITY" "$I_XAUTH"
  chmod 644 "$I_XAUTH"
  chmod 755 "$E2E_WORK" "$dir" "$I_UPPER"
  chmod 700 "$dir/root-home" "$dir/root-account" "$dir/root-run" "$dir/nobody/run"
  chown -R nobody:nogroup "$dir/nobody"
  if ! unshare --mount --propagation private bash -c \
       "mount -t overlay overlay -o lowerdir=/usr/bin,upperdir=$I_UPPER,workdir=$I_OVERWORK /usr/bin &&
        test -x /usr/bin/hitvane && test \"\$(stat -c %U /usr/bin)\" = root"; then
    [[ "${CI:-}" == true ]] && fail "no overlay over /usr/bin on CI"
    echo "SKIP: no overlay over /usr/bin in a mount namespace here"
    return 0
  fi
  [[ -d $I_ROOT_ACCOUNT_HOME ]] || e2e_fail "root's home $I_ROOT_ACCOUNT_HOME does not exist"

  local own file
  # Root in its own home.
  installed_launch root - HOME="$dir/root-home" XDG_RUNTIME_DIR="$dir/root-run"
  own=$dir/root-home/.local/share/hitvane/program
  installed_save_new "$name" "$own/$name"
  installed_close
  e2e_check "root's file is in its own folder: $(find "$dir/root-home" -name "$name")" \
    test "$(find "$dir/root-home" -name "$name")" = "$own/$name"
  e2e_check "nothing new in /usr/bin after root's SAVE" installed_upper_holds_only_the_program

  # An ordinary user.
  local home=$dir/nobody/home
  installed_launch nobody - HOME="$home" XDG_RUNTIME_DIR="$dir/nobody/run"
  own=$home/.local/share/hitvane/program
  installed_save_new "$name" "$own/$name"
  installed_close
  e2e_check "the user's file is in the user's folder" test "$(stat -c %U "$own/$name")" = nobody
  e2e_check "nothing new in /usr/bin after the user's SAVE" installed_upper_holds_only_the_program

  # Root with the ordinary user's HOME (sudo -E): root's own home from the
  # password database, a scratch folder here.
  local before
  before=$(find "$home" | sort)
  installed_launch root "$dir/root-account" HOME="$home" XDG_RUNTIME_DIR="$dir/root-run"
  own=$dir/root-account/.local/share/hitvane/program
  installed_save_new "$name" "$own/$name"
  installed_close
  e2e_check "root left nothing of its own in the user's home: $(find "$home" -user root | head -3)" \
    test -z "$(find "$home" -user root)"
  e2e_check "root changed nothing in the user's home" test "$(find "$home" | sort)" = "$before"
  e2e_check "root made its drive C: in its own home" \
    test -d "$dir/root-account/.local/share/hitvane/drive_c/WINDOWS"
  e2e_check "nothing new in /usr/bin after root's SAVE with another HOME" \
    installed_upper_holds_only_the_program

  # An ordinary user whose HOME does not exist: nothing is made, and a name
  # without a folder leads nowhere.
  local missing=$dir/nobody/missing text
  installed_launch nobody - HOME="$missing" XDG_RUNTIME_DIR="$dir/nobody/run"
  e2e_prompt_enter_name "$name"
  e2e_answer "Create File?" Return
  text=$(e2e_box_text "File Error")
  e2e_check "the name leads nowhere: \"$text\"" test "$text" = "That path doesn't exist."
  e2e_answer "File Error" Return
  installed_close
  e2e_check "the HOME that does not exist stays absent" test ! -e "$missing"
  e2e_check "nothing new in /usr/bin without a home" installed_upper_holds_only_the_program
  e2e_log "ok: the installed program works in the user's own folders"
}
