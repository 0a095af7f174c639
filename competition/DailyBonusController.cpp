/*
 * Talks to the server in three steps, "get" for the lobby, "generate" when the screen opens and
 * "claim" at the end, and plays the cards between them as a state machine held in phase_. Taps,
 * video callbacks and replies come at their own times, so the player's entry points test phase_
 * before acting and callbacks reach the controller through weak references. A round goes from
 * dealing to a tap, an offer and perhaps a video back to a tap, then reveal, claim and reward.
 * _response keeps the latest reply, while currentRewards is a copy used up from the front. Each
 * successful reply also restarts the lobby button's wobble or countdown.
 */
#include "competition/DailyBonusController.hpp"

#include <algorithm>
#include <cstdio>
#include <random>

#include "common/CurrentTime.hpp"
#include "common/OstrelCommon.hpp"
#include "common/OstrelEvents.hpp"
#include "common/storage/Debug.hpp"
#include "competition/DailyBonusTimings.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/core/World.hpp"
#include "engine/tween/Tween.hpp"
#include "engine/tween/TweenManager.hpp"
#include "engine/ui/CanvasGroup.hpp"
#include "engine/ui/Text.hpp"
#include "game/GameServices.hpp"
#include "shell/PopupsManager.hpp"
#include "shell/Screens.hpp"
#include "shell/TransitionsController.hpp"

namespace competition {

namespace t = bonus_timing;

namespace {

constexpr const char* kTag = "DailyBonus";

// Both singletons may be null, so callers test the pointer and carry on without the popup or the
// navigation.
shell::PopupsManager* Popups() { return shell::PopupsManager::instance; }
shell::TransitionsController* Navigator() { return shell::TransitionsController::instance; }

// A reference that was never set or whose object is gone is skipped, which lets a partly wired
// scene run.
void SetActive(const engine::WeakRef<engine::GameObject>& ref, bool on) {
    if (auto* g = ref.get()) g->SetActive(on);
}

// Seeded once, on first use. It drives the pauses of the lobby wobble and the decoy amounts; what
// the player wins comes from the server's list.
std::mt19937& Rng() {
    static std::mt19937 rng{std::random_device{}()};
    return rng;
}

// "{0:00}:{1:00}:{2:00}": hours, minutes and seconds; whole days are not shown.
std::string Countdown(std::int64_t remainingMs) {
    // A time already past counts as zero. 90,061,000 ms is 90,061 s, or 25 h 1 min 1 s, and reads
    // "01:01:01" because the hours wrap at 24.
    const std::int64_t s = std::max<std::int64_t>(0, remainingMs) / 1000;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", static_cast<int>((s / 3600) % 24),
                  static_cast<int>((s / 60) % 60), static_cast<int>(s % 60));
    return buffer;
}

}  // namespace

std::shared_ptr<RewardedAds> NoRewardedAds() {
    class None final : public RewardedAds {
    public:
        void initializeRewarded() override {}
        bool IsRewardedAdReady() const override { return false; }
        void RequestRewardedAd() override {}
        // The success callback is left unnamed and never runs; failing at once keeps a caller from
        // waiting for a video that cannot come.
        void ShowRewardedAd(std::function<void()>, std::function<void()> fail) override {
            if (fail) fail();
        }
    };
    static const auto none = std::make_shared<None>();
    return none;
}

// ---- a card --------------------------------------------------------------------

void DailyBonusCard::reset() {
    // The tweens go first: one still running would write over the values restored below.
    world().tweens().Kill(gameObject());
    if (auto* g = group.get()) g->SetAlpha(1);
    SetActive(back, true);
    // revealUnclaimed() fades the back through its own group, so its alpha is restored apart from
    // that of the whole card.
    if (auto* b = back.get())
        if (auto* bg = b->GetComponent<engine::ui::CanvasGroup>()) bg->SetAlpha(1);
    SetActive(winFront, false);
    SetActive(emptyFront, false);
    gameObject().transform().SetLocalRotationY(0);
    _amount = 0;
    flipped = false;
}

// Zero means an empty card and shows the other front. The amount is kept because the coin effects
// read it later, during the reward.
void DailyBonusCard::ShowFront(int amount) {
    _amount = amount;
    if (auto* t = amountText.get()) t->SetText(std::to_string(amount));
    SetActive(winFront, amount != 0);
    SetActive(emptyFront, amount == 0);
}

