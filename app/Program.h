#pragma once

#include "app/Counter.h"
#include "app/QtDialogs.h"
#include "display/PacedTray.h"
#include "display/QtTrayBackend.h"
#include "fileaccess/threaded/ThreadedFileSystem.h"

#include <QCoreApplication>
#include <memory>

namespace hitvane {

// The program's folder becomes the working directory, so that a name
// without a folder is taken from there whatever folder the program was
// launched from, and drive C: with its WINDOWS folder is made where missing,
// so that the default name can be created on the first start. The installed
// program (runsAsInstalled in fileaccess/host/UserFolders.h) does not work in
// its system folder: the user's own folder for it (DriveMap::ownProgramFolder)
// is made and becomes the working directory instead, and until it has, names
// without a folder lead nowhere. None of this can stop the program: it then
// works in the folder it was launched from (the default name is absolute),
// or, installed, without names that have no folder, and a drive C: that could
// not be made shows at the first LOAD or SAVE there. Runs on the calling
// thread.
void prepareFolders(const QString &programFolder = QCoreApplication::applicationDirPath());

// The program's window with the real things it works with: Qt's boxes, open
// over the window; the host's files, each call made on a worker thread while
// the window waits beside it (its timer and painting go on, a close or EXIT
// ends it, and the other clicks and keys are held and taken once the call is
// done, see HeldInput) and gives a call up once the window has closed; and the
// desktop's tray, handed the icon at the pace the desktop can afford
// (PacedTray).
class Program {
public:
    // Throws std::system_error when the file threads cannot be made.
    Program();

    Counter &window() { return m_window; }
    PacedTray &tray() { return m_tray; }

    // Start-up, one step after another without a wait. The constructor hands
    // prepareFolders() to a file thread at once, so that the folders are
    // made while the window is; startUp() has the window's own start-up
    // (Counter::startUp: LOAD's prompt, then the tray icon) follow from the
    // event loop once they are done, or at once when they are already. A
    // file system that hangs stops neither start-up nor the end of the
    // program: start-up goes on after the stall limit without the folders,
    // and LOAD's calls then go to another file thread. Whether the program
    // runs as installed is decided first, on the calling thread, so that
    // names without a folder are kept out of a system folder even then.
    void startUp();

private:
    WorkerWaiting waitingBesideTheWindow();

    std::unique_ptr<StartedWork> startFolders();
    void foldersDone();

    QtDialogs m_dialogs;
    ThreadedFileSystem m_files;
    // The folders' work on the file thread, while it is wanted.
    std::unique_ptr<StartedWork> m_folders;
    bool m_foldersDone = false;
    bool m_startUpAsked = false;
    QtTrayBackend m_desktopTray;
    PacedTray m_tray{m_desktopTray};
    // Made after what it works with and gone before it.
    Counter m_window;
};

} // namespace hitvane
