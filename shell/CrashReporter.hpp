#pragma once
// Crash reports on their way to our server ("Framework-Analytics", request
// "crashReport"). At start the crash files the handler left are symbolised
// (with this build's symbols, which is the build that crashed unless the
// app was updated in between) into report files beside them; each report is
// sent at the end of start-up or at the next check that finds the back end,
// and deleted once the server confirmed it. A report sent twice counts once
// (its id names the crash).

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "engine/core/Signal.hpp"

namespace shell {

class CrashReporter {
public:
    // Symbolises what `folder` holds and listens for the moments to send.
    explicit CrashReporter(std::filesystem::path folder);
    ~CrashReporter();
    CrashReporter(const CrashReporter&) = delete;
    CrashReporter& operator=(const CrashReporter&) = delete;

    void SendPending();
    // Reports written and not yet confirmed.
    std::size_t Pending() const;

private:
    std::filesystem::path folder_;
    std::set<std::string> sending_;
    std::vector<engine::Connection> triggers_;
    std::shared_ptr<CrashReporter*> self_;
};

}  // namespace shell