void DailyBonusCard::setInfoAndReveal(int amount) {
    // Set before the animation rather than after it, so that a further tap or the final reveal
    // already passes over this card.
    flipped = true;
    engine::GameObject& self = gameObject();
    engine::WeakRef<DailyBonusCard> ref(this);
    // The flip has two halves. The card turns to -90 degrees, where it is edge-on, jumps to +90
    // with its faces swapped, and turns on to 0. The swap is hard to see at that angle, and the
    // front ends up unmirrored.
    engine::Tween::RotateY(self, -90, t::Seconds(t::kFlipHalf)).SetEase(engine::Ease::Linear);
    auto turn = engine::Tween::Sequence(self.world());
    turn.SetLink(self);
    // The callback runs later, so it takes the amount by value and looks the card up again through
    // the weak reference.
    turn.InsertCallback(t::Seconds(t::kFlipJump), [ref, amount] {
        auto* c = ref.get();
        if (!c) return;
        c->gameObject().transform().SetLocalRotationY(90);
        SetActive(c->back, false);
        c->ShowFront(amount);
        engine::Tween::RotateY(c->gameObject(), 0, t::Seconds(t::kFlipHalf)).SetEase(engine::Ease::Linear);
    });
}

void DailyBonusCard::revealUnclaimed(int amount) {
    // Cards the player turned keep their look. The flag stays false for the others, which is how
    // RewardSequence() leaves them out of the coin effects.
    if (flipped) return;
    // The front must be active before the back fades, or there would be nothing to appear behind
    // it.
    ShowFront(amount);
    if (auto* b = back.get()) {
        if (auto* bg = b->GetComponent<engine::ui::CanvasGroup>()) {
            engine::WeakRef<engine::GameObject> backRef(b);
            // Once invisible, the back is switched off and its alpha put back to 1, so that
            // activating it again is enough to show it. A back without a group is simply hidden at
            // once.
            engine::Tween::Fade(*bg, 0, t::Seconds(t::kFadeBack)).OnComplete([backRef] {
                if (auto* o = backRef.get()) {
                    o->SetActive(false);
                    if (auto* g = o->GetComponent<engine::ui::CanvasGroup>()) g->SetAlpha(1);
                }
            });
        } else {
            b->SetActive(false);
        }
    }
    // Dims the whole card, which sets it apart from the ones the player turned.
    if (auto* g = group.get()) engine::Tween::Fade(*g, t::kFadedAlpha, t::Seconds(t::kFadeCard));
}

void DailyBonusCard::cardPressed() {
    // The card decides nothing itself: the controller knows whether a turn is open.
    if (auto* c = DailyBonusController::instance) c->cardPressed(*this);
}

// The coins start from the card's own position, so each winning card gets its own burst. Empty
// cards give none.
void DailyBonusCard::showSatsJuice(game::WalletHooks& wallet) {
    if (_amount <= 0) return;
    const engine::Vec2 at = gameObject().transform().position();
    wallet.spawnSats(_amount, at.x, at.y);
}

// The product is cut to a whole number: 15 at a multiplier of 1.5 gives 22.5 and so 22 coins.
void DailyBonusCard::showNFTJuice(game::WalletHooks& wallet, float multiplier) {
    if (_amount <= 0) return;
    wallet.spawnSatsNFT(static_cast<int>(static_cast<float>(_amount) * multiplier));
}

// ---- the controller --------------------------------------------------------------

void DailyBonusController::Awake() {
    // A second controller removes its own object and returns before it can replace the first.
    if (instance && instance != this) {
        engine::Destroy(&gameObject());
        return;
    }
    instance = this;
}

void DailyBonusController::OnDestroy() {
    // The test matters for a rejected duplicate: its destruction must not clear the pointer to the
    // controller in use.
    if (instance == this) instance = nullptr;
}

// The base class's Init() is put off until the first reply arrives, so the package does not count
// as initialised before the bonus is known.
void DailyBonusController::Init() { getDailyBonus(true); }

