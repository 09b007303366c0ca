#pragma once

#include <QObject>
#include <QRect>
#include <QString>

namespace hitvane {

class OdometerWheels;

// ---------------------------------------------------------------------------
// What screen readers see of the window. Qt describes each widget on its
// own, which would give the odometer as three unnamed pictures and the twenty
// hidden frame pictures besides. Instead the window lists, in place of its
// wheels, one element named "Odometer" whose value is the three digits it
// shows, and leaves out the pictures that are never shown. Every other
// control keeps what Qt gives it (buttons their captions); the fields, the
// section frames and the outer frame are named by the window (Counter.cpp).
// ---------------------------------------------------------------------------

// The odometer as screen readers see it. Not a widget: the wheels keep their
// places in the window, and nothing is drawn for it.
class OdometerElement : public QObject {
    Q_OBJECT
public:
    // The wheels of `window`, which outlive the element.
    OdometerElement(const OdometerWheels &wheels, QWidget *window);

    // The digits the wheels show, left to right, such as "007".
    QString digitsShown() const;
    bool isWheel(const QObject *object) const;
    QRect screenRect() const;
    bool shown() const;

private:
    const OdometerWheels &m_wheels;
};

// The name screen readers give the field of a section at a line (0 to 3),
// from the name of the section's frame: "Server, line 1".
QString fieldAccessibleName(const QString &sectionName, int line);

// What screen readers call the outer frame before a file was named (its
// caption is empty then).
QString borderAccessibleNameWithoutFile();

// Lets Qt's accessibility describe the window (hitvane::Counter) and its
// OdometerElement as above. Safe to call more than once; call it before the
// window is made.
void installAccessibility();

} // namespace hitvane
