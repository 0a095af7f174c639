#pragma once
// The daily bonus: a row of face-down cards dealt from a stack; one free
// turn, one more per rewarded video up to the server's limit, then the claim.
// What lies under the cards, how many may be turned and when the next bonus
// is due are the server's; cards show the amounts in the order the server
// listed them, whichever card is tapped. The lobby button counts down to the
// next bonus.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/describe/class.hpp>

#include "common/BasePayload.hpp"
#include "common/OstrelPackageController.hpp"
#include "competition/RewardedAds.hpp"
#include "engine/core/Component.hpp"
#include "engine/core/Math.hpp"
#include "engine/core/Object.hpp"
#include "engine/input/Presence.hpp"
#include "engine/routine/Routine.hpp"

#include "engine/Fwd.hpp"
#include "game/Fwd.hpp"
namespace shell {
class PopupsManager;
class TransitionsController;
}  // namespace shell

namespace competition {

struct DailyBonusRequest : Ostrel::BasePayload {
    std::string requestType = "dailyRewards";
    std::string action;
    int claimedRewards = 0;
    int satsWon = 0;
};
BOOST_DESCRIBE_STRUCT(DailyBonusRequest, (Ostrel::BasePayload), (requestType, action, claimedRewards, satsWon))

struct DailyBonusResponse {
    bool rewardReady = false;
    std::int64_t nextReward = -1;
    std::vector<int> rewards;
    int maxCardsFlipped = 0;
    int maxPrizeCount = 0;
    int rewardAmount = 0;
    int currentWalletAmount = 0;
};
BOOST_DESCRIBE_STRUCT(DailyBonusResponse, (),
                      (rewardReady, nextReward, rewards, maxCardsFlipped, maxPrizeCount, rewardAmount,
                       currentWalletAmount))

class DailyBonusController;

class DailyBonusCard : public engine::Component {
public:
    engine::WeakRef<engine::GameObject> back, winFront, emptyFront;
    engine::WeakRef<engine::ui::Text> amountText;
    engine::WeakRef<engine::ui::CanvasGroup> group;
    bool flipped = false;
    int _amount = 0;

    void reset();
    void setInfoAndReveal(int amount);
    void revealUnclaimed(int amount);
    void cardPressed();
    void showSatsJuice(game::WalletHooks& wallet);
    void showNFTJuice(game::WalletHooks& wallet, float multiplier);

private:
    void ShowFront(int amount);
};

class DailyBonusController : public Ostrel::OstrelPackageController {
public:
    static inline DailyBonusController* instance = nullptr;
    static constexpr const char* lambdaName = "Vozeruzaz-Core";
    static constexpr const char* kGetContext = "getDailyBonus";
    static constexpr const char* kGenerateContext = "generateDailyBonus";
    static constexpr const char* kClaimContext = "claimDailyBonus";
    static constexpr const char* kTapPrompt = "TAP A CARD TO REVEAL YOUR PRIZE!";
    static constexpr const char* kComeBack = "COME BACK LATER FOR MORE!";

    // Where the bonus stands on its screen.
    enum class Phase {
        Closed,
        Generating,
        Dealing,
        WaitingForTap,
        Offering,
        WaitingForAd,
        Revealing,
        ClaimOffered,
        Claiming,
        Rewarding
    };

    // ---- scene references ----
    engine::WeakRef<engine::GameObject> lobbyButtonAndroid;  // children "Active" and "Inactive"
    engine::WeakRef<engine::ui::Text> countdownText;
    engine::WeakRef<engine::GameObject> lobbyCard1, lobbyCard2;
    engine::WeakRef<engine::ui::Text> subtitle;
    std::vector<engine::WeakRef<DailyBonusCard>> cards;  // dealing order
    engine::WeakRef<engine::GameObject> getAnotherCardButton, noThanksButton, claimButton, startingStack;

    // ---- services ----
    std::shared_ptr<game::WalletHooks> wallet;  // coins and the shown balance; may be empty
    std::shared_ptr<RewardedAds> ads = NoRewardedAds();
    // The connected crypto wallet's address and NFT id, when there is one.
    std::function<std::optional<std::pair<std::string, std::string>>()> cryptoWallet;

    // ---- state ----
    std::optional<DailyBonusResponse> _response;
    std::vector<int> currentRewards;
    int cardsFlipped = 0;
    int satsWon = 0;
    std::vector<engine::Vec2> cardPositions;
    engine::Vec2 startingStackPos;

    bool canFlip() const { return phase_ == Phase::WaitingForTap; }
    Phase phase() const { return phase_; }

    void Init() override;
    void showDailyBonus();
    void cardPressed(DailyBonusCard& card);
    void getAnotherCard();
    void noThanksPressed();
    void claimDailyBonus();

    // How many cards this bonus lets the player turn.
    int cardsAllowed() const;

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void Send(const char* action, std::function<void(const DailyBonusResponse&)> ok,
              std::function<void(const std::string&)> fail);
    void getDailyBonus(bool first);
    void updateLobby();
    void StopLobbyRoutines();
    void ShowOffer(bool on);
    void RevealRestAndClaim(double waitSeconds);
    int TakeNextAmount();
    engine::Routine LobbyAnimation();
    engine::Routine LobbyCountdown(std::int64_t target);
    engine::Routine RetryRefresh();
    engine::Routine DealCards();
    engine::Routine RevealCardsAndClaim(double waitSeconds);
    engine::Routine WaitForAd();
    engine::Routine RewardSequence(int amount);
    void CloseScreen();

    Phase phase_ = Phase::Closed;
    bool firstLoad_ = true;
    bool adsPrepared_ = false;
    bool adSucceeded_ = false;
    int refreshRetries_ = 0;
    bool blockerHeld_ = false;
    engine::RoutineHandle lobbyTimer_, lobbyAnimation_, adWait_, screen_;
    engine::PresenceGate lobbyPresence_;  // the wobble rests while nobody plays
};

struct DailyBonusSetup {
    std::shared_ptr<game::WalletHooks> wallet;
    std::shared_ptr<RewardedAds> ads;
};

// Builds the "DailyBonus" screen under `screens` (registered with the
// navigator), the lobby button, and the controller on its own root object
// (the start-up sequence initialises it); returns the controller.
DailyBonusController& BuildDailyBonus(engine::Scene& scene, engine::GameObject& screens,
                                      shell::TransitionsController& navigator, const DailyBonusSetup& setup);

}  // namespace competition
