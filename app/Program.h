#pragma once

#include "app/Counter.h"
#include "app/QtDialogs.h"
#include "display/PacedTray.h"
#include "display/QtTrayBackend.h"
#include "fileaccess/threaded/ThreadedFileSystem.h"

namespace hitvane {

// The program's folder becomes the working directory, so that a relative
// file name is taken from there whatever folder the program was launched
// from, and drive C: with its WINDOWS folder is made where missing, so that
// the default name can be created on the first start. Neither can stop the
// program: it then works in the folder it was launched from (the default
// name is absolute), and a drive C: that could not be made shows at the
// first LOAD or SAVE there. Runs on the calling thread.
void prepareFolders();

// The program's window with the real things it works with: Qt's boxes, open
// over the window; the host's files, each call made on a worker thread while
// the window waits beside it (its timer and painting go on, and a close or
// EXIT ends it; no other click or key is taken) and gives a call up once the
// window has closed; and the desktop's tray, handed the icon at the pace the
// desktop can afford (PacedTray).
class Program {
public:
    // Throws std::system_error when the file threads cannot be made.
    Program();

    Counter &window() { return m_window; }
    PacedTray &tray() { return m_tray; }

    // prepareFolders() on a file thread: a file system that hangs stops
    // neither start-up nor the end of the program. Start-up goes on after the
    // stall limit without it.
    void prepareFolders();

private:
    WorkerWaiting waitingBesideTheWindow();

    QtDialogs m_dialogs;
    ThreadedFileSystem m_files;
    QtTrayBackend m_desktopTray;
    PacedTray m_tray{m_desktopTray};
    // Made after what it works with and gone before it.
    Counter m_window;
};

} // namespace hitvane