// Keeps the server's limit within the cards on the table: with five cards a limit of 7 becomes 5
// and a negative one 0. Before the first reply it is 0.
int DailyBonusController::cardsAllowed() const {
    if (!_response) return 0;
    return std::clamp(_response->maxCardsFlipped, 0, static_cast<int>(cards.size()));
}

// Common path of the three requests. One of the two callbacks runs per answer, and both are called
// without a test, so neither may be empty.
void DailyBonusController::Send(const char* action, std::function<void(const DailyBonusResponse&)> ok,
                                std::function<void(const std::string&)> fail) {
    DailyBonusRequest request;
    request.action = action;
    // The counts belong to the claim; "get" and "generate" send them as zero.
    if (std::string(action) == "claim") {
        request.claimedRewards = cardsFlipped;
        request.satsWon = satsWon;
    }
    // Two things can be absent, the function itself and the wallet it returns. An empty NFT id
    // leaves the field at its default.
    if (cryptoWallet)
        if (auto w = cryptoWallet()) {
            request.walletAddress = w->first;
            if (!w->second.empty()) request.nftID = w->second;
        }
    Ostrel::OstrelCommon::CallServer<DailyBonusResponse>(
        Ostrel::ServerRequestType::AWS, lambdaName, request,
        Ostrel::TypedCallback<DailyBonusResponse>(
            [ok = std::move(ok), fail = std::move(fail)](const Ostrel::Text& error,
                                                         const std::optional<DailyBonusResponse>& reply) {
                // An answer without an error but also without a body counts as a failure too, so
                // ok() can rely on a reply.
                if (!Ostrel::IsNullOrEmpty(error) || !reply)
                    return fail(Ostrel::IsNullOrEmpty(error) ? std::string("no daily bonus in the reply") : *error);
                ok(*reply);
            }));
}

// The flag tells start-up from a background refresh: a failure at start-up shows an error, a later
// one is logged and tried again.
void DailyBonusController::getDailyBonus(bool first) {
    engine::WeakRef<DailyBonusController> self(this);
    Send(
        "get",
        [self, first](const DailyBonusResponse& r) {
            auto* c = self.get();
            if (!c) return;
            // A success ends the run of failures, so the next one starts again from the shortest
            // pause.
            c->refreshRetries_ = 0;
            c->_response = r;
            // The places on the table are read once, before the first deal moves the cards to the
            // stack; read later, they could be the stack's own position. A missing card still gets
            // an entry, because DealCards() pairs cards and positions by index.
            if (c->cardPositions.empty()) {
                for (const auto& card : c->cards)
                    c->cardPositions.push_back(card ? card->gameObject().transform().anchoredPosition()
                                                    : engine::Vec2{});
                if (auto* s = c->startingStack.get()) c->startingStackPos = s->transform().anchoredPosition();
            }
            if (r.rewardReady && !c->adsPrepared_ && c->ads) {
                // Once per run: the ad service keeps its handlers.
                c->adsPrepared_ = true;
                c->ads->initializeRewarded();
            }
            c->updateLobby();
            // The qualified name calls the base version. A plain Init() would land in this class's
            // override and send "get" again.
            if (first && !c->Initialised()) c->OstrelPackageController::Init();
        },
        [self, first](const std::string& error) {
            auto* c = self.get();
            if (!c) return;
            if (first && !c->Initialised()) {
                if (auto* p = Popups()) p->showError(kGetContext, error);
                return;
            }
            // A refresh in the background is no reason to end the game.
            Ostrel::Debug::Log("daily bonus refresh failed: " + error, Ostrel::LogLevel::Warning, kTag);
            // The retry takes over the countdown's handle, so the two never run side by side and
            // StopLobbyRoutines() ends whichever is there.
            c->StopRoutine(c->lobbyTimer_);
            c->lobbyTimer_ = c->StartRoutine(c->RetryRefresh());
        });
}

engine::Routine DailyBonusController::RetryRefresh() {
    ++refreshRetries_;
    // The pause doubles with each failure in a row: 1, 2, 4, 8, 16 and then 32 times the first
    // one, cut off at kRefreshRetryMax. The fourth failure, for example, shifts by 3 and waits 8
    // times as long. Limiting the shift to 5 keeps the factor from overflowing in a long outage.
    auto pause = t::kRefreshRetryFirst * (1 << std::min(refreshRetries_ - 1, 5));
    co_await engine::WaitForSecondsRealtime(
        t::Seconds(std::min<std::chrono::duration<double>>(pause, t::kRefreshRetryMax)));
    getDailyBonus(false);
}

