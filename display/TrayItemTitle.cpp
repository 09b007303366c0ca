/*
 * Puts a D-Bus virtual object in front of the StatusNotifierItem that Qt registered for the tray
 * icon. The wrapper answers Properties requests from the adaptor's own properties, except Title,
 * which it answers itself. Calls on the item interface go to the adaptor slot with the same name
 * and argument types. The adaptor's signals are re-sent from the item path. titleTheTrayItem finds
 * Qt's item on each candidate bus connection, unregisters it and registers the wrapper in its
 * place, putting Qt's object back if that registration fails.
 */
#include "display/TrayItemTitle.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMetaMethod>
#include <QMetaProperty>

namespace hitvane {

namespace {

const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// The item in front of Qt's adaptor: Title from here, the rest from Qt's.
class TitledItem : public QDBusVirtualObject {
    Q_OBJECT
public:
    TitledItem(QObject *adaptor, const QDBusConnection &connection, const QString &title,
               QObject *parent)
        : QDBusVirtualObject(parent), m_adaptor(adaptor), m_connection(connection), m_title(title)
    {
        // Connected in the constructor, so signals are relayed from the moment the wrapper is
        // registered.
        relaySignals();
    }

    QString introspect(const QString &) const override
    {
        // The interface as Qt's adaptor describes it; the standard ones are
        // added by Qt.
        const QMetaObject *mo = m_adaptor->metaObject();
        // An adaptor without introspection class info gives an empty description.
        const int info = mo->indexOfClassInfo("D-Bus Introspection");
        return info < 0 ? QString() : QString::fromUtf8(mo->classInfo(info).value());
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() == kPropertiesInterface)
            return answerProperties(message, connection);
        // A message with no interface name is treated as addressed to the item, so a call that
        // names only the member still reaches the adaptor.
        if (message.interface() == kItemInterface || message.interface().isEmpty())
            return call(message, connection);
        return false;
    }

private slots:
    // Qt's adaptor's signals, sent from this item (Qt sends them only for
    // the object it registered).
    void relay() { sendSignal({}); }
    void relayText(const QString &text) { sendSignal({text}); }

private:
    QVariant property(const QMetaProperty &p) const
    {
        // Title comes from the stored string. Every other property is read from the adaptor at the
        // moment it is asked for.
        return qstrcmp(p.name(), "Title") == 0 ? QVariant(m_title) : p.read(m_adaptor);
    }

    bool answerProperties(const QDBusMessage &message, const QDBusConnection &connection)
    {
        const QVariantList args = message.arguments();
        const QMetaObject *mo = m_adaptor->metaObject();
        // Only Properties requests about the item interface are answered here; requests about any
        // other interface are declined.
        if (args.isEmpty() || args[0].toString() != kItemInterface)
            return false;
        if (message.member() == QLatin1String("GetAll")) {
            QVariantMap all;
            // Starting at propertyOffset skips the properties inherited from QObject, so only the
            // adaptor's own are listed.
            for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i)
                all.insert(QString::fromLatin1(mo->property(i).name()), property(mo->property(i)));
            return connection.send(message.createReply(QVariant::fromValue(all)));
        }
        if (message.member() == QLatin1String("Get") && args.size() == 2) {
            const int index = mo->indexOfProperty(args[1].toString().toLatin1().constData());
            // indexOfProperty gives -1 for an unknown name, and an inherited property such as
            // objectName lies below the offset, so both get InvalidArgs.
            if (index < mo->propertyOffset())
                return connection.send(message.createErrorReply(
                    QDBusError::InvalidArgs, QStringLiteral("No such property")));
            return connection.send(message.createReply(
                QVariant::fromValue(QDBusVariant(property(mo->property(index))))));
        }
        // Any other Properties member, Set included, is refused.
        return connection.send(message.createErrorReply(QDBusError::AccessDenied,
                                                        QStringLiteral("The item is read-only")));
    }

