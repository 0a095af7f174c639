#include "game/GameServices.hpp"

#include <fmt/format.h>

#include "base/log/Log.hpp"

namespace game {
namespace {

const engine::log::Channel& Log()
{
    // Built on the first call, so the channel does not depend on the order in which static objects
    // are initialised.
    static const engine::log::Channel channel("Game");
    return channel;
}

class LoggingEvents final : public GameEvents {
public:
    void RecordEventFromCurrentLocation(const std::string& description, double numberInfo,
                                        const std::string& description2, double numberInfo2,
                                        const std::string& description3, const std::string&) override
    {
        Log().Info(fmt::format("event {} ({}) {} ({}) {}", description, numberInfo, description2, numberInfo2,
                               description3));
    }
};

class OfflineResults final : public GameResults {
public:
    bool isOnline() const override { return false; }
    void SubmitCore(const CoreSubmit& payload, std::function<void(const std::string&)>) override
    {
        // Only reached when a caller skips the online check; nothing can be sent.
        Log().Warning(fmt::format("statistics submit while offline dropped (won {}, {} moves, {} s)",
                                  payload.gameWon, payload.moves, payload.gameTime));
    }
    void showLoading() override {}
    void hideLoading() override {}
};

class NoTournament final : public TournamentHooks {
public:
    bool isTournamentActive() const override { return false; }
    // Not random: the upper bound is ignored, so a range of 0 to 51 gives 0 on every call. Real
    // draws need a real tournament service.
    int RandomIntegerBetween(int min, int) override { return min; }
    void tournamentStartedGame() override {}
    // The callback must run even without a tournament, otherwise whatever the caller put in it
    // would not happen. It runs inside this call, so the caller has to be ready for it before
    // calling.
    void gameReset(std::function<void()> onReset) override
    {
        if (onReset) onReset();
    }
    void gameCompleted(int, int) override {}
};

class NoTutorial final : public TutorialHooks {
public:
    bool tutorialActive() const override { return false; }
    void showNextStep() override {}
};

class NoAds final : public AdHooks {
public:
    void RequestInterstitial(std::function<void()> continuation) override
    {
        if (continuation) continuation();
    }
    bool doesNextHintRequireAnAd() const override { return false; }
    void ShowHintInterstitial(std::function<void()> afterAd) override
    {
        if (afterAd) afterAd();
    }
    void hintUsed() override {}
};

class NoWallet final : public WalletHooks {
public:
    bool nftBonusVerified() const override { return false; }
    float nftMultiplier() const override { return 0; }
    // Answers at once with 0, the amount that means no paid win, so a caller waiting for the grant
    // is not left hanging.
    void TryAddNextWinToWallet(std::function<void(int)> granted) override
    {
        if (granted) granted(0);
    }
    void spawnSats(int, float, float) override {}
    void spawnSatsNFT(int) override {}
    void addToWalletValue(int) override {}
    void getWallet() override {}
};

}  // namespace

// Slots are tested one by one, so an app may supply some services and leave the rest. A second
// call changes nothing. popupLook is left out because an empty one is valid and selects the
// table's own panels.
void GameServices::FillDefaults()
{
    if (!events) events = std::make_shared<LoggingEvents>();
    if (!results) results = std::make_shared<OfflineResults>();
    if (!haptics) haptics = std::make_shared<platform::DesktopHaptics>();
    if (!tournaments) tournaments = std::make_shared<NoTournament>();
    if (!tutorial) tutorial = std::make_shared<NoTutorial>();
    if (!ads) ads = std::make_shared<NoAds>();
    if (!wallet) wallet = std::make_shared<NoWallet>();
}

}  // namespace game
