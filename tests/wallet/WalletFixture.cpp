/*
 * Builds a game world whose framework calls pass through a relay to the real server, so that tests
 * can count, fail or hold them. The constructor brings the shell past loading, registers the
 * controllers and records events; the wallet itself stays idle until StartWallet. Credit writes to
 * the server's ledger behind the client's back, so a test calls Refresh before it expects the new
 * balance.
 */
#include "tests/wallet/WalletFixture.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "common/Account.hpp"
#include "common/OstrelCommon.hpp"
#include "common/OstrelHTTP.hpp"
#include "common/OstrelPackageController.hpp"
#include "server/EmbeddedServer.hpp"
#include "server/Ledger.hpp"
#include "wallet/OstrelWalletController.hpp"

namespace wallettest {

namespace {

// The callback keeps a reference to the relay and asks for its URL when run, so the relay must be
// alive by then.
fixtures::HarnessOptions Through(WalletRelay& relay, const WalletWorldOptions& options) {
    fixtures::HarnessOptions o;
    // The framework API (the wallet among it) goes through the relay.
    o.adjust = [&relay](Ostrel::DeploymentSettings& d) { d.frameworkApiBaseUrl = relay.Url(); };
    o.serverSettings = options.server;
    return o;
}

}  // namespace

WalletWorld::WalletWorld(WalletWorldOptions options) : h(Through(relay, options)) {
    // The harness needs the relay's URL to be built, and the relay needs the server's address,
    // which is known only now.
    relay.SetTarget(h.framework().baseUrl());
    if (options.beforeBuild) options.beforeBuild(h);
    h.Build();
    Ostrel::LoadingProgress::LoadingSteps = Ostrel::LoadingProgress::StepsCompleted = 1;
    Ostrel::OstrelCommon::SetLoadingComplete(true);
    EXPECT_TRUE(Await([&] { return !h.Active(shelltest::Phone("LoadingScreen")); }));
    h.framework().AddServerlessController();
    Ostrel::OstrelHTTP::CreateAndRegister("live");
    recording_ = Ostrel::OstrelEvents::Subscribe(
        [this](const Ostrel::EventData& e) { events.emplace_back(e.eventDescription, e.numberInfo); });
    if (options.buildUi)
        ui = wallet::BuildWalletUi(h.world().activeScene(), *h.ui().phone, *h.ui().navigator,
                                   &h.framework().device().urlOpener);
    h.Frames(2);
}

// Replies a test still holds are let go before the members are torn down.
WalletWorld::~WalletWorld() { relay.Release(); }

// Initialised() only ends the wait; GotInitialWallet tells whether the fetch succeeded.
bool WalletWorld::StartWallet() {
    auto* controller = Ostrel::Wallet::OstrelWalletController::instance;
    if (!controller) return false;
    controller->Init();
    EXPECT_TRUE(Await([&] { return controller->Initialised(); }));
    return Ostrel::Wallet::OstrelWalletController::GotInitialWallet;
}

bool WalletWorld::Refresh() {
    // Stays at -1 until the callback runs, so a failed fetch (0) ends the wait as well.
    int outcome = -1;
    Ostrel::Wallet::OstrelWalletController::getWallet([&outcome](bool ok) { outcome = ok ? 1 : 0; });
    EXPECT_TRUE(Await([&] { return outcome >= 0; }));
    return outcome == 1;
}

void WalletWorld::Credit(std::int64_t sats) {
    auto storage = server::OpenDataFolder(h.framework().dir() / "server");
    ASSERT_TRUE(storage) << storage.error();
    const auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
    // The harness clock's offset is added so that the entry is stamped in the test's time, which
    // may run ahead of the system's.
    server::Ledger ledger(**storage, now.count() + h.framework().clock().OffsetMs());
    const std::string uid = Ostrel::Account::UID();
    // The counter gives each credit its own key, ending in 1, 2 and so on, so equal amounts remain
    // separate postings.
    auto posted = ledger.Credit(uid, sats, "test credit", "test:" + uid + ":" + std::to_string(++credits_));
    ASSERT_TRUE(posted) << posted.error();
    ASSERT_EQ(posted->outcome, server::PostingOutcome::Posted);
}

}  // namespace wallettest