void DailyBonusController::StopLobbyRoutines() {
    StopRoutine(lobbyTimer_);
    StopRoutine(lobbyAnimation_);
    // Disarmed as well, since its callback starts a new wobble.
    lobbyPresence_.Disarm();
    // A wobble stopped halfway would leave the cards tilted, so their tweens are ended and they
    // are set upright.
    for (auto* card : {lobbyCard1.get(), lobbyCard2.get()})
        if (card) {
            world().tweens().Kill(*card);
            card->transform().SetLocalRotation(0);
        }
}

// Brings the button in line with the latest reply. Old routines stop first, so repeated calls do
// not pile up wobbles or countdowns.
void DailyBonusController::updateLobby() {
    auto* button = lobbyButtonAndroid.get();
    if (!_response || !button) return;
    StopLobbyRoutines();
    // -1 stands for no next bonus, and the button disappears altogether. It is also the field's
    // default.
    if (_response->nextReward == -1) {
        button->SetActive(false);
        return;
    }
    button->SetActive(true);
    const bool ready = _response->rewardReady;
    if (auto* a = button->Find("Active")) a->SetActive(ready);
    if (auto* i = button->Find("Inactive")) i->SetActive(!ready);
    if (ready) {
        engine::WeakRef<DailyBonusController> self(this);
        // LobbyAnimation() ends when the gate says to rest, so the gate gets a callback that
        // starts it afresh.
        lobbyPresence_.Arm(world(), engine::kPresenceSeconds, [self] {
            if (auto* me = self.get()) me->lobbyAnimation_ = me->StartRoutine(me->LobbyAnimation());
        });
        lobbyAnimation_ = StartRoutine(LobbyAnimation());
    } else
        lobbyTimer_ = StartRoutine(LobbyCountdown(_response->nextReward));
}

engine::Routine DailyBonusController::LobbyAnimation() {
    co_await engine::WaitForSecondsRealtime(t::Seconds(t::kWobbleFirst));
    while (!lobbyPresence_.Rest()) {
        // The two cards turn in opposite directions by the same angle. A negative angle swaps the
        // sides and 0 brings both upright.
        auto swing = [&](float degrees, std::chrono::duration<double> d) {
            if (auto* c = lobbyCard1.get()) engine::Tween::Rotate(*c, -degrees, t::Seconds(d));
            if (auto* c = lobbyCard2.get()) engine::Tween::Rotate(*c, degrees, t::Seconds(d));
        };
        swing(t::kWobbleDegrees, t::kWobbleOut);
        co_await engine::WaitForSecondsRealtime(t::Seconds(t::kWobbleOut));
        swing(-t::kWobbleDegrees, t::kWobbleSwing);
        co_await engine::WaitForSecondsRealtime(t::Seconds(t::kWobbleSwing));
        swing(0, t::kWobbleBack);
        // The random pause begins together with the swing back to upright, so it includes that
        // movement.
        std::uniform_real_distribution<double> pause(t::Seconds(t::kWobblePauseMin), t::Seconds(t::kWobblePauseMax));
        co_await engine::WaitForSecondsRealtime(pause(Rng()));
    }
}

engine::Routine DailyBonusController::LobbyCountdown(std::int64_t target) {
    while (true) {
        // The time left is worked out from the clock on each pass instead of being counted down,
        // so late wake-ups do not add up.
        const std::int64_t now = Ostrel::CurrentTime::GetCurrentTime().ToUnixMilliseconds();
        const std::int64_t left = target - now;
        if (left >= 1000) {
            if (auto* text = countdownText.get()) text->SetText(Countdown(left));
            // The text changes once a second: sleep until then (at least one tick), not every tick.
            const double toNextSecond = static_cast<double>(left % 1000) / 1000.0;
            // With 5,300 ms left the text says 00:00:05 and the routine sleeps 0.3 s, or one tick
            // if that is longer. At exactly 5,000 ms the remainder is 0, and the tick keeps the
            // loop from spinning without a pause.
            co_await engine::WaitForSecondsRealtime(std::max(t::Seconds(t::kCountdownTick), toNextSecond));
            continue;
        }
        if (auto* text = countdownText.get()) text->SetText("00:00:00");
        // Under a second counts as zero. After a short wait the server is asked again, and its
        // reply makes updateLobby() choose the button's next state; this routine is then finished.
        co_await engine::WaitForSecondsRealtime(t::Seconds(t::kRefetchAfterZero));
        getDailyBonus(false);
        co_return;
    }
}

