#pragma once

#include "config/Commands.h"

namespace hitvane::test {

// The window as the file commands see it.
class FakeEditorView : public EditorView {
public:
    Sections shown;
    QString border;

    Sections sections() const override { return shown; }
    void setSections(const Sections &s) override { shown = s; }
    QString borderCaption() const override { return border; }
    void setBorderCaption(const QString &caption) override { border = caption; }
};

} // namespace hitvane::test
