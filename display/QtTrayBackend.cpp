#include "display/QtTrayBackend.h"

#include <QStringDecoder>
#include <cstring>

namespace hitvane {

namespace {
constexpr std::uint32_t NIF_ICON = 2;
constexpr std::uint32_t NIF_TIP = 4;
} // namespace

QString decodeTip(const std::array<std::uint8_t, 64> &tip)
{
    const void *nul = std::memchr(tip.data(), 0, tip.size());
    const qsizetype length =
        nul ? static_cast<const std::uint8_t *>(nul) - tip.data() : qsizetype(tip.size());
    QStringDecoder decoder(QStringConverter::System);
    return decoder(QByteArrayView(reinterpret_cast<const char *>(tip.data()), length));
}

QtTrayBackend::QtTrayBackend(const FrameImages &images, QObject *parent)
    : QObject(parent)
{
    // One single-picture icon per digit, made here once; a request only picks
    // one of them.
    for (int frame = 0; frame < 20; frame += 2) {
        const QIcon icon(images.framePixmaps[frame]);
        m_frameIcons[frame] = icon;
        m_frameIcons[frame + 1] = icon;
    }
}

QIcon QtTrayBackend::iconOfHandle(std::uint32_t handle) const
{
    for (int frame = 0; frame < 20; ++frame)
        if (iconHandleOfFrame(frame) == handle)
            return m_frameIcons[frame];
    return QIcon();
}

void QtTrayBackend::apply(const NotifyIconData &data)
{
    if (data.uFlags & NIF_ICON) {
        const QIcon icon = iconOfHandle(data.hIcon);
        if (icon.cacheKey() != m_shownIconKey) {
            m_tray->setIcon(icon);
            m_shownIconKey = icon.cacheKey();
            ++m_iconChanges;
        }
    }
    // The tip field is the same on every tick: comparing its bytes first
    // spares decoding it each time.
    if ((data.uFlags & NIF_TIP) && data.szTip != m_lastTipField) {
        m_lastTipField = data.szTip;
        const QString tip = decodeTip(data.szTip);
        if (tip != m_shownTip) {
            m_tray->setToolTip(tip);
            m_shownTip = tip;
            ++m_toolTipChanges;
        }
    }
}

bool QtTrayBackend::shellNotifyIcon(std::uint32_t message, const NotifyIconData &data)
{
    switch (message) {
    case NIM_ADD:
        if (iconShown())
            return false; // the icon exists already
        if (!m_tray)
            m_tray = std::make_unique<QSystemTrayIcon>(this);
        apply(data);
        m_tray->show();
        return true;
    case NIM_MODIFY:
        if (!iconShown())
            return false; // no icon to modify
        apply(data);
        return true;
    case NIM_DELETE:
        if (!iconShown())
            return false;
        m_tray->hide();
        return true;
    default:
        return false;
    }
}

} // namespace hitvane