void DailyBonusController::showDailyBonus() {
    // A second tap while the server answers, or under the claim, opens nothing;
    // a bonus the player left by the back button opens afresh (the server keeps its cards).
    if (phase_ == Phase::Generating || phase_ == Phase::Claiming || phase_ == Phase::Rewarding) return;
    // A deal from a visit the player left may still be running and would move the cards again.
    StopRoutine(screen_);
    phase_ = Phase::Generating;
    if (auto* p = Popups()) p->showLoading();
    for (std::size_t i = 0; i < cards.size(); ++i)
        if (auto* card = cards[i].get()) {
            // Reset and stacked before the screen is shown, so the last round's faces are not
            // seen.
            card->reset();
            card->gameObject().transform().SetAnchoredPosition(startingStackPos);
        }
    ShowOffer(false);
    SetActive(claimButton, false);
    // These two are sent with the claim, so each round has to start them from zero.
    cardsFlipped = 0;
    satsWon = 0;
    if (auto* s = subtitle.get()) s->SetText(kTapPrompt);
    if (auto* n = Navigator()) n->showDailyBonus();

    engine::WeakRef<DailyBonusController> self(this);
    Send(
        "generate",
        [self](const DailyBonusResponse& r) {
            auto* c = self.get();
            if (!c) return;
            if (auto* p = Popups()) p->hideLoading();
            c->_response = r;
            // A working copy: TakeNextAmount() empties it, while the list in _response stays whole
            // for the later test whether there was a prize.
            c->currentRewards = r.rewards;
            // Both are needed to deal. A reply with no rewards, or one that says the bonus is not
            // due, closes the screen again.
            if (!r.rewards.empty() && r.rewardReady) {
                c->phase_ = Phase::Dealing;
                c->screen_ = c->StartRoutine(c->DealCards());
            } else {
                c->CloseScreen();
            }
            c->updateLobby();
        },
        [self](const std::string& error) {
            auto* c = self.get();
            if (!c) return;
            if (auto* p = Popups()) {
                p->hideLoading();
                p->showError(kGenerateContext, error);
            }
        });
}

engine::Routine DailyBonusController::DealCards() {
    for (std::size_t i = 0; i < cards.size(); ++i) {
        if (auto* card = cards[i].get(); card && i < cardPositions.size())
            engine::Tween::AnchoredMove(card->gameObject(), cardPositions[i], t::Seconds(t::kDealMove));
        // The gap falls between cards and not after the last: five cards make four gaps, followed
        // by the settling time.
        if (i + 1 < cards.size()) co_await engine::WaitForSeconds(t::Seconds(t::kDealStagger));
    }
    co_await engine::WaitForSeconds(t::Seconds(t::kDealSettle));
    // Taps are refused up to this point, so a card cannot be turned while it is still travelling.
    if (phase_ == Phase::Dealing) phase_ = Phase::WaitingForTap;
}

int DailyBonusController::TakeNextAmount() {
    if (currentRewards.empty()) return 0;  // a short list reads as nothing won
    const int amount = currentRewards.front();
    currentRewards.erase(currentRewards.begin());
    return amount;
}

// With rewards 5, 0, 2 and a limit of 2, the first tap shows 5 and leads to the offer. After a
// video the second tap shows 0, satsWon stays 5, and the limit is reached. Of the three cards
// left, one then shows 2 and two show 0.
void DailyBonusController::cardPressed(DailyBonusCard& card) {
    if (!canFlip() || card.flipped) return;
    phase_ = Phase::Revealing;
    const int amount = TakeNextAmount();
    card.setInfoAndReveal(amount);
    satsWon += amount;
    ++cardsFlipped;
    // From the first turned card on, the back arrow and the wallet are out of the way; the wallet
    // returns when a claim brings something.
    if (auto* n = Navigator()) {
        n->hideBackArrow();
        n->hideWallet();
    }
    if (cardsFlipped < cardsAllowed()) {
        phase_ = Phase::Offering;
        ShowOffer(true);
    } else {
        RevealRestAndClaim(t::Seconds(t::kRevealAfterLastTurn));
    }
}

