#include "app/Program.h"

#include "fileaccess/host/HostFileSystem.h"
#include "fileaccess/host/HostNames.h"
#include "fileaccess/host/UserFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace hitvane {

namespace {

// The working directory changes only while start-up still waits for it, so
// that a change that comes late never moves where typed names lead.
void enterProgramFolder(const QString &folder, bool installed, CallControl &control)
{
    if (!folder.isEmpty() && control.claim() && QDir::setCurrent(folder) && installed)
        keepNamesWithoutAFolderOut(false);
}

// What start-up does with the folders, decided before any of it is done.
struct FolderPlan {
    QString programFolder;
    bool installed = false;
};

// Decides whether the program runs as installed; if it does, names without
// a folder lead nowhere from here on, until the user's own folder for them
// has been entered.
FolderPlan planFolders(const QString &programFolder)
{
    RealUserHost host;
    FolderPlan plan{programFolder, runsAsInstalled(QFile::encodeName(programFolder), host)};
    keepNamesWithoutAFolderOut(plan.installed);
    return plan;
}

void carryOut(const FolderPlan &plan, CallControl &control)
{
    const DriveMap drives = DriveMap::forThisUser();
    HostNameLookup lookup(control);
    makeDriveC(drives, lookup);
    if (!plan.installed) {
        enterProgramFolder(plan.programFolder, false, control);
        return;
    }
    const QByteArray own = drives.ownProgramFolder();
    if (!own.isEmpty() && QDir().mkpath(QFile::decodeName(own)))
        enterProgramFolder(QFile::decodeName(own), true, control);
}

} // namespace

void prepareFolders(const QString &programFolder)
{
    CallControl direct;
    carryOut(planFolders(programFolder), direct);
}

Program::Program()
    : m_files(std::make_shared<HostFileSystem>(), waitingBesideTheWindow()),
      m_folders(startFolders()),
      m_window(m_dialogs, m_files, m_tray, {}, Counter::Showing::AtCreation)
{
    m_dialogs.setParent(&m_window);
    m_dialogs.setIcon(FrameImages::boxIcon());
    // A D-Bus tray names the icon as the window is titled.
    m_desktopTray.setItemTitle(m_window.windowTitle());
    QObject::connect(&m_desktopTray, &QtTrayBackend::activated, &m_window,
                     &Counter::bringToFront);
}

std::unique_ptr<StartedWork> Program::startFolders()
{
    const FolderPlan plan = planFolders(QCoreApplication::applicationDirPath());
    return m_files.start([plan](CallControl &control) { carryOut(plan, control); },
                         [this](FileError) { foldersDone(); });
}

void Program::foldersDone()
{
    m_foldersDone = true;
    // Told to end while the folders were made: nothing more starts.
    if (m_startUpAsked && !m_window.isClosing())
        m_window.startUp();
}

void Program::startUp()
{
    m_startUpAsked = true;
    if (m_foldersDone) {
        if (!m_window.isClosing())
            m_window.startUp();
    } else {
        m_folders->followNow();
    }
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
