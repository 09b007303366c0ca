#pragma once

#include "app/Counter.h"
#include "app/QtDialogs.h"
#include "display/PacedTray.h"
#include "display/QtTrayBackend.h"
#include "fileaccess/HostFileSystem.h"

namespace hitvane {

// The program's folder becomes the working directory, so that a relative
// file name is taken from there whatever folder the program was launched
// from, and drive C: with its WINDOWS folder is made where missing, so that
// the default name can be created on the first start. Neither can stop the
// program: it then works in the folder it was launched from (the default
// name is absolute), and a drive C: that could not be made shows at the
// first LOAD or SAVE there.
void prepareFolders();

// The program's window with the real things it works with: Qt's boxes, open
// over the window; the host's files, whose waits for a pipe or a device keep
// the window's timer and painting going but take no click or key, and are
// given up once the window has closed; and the desktop's tray, handed the
// icon at the screen's pace.
class Program {
public:
    Program();

    Counter &window() { return m_window; }

private:
    HostWaiting waitingBesideTheWindow();

    QtDialogs m_dialogs;
    HostFileSystem m_files;
    QtTrayBackend m_desktopTray;
    PacedTray m_tray{m_desktopTray};
    // Made after what it works with and gone before it.
    Counter m_window;
};

} // namespace hitvane
