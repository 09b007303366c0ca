# The guarded paths as an operator meets them: an illegal name, a name in a
# missing folder, and a cancelled LOAD prompt. None of them ends the program
# or leaves a file behind.

server_name=${E2E_SERVER_NAME:-localhost}

e2e_launch

nothing_written() {
  [[ -z "$(find "$E2E_PREFIX/bin" -mindepth 1 -not -name hitvane)" && -z "$(ls -A "$E2E_LAUNCH_DIR")" ]]
}

# A name with a space is refused with a message (OK only); LOAD then shows
# the defaults, and SAVE to that name is refused the same way.
e2e_prompt_enter_name "bad name.ini"
e2e_answer "File Error" Return
e2e_expect_field 1 0 "ServerName=$server_name"
e2e_click_save
e2e_answer "File Error" Return
e2e_check "no file for the illegal name" nothing_written

# A name in a missing folder: LOAD asks to create it, then cannot open it
# (the path does not exist) and shows the defaults; SAVE fails the same way
# after its create question and makes no folder.
e2e_set_field 1 0 "will be replaced"
e2e_click_load
e2e_prompt_enter_name 'nofolder\x.ini'
e2e_answer "Create File?" Return
e2e_answer "File Error" Return
e2e_expect_field 1 0 "ServerName=$server_name"
e2e_click_save
e2e_answer "Create File?" Return
e2e_answer "File Error" Return
e2e_check "no file or folder for the missing path" nothing_written

# Cancelling the LOAD prompt changes nothing in the window.
e2e_set_field 1 0 "kept"
e2e_click_load
e2e_answer "$E2E_PROMPT_TITLE" Escape
e2e_expect_field 1 0 "kept"

e2e_check "the program still runs" e2e_app_running
e2e_click_exit
e2e_expect_exit
e2e_check "nothing was written" nothing_written
