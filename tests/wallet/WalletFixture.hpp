#pragma once
// The wallet on the real shell against the real server over loopback, with
// a relay in between that can hold, fail or rewrite chosen replies. Players
// get sats the way support gives them: a ledger credit on the server's data.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/OstrelEvents.hpp"
#include "server/Config.hpp"
#include "tests/shell/ShellHarness.hpp"
#include "tests/wallet/WalletRelay.hpp"
#include "wallet/WalletUi.hpp"

namespace wallettest {

struct WalletWorldOptions {
    std::function<void(server::ServerSettings&)> server;
    bool buildUi = true;
    // Runs before the shell is built (its setup, e.g. the game screen).
    std::function<void(shelltest::ShellHarness&)> beforeBuild;
};

class WalletWorld {
public:
    explicit WalletWorld(WalletWorldOptions options = {});
    ~WalletWorld();

    // The start-up fetch as the start-up sequence runs it; true once it succeeded.
    bool StartWallet();
    // A fresh fetch; the outcome its callback heard.
    bool Refresh();
    void Credit(std::int64_t sats);
    bool Await(const std::function<bool()>& pred) { return h.framework().PumpUntil(pred); }
    void Step(double seconds) { h.Step(seconds); }

    WalletRelay relay;
    shelltest::ShellHarness h;
    wallet::WalletUi ui;
    // Descriptions of the events recorded, in order, with their first number.
    std::vector<std::pair<std::string, float>> events;

private:
    engine::Connection recording_;
    int credits_ = 0;
};

}  // namespace wallettest