// Without a ready video only the refusal is offered, so the player can still move on to the claim.
void DailyBonusController::ShowOffer(bool on) {
    // Another card only when a video can pay for it.
    SetActive(getAnotherCardButton, on && ads && ads->IsRewardedAdReady());
    SetActive(noThanksButton, on);
}

// The phase changes before the routine starts, so a double tap asks for one video.
void DailyBonusController::getAnotherCard() {
    if (phase_ != Phase::Offering) return;
    ShowOffer(false);
    phase_ = Phase::WaitingForAd;
    adSucceeded_ = false;
    adWait_ = StartRoutine(WaitForAd());
}

engine::Routine DailyBonusController::WaitForAd() {
    // Asked again although the button was shown for a ready video, since that can change before
    // the tap. If none is ready, one is requested and polled for up to kAdWaitLimit under the
    // loading popup.
    if (!ads->IsRewardedAdReady()) {
        if (auto* p = Popups()) p->showLoading();
        ads->RequestRewardedAd();
        double waited = 0;
        while (!ads->IsRewardedAdReady() && waited < t::Seconds(t::kAdWaitLimit)) {
            co_await engine::WaitForSecondsRealtime(t::Seconds(t::kAdPoll));
            waited += t::Seconds(t::kAdPoll);
        }
        if (auto* p = Popups()) p->hideLoading();
        if (!ads->IsRewardedAdReady()) {
            // No video came: the player keeps the choice.
            phase_ = Phase::Offering;
            ShowOffer(true);
            co_return;
        }
    }
    engine::WeakRef<DailyBonusController> self(this);
    ads->ShowRewardedAd(
        [self] {
            // The reward opens one more turn by returning to WaitingForTap. The phase test makes a
            // repeated or late callback do nothing.
            if (auto* c = self.get(); c && c->phase_ == Phase::WaitingForAd) {
                c->adSucceeded_ = true;
                c->phase_ = Phase::WaitingForTap;
            }
        },
        [self] {
            // A video that ended without its reward gives the buttons back; after a success nothing.
            if (auto* c = self.get(); c && c->phase_ == Phase::WaitingForAd && !c->adSucceeded_) {
                c->phase_ = Phase::Offering;
                c->ShowOffer(true);
            }
        });
}

void DailyBonusController::noThanksPressed() {
    if (phase_ != Phase::Offering) return;
    ShowOffer(false);
    // No card is turning at this moment, so there is nothing to wait for; after a last turn the
    // wait lets the flip play out.
    RevealRestAndClaim(0);
}

void DailyBonusController::RevealRestAndClaim(double waitSeconds) {
    phase_ = Phase::Revealing;
    screen_ = StartRoutine(RevealCardsAndClaim(waitSeconds));
}

engine::Routine DailyBonusController::RevealCardsAndClaim(double waitSeconds) {
    if (auto* p = Popups()) p->showInputBlocker();
    // Remembers that this controller holds the input blocker, because it is released in different
    // places depending on how the round ends.
    blockerHeld_ = true;
    co_await engine::WaitForSecondsRealtime(waitSeconds);
    if (auto* s = subtitle.get()) s->SetText(kComeBack);
    // Looks at the whole list, including amounts already shown. If it holds a prize, the remaining
    // cards show the rest of the list. Otherwise each one is a coin toss between empty and a decoy
    // of 1 to 4, which is display only and never enters satsWon.
    const bool anyPrize =
        _response && std::any_of(_response->rewards.begin(), _response->rewards.end(), [](int r) { return r > 0; });
    std::uniform_int_distribution<int> decoy(1, 4), coin(0, 1);
    for (const auto& ref : cards) {
        DailyBonusCard* card = ref.get();
        if (!card || card->flipped) continue;
        card->revealUnclaimed(anyPrize ? TakeNextAmount() : (coin(Rng()) ? decoy(Rng()) : 0));
    }
    co_await engine::WaitForSecondsRealtime(t::Seconds(t::kClaimAfterReveal));
    // A win waits for the player's press, so input has to be released. With nothing won the claim
    // goes out by itself, and the blocker stays until the reply.
    if (satsWon != 0) {
        if (auto* p = Popups()) p->hideInputBlocker();
        blockerHeld_ = false;
        phase_ = Phase::ClaimOffered;
        SetActive(claimButton, true);
    } else {
        claimDailyBonus();
    }
}

