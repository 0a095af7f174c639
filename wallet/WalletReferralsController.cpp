/*
 * Fetches the player's referral code and unclaimed rewards when loading completes, redeems a code
 * the game was opened with, and shows what was earned in a popup. A code detected before loading
 * waits in pendingCode_ until the reward check has its reply. Both server replies lead to
 * ShowPopup, which builds a popup and hangs the announcement on its collect step. The reply
 * therefore reaches the wallet's events, and the header its count, only after the player collects.
 */
#include "wallet/WalletReferralsController.hpp"

#include "base/json/Records.hpp"
#include "common/OstrelCommon.hpp"
#include "common/OstrelEvents.hpp"
#include "common/storage/Debug.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/routine/Routine.hpp"
#include "engine/ui/Button.hpp"
#include "engine/ui/Text.hpp"
#include "packages/wallet/WalletEvent.hpp"
#include "wallet/JuiceSpawner.hpp"
#include "wallet/OstrelWalletController.hpp"

namespace wallet {

namespace W = Ostrel::Wallet;

namespace {
constexpr const char* kTag = "Referrals";
}

// ---- the popup ----------------------------------------------------------------

std::string ReferralPopup_Crypto::Fill(const std::string& format, const std::vector<std::string>& arguments) {
    // Copies the format once from left to right, so inserted arguments are not searched for
    // placeholders themselves.
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // "{n}" with a single digit n is an argument; every other brace stays as written.
        if (format[i] == '{' && i + 2 < format.size() && format[i + 2] == '}' && format[i + 1] >= '0' &&
            format[i + 1] <= '9') {
            const std::size_t n = static_cast<std::size_t>(format[i + 1] - '0');
            // A number without an argument stays visible as written: "{0} and {1}" with the single
            // argument "50" gives "50 and {1}".
            if (n < arguments.size()) {
                out += arguments[n];
                // Together with the loop's own step this passes the three characters of the
                // placeholder.
                i += 2;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

void ReferralPopup_Crypto::Setup(const std::string& format, const std::vector<std::string>& arguments,
                                 const Reply& reply) {
    // Kept until Collect, which hands it to _onClose.
    reply_ = reply;
    if (auto* t = _text.get()) {
        t->SetRichText(false);  // the reward word is the server's, shown as text
        t->SetText(Fill(format, arguments));
    }
    // Shown after the text is in place, so the popup does not appear with an empty or half-filled
    // message.
    if (auto* p = _popup.get()) p->SetActive(true);
    gameObject().SetActive(true);
}

void ReferralPopup_Crypto::Collect() {
    // The first collect is the only one: a second tap would announce the reward twice.
    if (collected_) return;
    collected_ = true;
    // The disabled button shows that the tap was taken. The flag above is still needed, because
    // the popups manager can call Collect without going through the button.
    if (auto* b = _button.get()) b->SetInteractable(false);
    // Runs while the popup still exists, since the callback reads the position of the icon.
    if (_onClose) _onClose(_juiceRectTransform.get(), reply_);
    StartRoutine(DestroyLater());
}

engine::Routine ReferralPopup_Crypto::DestroyLater() {
    co_await engine::WaitForSeconds(_destroyDelay);
    // Destroys the object this component sits on, so nothing of the popup may be used after this.
    engine::Destroy(&gameObject());
}

// ---- the controller -------------------------------------------------------------

void WalletReferralsController::Awake() {
    // The handlers hold the controller weakly and do nothing once it is gone.
    engine::WeakRef<WalletReferralsController> self(this);
    hooks_.push_back(Ostrel::OstrelCommon::OnGameLoadingComplete().Subscribe([self](bool loaded) {
        if (auto* c = self.get(); c && loaded) c->CheckForRewards();
    }));
    hooks_.push_back(Ostrel::OstrelCommon::OnReferralDetected().Subscribe([self](const std::string& code) {
        auto* c = self.get();
        if (!c) return;
        // Before loading the identity and the back end are not ready: the code waits.
        if (!Ostrel::OstrelCommon::LoadingComplete()) {
            // Holds one code: a second one detected before loading replaces the first.
            c->pendingCode_ = code;
            return;
        }
        c->OnOpenWithReferral(code);
    }));
}

engine::Routine WalletReferralsController::CountUp(int reward) {
    // The header waits for the flying coins, so its count starts kCoinsToHeader after the collect.
    co_await engine::WaitForSecondsRealtime(kCoinsToHeader);
    W::OstrelWalletController::addToWalletValue(static_cast<float>(reward));
}

void WalletReferralsController::OnDestroy() {
    for (auto& h : hooks_) h.Disconnect();
}

void WalletReferralsController::EnsureAccount() {
    // Keeps an account that is already set. Both server calls come through here first, so account
    // info is set before a request goes out. Without a deviceId function it is set from an empty
    // string.
    if (Ostrel::OstrelEvents::GetAccountInfo()) return;
    Ostrel::OstrelEvents::SetAccountInfo(deviceId ? deviceId() : std::string());
}

void WalletReferralsController::CheckForRewards() {
    EnsureAccount();
    Ostrel::Debug::Log("Checking for unclaimed referral rewards", Ostrel::LogLevel::Info, kTag);
    // The reply can arrive after the controller has been destroyed, so the callback looks it up
    // again.
    engine::WeakRef<WalletReferralsController> self(this);
    Ostrel::OstrelCommon::CallServer<W::GetReferralCodeResponse>(
        Ostrel::ServerRequestType::AWS, _lambda, W::GetReferralCodePayload{},
        Ostrel::TypedCallback<W::GetReferralCodeResponse>(
            [self](const Ostrel::Text& error, const std::optional<W::GetReferralCodeResponse>& reply) {
                auto* c = self.get();
                if (!c) return;
                // An error text or an absent reply counts as failure. It is only logged, and the
                // flow goes on to the waiting code below, so a failed check does not hold up a
                // redemption.
                if (!Ostrel::IsNullOrEmpty(error) || !reply) {
                    Ostrel::Debug::Log(error.value_or("no referral reply"), Ostrel::LogLevel::Error, kTag);
                } else {
                    // Stored even when there is no reward, because ShareInvite reads it for the
                    // invite link.
                    ReferralCode = reply->code;
                    Ostrel::Debug::Log(engine::json::Write(*reply), Ostrel::LogLevel::Info, kTag);
                    if (reply->referralReward > 0) {
                        // The argument order differs by kind and has to agree with the popup's
                        // formats. With 3 new referrals and a reward of 300, {0} is 3 and {1} is
                        // 300; with one referral {0} is 300 and {1} is the context.
                        const bool many = reply->newReferralCount > 1;
                        c->ShowPopup(
                            many ? Kind::Multi : Kind::Single,
                            many ? std::vector<std::string>{std::to_string(reply->newReferralCount),
                                                            std::to_string(reply->referralReward), reply->context}
                                 : std::vector<std::string>{std::to_string(reply->referralReward), reply->context},
                            *reply, kInviterContext);
                    }
                }
                // A code that came before loading is redeemed now, with the account in place.
                if (auto code = std::exchange(c->pendingCode_, std::nullopt)) c->OnOpenWithReferral(*code);
            }));
}

void WalletReferralsController::OnOpenWithReferral(const std::string& code) {
    EnsureAccount();
    W::UseReferralCodePayload payload;
    payload.code = code;
    engine::WeakRef<WalletReferralsController> self(this);
    Ostrel::OstrelCommon::CallServer<W::UseReferralCodeResponse>(
        Ostrel::ServerRequestType::AWS, _lambda, payload,
        Ostrel::TypedCallback<W::UseReferralCodeResponse>(
            [self](const Ostrel::Text& error, const std::optional<W::UseReferralCodeResponse>& reply) {
                auto* c = self.get();
                if (!c) return;
                if (!Ostrel::IsNullOrEmpty(error) || !reply) {
                    Ostrel::Debug::Log(error.value_or("no referral reply"), Ostrel::LogLevel::Error, kTag);
                    return;
                }
                // A redemption that earns nothing ends quietly, without a popup or an
                // announcement.
                if (reply->referralReward <= 0) return;
                Ostrel::Debug::Log("total" + reply->context + "awarded: " + std::to_string(reply->referralReward),
                                   Ostrel::LogLevel::Message, kTag);
                c->ShowPopup(Kind::LinkUsed, {std::to_string(reply->referralReward), reply->context}, *reply,
                             kRedeemerContext);
            }));
}

void WalletReferralsController::ShowPopup(Kind kind, const std::vector<std::string>& arguments,
                                          const W::ReferralBaseResponse& reply, const char* context) {
    engine::GameObject* parent = popupParent.get();
    // Without a popup there is no collect step, so the reward is not announced either.
    if (!parent || !_claimReferralPopup) return;
    ReferralPopup_Crypto& popup = _claimReferralPopup(*parent);
    // Copied into a string that the callback owns, because it runs later, when the player
    // collects.
    const std::string ctx = context;
    engine::WeakRef<WalletReferralsController> self(this);
    popup._onClose = [ctx, self](engine::GameObject* point, const W::ReferralBaseResponse& r) {
        W::Event::Focus focus;
        // Without a point the focus stays empty. The position event still goes out, but no coins
        // are spawned.
        if (point) focus = point->transform().worldBounds();
        // Raised before the reply, so listeners know where the reward starts when the reply
        // reaches them.
        W::Event::SetWalletJuiceStartPosition.Raise(focus);
        W::Event::OnServerResponse.Raise(r, ctx);
        ReferralRewardAdded.Raise();
        // The reward flies from the popup into the header, which then counts up by it.
        if (auto* spawner = W::JuiceSpawner::instance; spawner && focus)
            spawner->spawnSats(r.referralReward, focus->center());
        // Started on the controller and not on the popup, which destroys itself after its delay
        // and could take the waiting count with it.
        if (auto* c = self.get()) c->StartRoutine(c->CountUp(r.referralReward));
    };
    if (auto* b = popup._button.get()) {
        // Leaves Collect as the button's one listener, whatever the factory attached before.
        b->onClick.RemoveAllListeners();
        engine::WeakRef<ReferralPopup_Crypto> ref(&popup);
        b->onClick.AddListener([ref] {
            if (auto* p = ref.get()) p->Collect();
        });
    }
    const std::string& format = kind == Kind::LinkUsed ? popup._referralLinkUsedFormat
                                : kind == Kind::Single ? popup._singleReferralFormat
                                                       : popup._multiReferralFormat;
    // Setup comes last because it makes the popup visible, and by then the close callback and the
    // button are wired.
    popup.Setup(format, arguments, reply);
    _popup = &popup;
}

}  // namespace wallet
