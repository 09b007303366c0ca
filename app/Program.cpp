#include "app/Program.h"

#include "fileaccess/host/HostFileSystem.h"
#include "fileaccess/host/HostNames.h"

#include <QCoreApplication>
#include <QDir>

namespace hitvane {

namespace {

// The working directory changes only while start-up still waits for it, so
// that a change that comes late never moves where typed names lead.
void enterProgramFolder(const QString &folder, CallControl &control)
{
    if (!folder.isEmpty() && control.claim())
        QDir::setCurrent(folder);
}

void makeDrives(CallControl &control)
{
    HostNameLookup lookup(control);
    makeDriveC(DriveMap::forThisUser(), lookup);
}

} // namespace

void prepareFolders()
{
    CallControl direct;
    enterProgramFolder(QCoreApplication::applicationDirPath(), direct);
    makeDrives(direct);
}

Program::Program()
    : m_files(std::make_shared<HostFileSystem>(), waitingBesideTheWindow()),
      m_window(m_dialogs, m_files, m_tray)
{
    m_dialogs.setParent(&m_window);
}

void Program::prepareFolders()
{
    const QString folder = QCoreApplication::applicationDirPath();
    m_files.run([folder](CallControl &control) {
        enterProgramFolder(folder, control);
        makeDrives(control);
    });
}

WorkerWaiting Program::waitingBesideTheWindow()
{
    WorkerWaiting waiting;
    waiting.between = [this](std::chrono::milliseconds waited) {
        return m_window.serveWhileWaiting(waited);
    };
    return waiting;
}

} // namespace hitvane
