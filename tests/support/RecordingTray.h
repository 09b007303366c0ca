#pragma once

// A tray that only writes down what it is asked to do, each call with the
// number of boxes the operator had been shown by then.

#include "display/Tray.h"
#include "support/ScriptedDialogs.h"

#include <vector>

namespace hitvane::test {

class RecordingTray : public TrayBackend {
public:
    enum Call { Show, Update, Remove };
    struct Sent {
        Call call;
        TrayIcon icon; // Show and Update
        size_t boxesShownBefore;
    };

    explicit RecordingTray(const ScriptedDialogs *dialogs = nullptr) : m_dialogs(dialogs) {}

    void show(const TrayIcon &icon) override { record(Show, icon); }
    void update(const TrayIcon &icon) override { record(Update, icon); }
    void remove() override { record(Remove, {}); }

    std::vector<Sent> of(Call call) const
    {
        std::vector<Sent> result;
        for (const Sent &s : calls)
            if (s.call == call)
                result.push_back(s);
        return result;
    }

    std::vector<Sent> calls;

private:
    void record(Call call, const TrayIcon &icon)
    {
        calls.push_back({call, icon, m_dialogs ? m_dialogs->shown.size() : 0});
    }

    const ScriptedDialogs *m_dialogs;
};

} // namespace hitvane::test
