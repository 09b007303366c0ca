#include "app/Accessibility.h"

#include "config/Sections.h"
#include "display/OdometerWheels.h"

#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QLabel>
#include <QList>
#include <QWidget>

namespace hitvane {

OdometerElement::OdometerElement(const OdometerWheels &wheels, QWidget *window)
    : QObject(window), m_wheels(wheels)
{
    setObjectName(QStringLiteral("Odometer"));
}

QString OdometerElement::digitsShown() const
{
    return m_wheels.digitsShown();
}

bool OdometerElement::isWheel(const QObject *object) const
{
    const auto &boxes = m_wheels.boxes();
    return std::find(boxes.begin(), boxes.end(), object) != boxes.end();
}

QRect OdometerElement::screenRect() const
{
    QRect r;
    for (const QLabel *wheel : m_wheels.boxes())
        r |= QRect(wheel->mapToGlobal(QPoint(0, 0)), wheel->size());
    return r;
}

bool OdometerElement::shown() const
{
    const auto &boxes = m_wheels.boxes();
    return std::all_of(boxes.begin(), boxes.end(), [](const QLabel *w) { return w->isVisible(); });
}

QString fieldAccessibleName(const QString &sectionName, int line)
{
    return fieldName(sectionName, line);
}

QString borderAccessibleNameWithoutFile()
{
    return QStringLiteral("No file");
}

namespace {

OdometerElement *odometerOf(const QObject *window)
{
    return window->findChild<OdometerElement *>(QString(), Qt::FindDirectChildrenOnly);
}

// The one element that stands for the three wheels.
class OdometerAccessible : public QAccessibleObject {
public:
    explicit OdometerAccessible(OdometerElement *element) : QAccessibleObject(element) {}

    OdometerElement *element() const { return static_cast<OdometerElement *>(object()); }
    QWidget *ownerWindow() const { return static_cast<QWidget *>(element()->parent()); }

    QWindow *window() const override { return ownerWindow()->window()->windowHandle(); }
    QAccessibleInterface *parent() const override
    {
        return QAccessible::queryAccessibleInterface(ownerWindow());
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QRect rect() const override { return element()->screenRect(); }
    // It turns on its own: an animation, in the terms screen readers know.
    QAccessible::Role role() const override { return QAccessible::Animation; }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return QStringLiteral("Odometer");
        case QAccessible::Value:
        case QAccessible::Description:
            // The value is read when asked for; no event announces each tick.
            return element()->digitsShown();
        default:
            return QString();
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.invisible = !element()->shown();
        s.readOnly = true;
        return s;
    }
};

// The window, listing the odometer in place of its wheels and leaving out the
// pictures that never show.
class WindowAccessible : public QAccessibleWidget {
public:
    explicit WindowAccessible(QWidget *window) : QAccessibleWidget(window, QAccessible::Window) {}

    int childCount() const override { return int(children().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const QList<QAccessibleInterface *> list = children();
        return index >= 0 && index < list.size() ? list[index] : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return int(children().indexOf(child));
    }

private:
    QList<QAccessibleInterface *> children() const
    {
        OdometerElement *odometer = odometerOf(widget());
        QList<QAccessibleInterface *> list;
        bool odometerListed = false;
        for (int i = 0; i < QAccessibleWidget::childCount(); ++i) {
            QAccessibleInterface *c = QAccessibleWidget::child(i);
            if (!c)
                continue;
            QObject *o = c->object();
            if (odometer && odometer->isWheel(o)) {
                if (!odometerListed)
                    list.append(QAccessible::queryAccessibleInterface(odometer));
                odometerListed = true;
                continue;
            }
            if (o && o->isWidgetType() && static_cast<QWidget *>(o)->isHidden())
                continue;
            list.append(c);
        }
        return list;
    }
};

// The program as a whole. Qt names it by the application name, which is the
// desktop file ID so that docks can match the window to its launcher; a
// screen reader says the name the menus show instead.
class ApplicationAccessible : public QAccessibleApplication {
public:
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return QStringLiteral("Hitvane");
        return QAccessibleApplication::text(t);
    }
};

QAccessibleInterface *accessibleFactory(const QString &, QObject *object)
{
    if (object && object == QCoreApplication::instance())
        return new ApplicationAccessible;
    if (auto *element = qobject_cast<OdometerElement *>(object))
        return new OdometerAccessible(element);
    // By class, not by the element: the window may be asked for before its
    // odometer exists, and Qt keeps the first answer for good.
    if (object && object->inherits("hitvane::Counter"))
        return new WindowAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

void installAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    (void)installed;
}

} // namespace hitvane