    // Activate(ii), ContextMenu(ii), SecondaryActivate(ii), Scroll(is): the
    // adaptor's slot of that name and those arguments.
    bool call(const QDBusMessage &message, const QDBusConnection &connection)
    {
        const QVariantList args = message.arguments();
        // Builds a slot signature from the member and the argument type names: for example,
        // Activate with two int arguments gives Activate(int,int).
        QByteArray signature = message.member().toLatin1() + '(';
        for (qsizetype i = 0; i < args.size(); ++i)
            signature += QByteArray(i ? "," : "") + args[i].metaType().name();
        signature += ')';
        const QMetaObject *mo = m_adaptor->metaObject();
        const int index = mo->indexOfSlot(QMetaObject::normalizedSignature(signature).constData());
        // The slot must be the adaptor's own and take at most two arguments, because invoke below
        // passes exactly two generic arguments.
        if (index < mo->methodOffset() || args.size() > 2)
            return false;
        auto arg = [&](qsizetype i) {
            return i < args.size() ? QGenericArgument(args[i].metaType().name(), args[i].constData())
                                   : QGenericArgument();
        };
        // Invoked directly, so the slot has run before any reply is sent.
        mo->method(index).invoke(m_adaptor, Qt::DirectConnection, arg(0), arg(1));
        if (!message.isReplyRequired())
            return true;
        return connection.send(message.createReply());
    }

    void relaySignals()
    {
        const QMetaObject *mo = m_adaptor->metaObject();
        const QMetaObject *own = metaObject();
        // Two relay slots cover the adaptor's signals: signals with no parameters and signals with
        // one QString. A signal of any other shape is not relayed.
        const QMetaMethod relayNone = own->method(own->indexOfSlot("relay()"));
        const QMetaMethod relayText = own->method(own->indexOfSlot("relayText(QString)"));
        for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
            const QMetaMethod signal = mo->method(i);
            if (signal.methodType() != QMetaMethod::Signal)
                continue;
            if (signal.parameterCount() == 0)
                connect(m_adaptor, signal, this, relayNone);
            else if (signal.parameterCount() == 1 && signal.parameterMetaType(0) == QMetaType::fromType<QString>())
                connect(m_adaptor, signal, this, relayText);
        }
    }

    void sendSignal(const QVariantList &args)
    {
        // The D-Bus signal takes the name of whichever adaptor signal triggered the relay slot,
        // found through sender().
        const QMetaMethod signal = sender()->metaObject()->method(senderSignalIndex());
        QDBusMessage message =
            QDBusMessage::createSignal(kItemPath, kItemInterface, QString::fromLatin1(signal.name()));
        message.setArguments(args);
        m_connection.send(message);
    }

    QObject *m_adaptor;
    QDBusConnection m_connection;
    QString m_title;
};

// Qt's adaptor for the item among the children of the object it registered.
QObject *itemAdaptor(QObject *item)
{
    // Only direct children are searched, and the first whose D-Bus Interface class info names the
    // item interface is returned.
    for (QDBusAbstractAdaptor *adaptor : item->findChildren<QDBusAbstractAdaptor *>(Qt::FindDirectChildrenOnly)) {
        const QMetaObject *mo = adaptor->metaObject();
        const int info = mo->indexOfClassInfo("D-Bus Interface");
        if (info >= 0 && kItemInterface == QLatin1String(mo->classInfo(info).value()))
            return adaptor;
    }
    return nullptr;
}

} // namespace

void titleTheTrayItem(const QString &title)
{
    // Qt registers each tray icon on a bus connection of its own, named as
    // the item's service: org.kde.StatusNotifierItem-<pid>-<number of the
    // icon in this process>.
    const qint64 pid = QCoreApplication::applicationPid();
    // Tries icon numbers 1 to 4 and skips any number with no connected bus connection.
    for (int icon = 1; icon <= 4; ++icon) {
        QDBusConnection connection(
            QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(pid).arg(icon));
        if (!connection.isConnected())
            continue;
        QObject *item = connection.objectRegisteredAt(kItemPath);
        // An item that is already wrapped is skipped, so repeated calls title it only once.
        if (!item || qobject_cast<TitledItem *>(item))
            continue;
        QObject *adaptor = itemAdaptor(item);
        if (!adaptor)
            continue;
        // Made a child of Qt's item, it goes with it; Qt takes the path back
        // when the icon is hidden, and this runs again after the next show.
        auto *titled = new TitledItem(adaptor, connection, title, item);
        // The path must be free before the virtual object can take it.
        connection.unregisterObject(kItemPath);
        if (!connection.registerVirtualObject(kItemPath, titled)) {
            delete titled;
            // When the wrapper cannot be registered, Qt's item goes back on the path with its
            // adaptors exported.
            connection.registerObject(kItemPath, item, QDBusConnection::ExportAdaptors);
        }
    }
}

} // namespace hitvane

#include "TrayItemTitle.moc"
