#pragma once

// A tray that only writes down the requests it is sent, each with the number
// of boxes the operator had been shown by then.

#include "display/Tray.h"
#include "support/ScriptedDialogs.h"

#include <vector>

namespace hitvane::test {

class RecordingTray : public TrayBackend {
public:
    struct Request {
        std::uint32_t message;
        NotifyIconData data;
        size_t boxesShownBefore;
    };

    explicit RecordingTray(const ScriptedDialogs *dialogs = nullptr) : dialogs_(dialogs) {}

    bool shellNotifyIcon(std::uint32_t message, const NotifyIconData &data) override
    {
        requests.push_back({message, data, dialogs_ ? dialogs_->shown.size() : 0});
        return true;
    }

    std::vector<Request> of(std::uint32_t message) const
    {
        std::vector<Request> result;
        for (const Request &r : requests)
            if (r.message == message)
                result.push_back(r);
        return result;
    }

    std::vector<Request> requests;

private:
    const ScriptedDialogs *dialogs_;
};

} // namespace hitvane::test
