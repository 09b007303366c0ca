#pragma once

// A tray that only writes down the requests it is sent, each with the number
// of boxes the operator had been shown by then.

#include "display/Tray.h"
#include "support/ScriptedDialogs.h"

#include <vector>

namespace hitvane::test {

class RecordingTray : public TrayBackend {
public:
    struct Sent {
        TrayRequest request;
        size_t boxesShownBefore;
    };

    explicit RecordingTray(const ScriptedDialogs *dialogs = nullptr) : m_dialogs(dialogs) {}

    void shellNotifyIcon(const TrayRequest &request) override
    {
        requests.push_back({request, m_dialogs ? m_dialogs->shown.size() : 0});
    }

    std::vector<Sent> of(std::uint32_t message) const
    {
        std::vector<Sent> result;
        for (const Sent &s : requests)
            if (s.request.message == message)
                result.push_back(s);
        return result;
    }

    std::vector<Sent> requests;

private:
    const ScriptedDialogs *m_dialogs;
};

} // namespace hitvane::test