void DailyBonusController::claimDailyBonus() {
    // Two ways lead here: the button, from ClaimOffered, and the automatic claim, from Revealing.
    // A second press finds Claiming and stops.
    if (phase_ != Phase::ClaimOffered && phase_ != Phase::Revealing) return;
    phase_ = Phase::Claiming;
    if (auto* p = Popups()) p->showLoading();
    SetActive(claimButton, false);
    engine::WeakRef<DailyBonusController> self(this);
    Send(
        "claim",
        [self](const DailyBonusResponse& r) {
            auto* c = self.get();
            if (!c) return;
            if (auto* p = Popups()) p->hideLoading();
            c->_response = r;
            c->updateLobby();
            // The server's amount decides, not the local satsWon. With zero there is nothing to
            // animate, so the blocker is released and the screen closes.
            if (r.rewardAmount == 0) {
                if (c->blockerHeld_) {
                    if (auto* p = Popups()) p->hideInputBlocker();
                    c->blockerHeld_ = false;
                }
                c->CloseScreen();
                return;
            }
            if (auto* n = Navigator()) n->showWallet();
            Ostrel::OstrelEvents::RecordEventFromCurrentLocation("Sat_Collected", static_cast<float>(r.rewardAmount),
                                                                 {}, static_cast<float>(r.currentWalletAmount));
            c->phase_ = Phase::Rewarding;
            c->StartRoutine(c->RewardSequence(r.rewardAmount));
        },
        [self](const std::string& error) {
            if (auto* p = Popups()) {
                p->hideLoading();
                p->showError(kClaimContext, error);
            }
            (void)self;
        });
}

engine::Routine DailyBonusController::RewardSequence(int amount) {
    // The sequence holds input to its end, so back cannot leave under it.
    if (!blockerHeld_) {
        if (auto* p = Popups()) p->showInputBlocker();
        blockerHeld_ = true;
    }
    // The wallet may be empty. The sequence then skips coins and counting but still runs to its
    // end, which releases input and closes the screen.
    game::WalletHooks* w = wallet.get();
    if (w)
        for (const auto& ref : cards)
            if (auto* card = ref.get(); card && card->flipped) card->showSatsJuice(*w);
    co_await engine::WaitForSecondsRealtime(t::Seconds(t::kCoinsToCount));
    if (w) w->addToWalletValue(amount);
    co_await engine::WaitForSecondsRealtime(t::Seconds(t::kAfterCount));
    if (w && w->nftBonusVerified()) {
        // A negative multiplier is raised to 0, so the NFT bonus cannot lower the shown balance.
        const float multiplier = std::max(0.0f, w->nftMultiplier());
        co_await engine::WaitForSecondsRealtime(t::Seconds(t::kBeforeNftCoins));
        for (const auto& ref : cards)
            if (auto* card = ref.get(); card && card->flipped) card->showNFTJuice(*w, multiplier);
        co_await engine::WaitForSecondsRealtime(t::Seconds(t::kCoinsToCount));
        // Comes on top of the amount already added: for 30 and a multiplier of 0.5 the balance
        // first grows by 30, then by 15, 45 in all.
        w->addToWalletValue(static_cast<int>(multiplier * static_cast<float>(amount)));
        co_await engine::WaitForSecondsRealtime(t::Seconds(t::kAfterCount));
    }
    if (w) w->getWallet();
    if (auto* p = Popups()) p->hideInputBlocker();
    blockerHeld_ = false;
    CloseScreen();
}

void DailyBonusController::CloseScreen() {
    phase_ = Phase::Closed;
    auto* n = Navigator();
    // Only this screen: whatever the player reached meanwhile stays.
    if (n && n->currentScreen == shell::screen::DailyBonus) n->hideDailyBonus();
}

}  // namespace competition
