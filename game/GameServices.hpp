#pragma once
// What the table needs from the rest of the app, as small interfaces with a
// default that works alone (offline, no tournament, no tutorial, no ads). The
// app replaces them with the framework's, the shell's and the platform's
// implementations when those exist; the table only ever talks to these.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Haptics.hpp"

namespace engine {
class GameObject;
namespace ui {
class Text;
}
}  // namespace engine

namespace game {

// The event recorder: the framework's event tracking backs it. The default
// writes a log line per event.
class GameEvents {
public:
    virtual ~GameEvents() = default;
    virtual void RecordEventFromCurrentLocation(const std::string& description, double numberInfo = 0,
                                                const std::string& description2 = {}, double numberInfo2 = 0,
                                                const std::string& description3 = {},
                                                const std::string& UIDOverride = {}) = 0;
};

// The player statistics service and connectivity, as the session sees them.
struct CoreSubmit {
    bool gameWon = false;
    int moves = 0;
    int gameTime = 0;
    std::string dealId;  // the same for every send of this deal's result (may be empty)
};
class GameResults {
public:
    virtual ~GameResults() = default;
    virtual bool isOnline() const = 0;
    // Submits a finished (or abandoned) game; `onResponse` (may be empty) runs
    // with the updated statistics, as lines for the result popup, when the
    // service answers. Failures are the service's to report (its error popup).
    virtual void SubmitCore(const CoreSubmit& payload, std::function<void(const std::string& stats)> onResponse) = 0;
    // The same, with `onQueued` run instead when the game could not be sent
    // now and is kept to be sent later (a service without a queue never calls it).
    virtual void SubmitCore(const CoreSubmit& payload, std::function<void(const std::string& stats)> onResponse,
                            std::function<void()> onQueued)
    {
        (void)onQueued;
        SubmitCore(payload, std::move(onResponse));
    }
    // The loading overlay that covers a server request.
    virtual void showLoading() = 0;
    virtual void hideLoading() = 0;
    // The app's own result popup, if it has one: true when it showed the
    // result, so the table does not show its plain one. `withStats` false:
    // only time and moves (offline, or the submit is still waiting).
    // `congratulation`: the table's line for a win.
    virtual bool ShowResult(bool won, int seconds, int moves, bool withStats, const std::string& congratulation)
    {
        (void)won, (void)seconds, (void)moves, (void)withStats, (void)congratulation;
        return false;
    }
};

// Tournaments: a tournament deal uses a seeded generator and its own result path.
class TournamentHooks {
public:
    virtual ~TournamentHooks() = default;
    virtual bool isTournamentActive() const = 0;
    virtual int RandomIntegerBetween(int min, int max) = 0;
    // A tournament deal has been drawn (its draws came from RandomIntegerBetween).
    virtual void dealGenerated() {}
    virtual void tournamentStartedGame() = 0;
    virtual void gameReset(std::function<void()> onReset) = 0;
    virtual void gameCompleted(int seconds, int moves) = 0;
};

// The tutorial, as the table asks about it.
class TutorialHooks {
public:
    virtual ~TutorialHooks() = default;
    virtual bool tutorialActive() const = 0;
    virtual void showNextStep() = 0;
    // While it runs, only the move the current step asks for is taken, so
    // the steps never lose track of the table.
    virtual bool allowsMove(int cardNumber, int pile) const
    {
        (void)cardNumber, (void)pile;
        return true;
    }
    virtual bool allowsStockTap() const { return true; }
};

// Interstitials before some hints and deals.
class AdHooks {
public:
    virtual ~AdHooks() = default;
    virtual void RequestInterstitial(std::function<void()> continuation) = 0;
    virtual bool doesNextHintRequireAnAd() const = 0;
    virtual void ShowHintInterstitial(std::function<void()> afterAd) = 0;
    virtual void hintUsed() = 0;
};

// Paid wins for cards reaching a foundation (the wallet's NFT bonus).
class WalletHooks {
public:
    virtual ~WalletHooks() = default;
    virtual bool nftBonusVerified() const = 0;
    virtual float nftMultiplier() const = 0;
    // Asks for a paid win; `granted` runs with the amount (0: none).
    virtual void TryAddNextWinToWallet(std::function<void(int amount_sats)> granted) = 0;
    virtual void spawnSats(int amount_sats, float fromX, float fromY) = 0;
    virtual void spawnSatsNFT(int amount_sats) = 0;
    virtual void addToWalletValue(int amount_sats) = 0;
    virtual void getWallet() = 0;
};

// The look of the table's popups: the app gives its own so that every popup
// of the game looks alike; without one the table draws its own panels.
class PopupLook {
public:
    struct Action {
        std::string label;
        std::function<void()> onClick;
    };
    struct Built {
        engine::GameObject* root = nullptr;
        engine::GameObject* panel = nullptr;
        engine::ui::Text* title = nullptr;
        engine::ui::Text* message = nullptr;
    };
    virtual ~PopupLook() = default;
    // Under `parent`: an inactive object `name` holding a backdrop "BG" (an
    // Image the table fades) and a "Content" (what slides) with the "Panel"
    // ("Title", "Message") and one button per action named by its label.
    virtual Built Build(engine::GameObject& parent, const std::string& name, const std::string& title,
                        const std::string& message, const std::vector<Action>& actions) = 0;
};

struct GameServices {
    std::shared_ptr<GameEvents> events;
    std::shared_ptr<GameResults> results;
    std::shared_ptr<platform::Haptics> haptics;  // the device's vibration motor
    std::shared_ptr<TournamentHooks> tournaments;
    std::shared_ptr<TutorialHooks> tutorial;
    std::shared_ptr<AdHooks> ads;
    std::shared_ptr<WalletHooks> wallet;
    std::shared_ptr<PopupLook> popupLook;  // may stay empty: the table's own look

    // Fills every empty slot with the stand-alone default.
    void FillDefaults();
};

}  // namespace game
