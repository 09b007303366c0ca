#include "app/Program.h"

#include "fileaccess/HostNames.h"

#include <QCoreApplication>
#include <QDir>

namespace hitvane {

void prepareFolders()
{
    const QString folder = QCoreApplication::applicationDirPath();
    if (!folder.isEmpty())
        QDir::setCurrent(folder);
    HostNameLookup lookup;
    makeDriveC(DriveMap::forThisUser(), lookup);
}

Program::Program() : m_files(waitingBesideTheWindow()), m_window(m_dialogs, m_files, m_tray)
{
    m_dialogs.setParent(&m_window);
}

HostWaiting Program::waitingBesideTheWindow()
{
    HostWaiting waiting;
    waiting.between = [this] {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return !m_window.isClosing();
    };
    return waiting;
}

} // namespace hitvane
