#pragma once
// Invite a friend, on the client: after loading, asks "Framework-Wallet" for
// the player's own code and the rewards of friends who used it; redeems a
// code that arrives through a link or the install referrer; shows a reward
// popup whose collect hands the reply to the wallet like any wallet reply.
// The server credits; the client only announces.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/Hook.hpp"
#include "engine/core/Component.hpp"
#include "engine/core/Object.hpp"
#include "engine/core/Signal.hpp"
#include "engine/routine/Routine.hpp"
#include "packages/wallet/WalletRecords.hpp"

#include "engine/Fwd.hpp"

namespace wallet {

class ReferralPopup_Crypto : public engine::Component {
public:
    using Reply = Ostrel::Wallet::ReferralBaseResponse;

    engine::WeakRef<engine::GameObject> _popup, _icon, _juiceRectTransform;
    engine::WeakRef<engine::ui::Text> _text;
    engine::WeakRef<engine::ui::Button> _button;
    static constexpr const char* kLinkUsedFormat = "That referral link worked!\nHere are your {0} free {1}!";
    static constexpr const char* kSingleFormat = "Someone has used your referral link!\nHere are your {0} free {1}!";
    static constexpr const char* kMultiFormat = "{0} people have used your referral link!\nHere are your {1} free {2}!";

    double _destroyDelay = 0.5;
    std::string _referralLinkUsedFormat = kLinkUsedFormat;
    std::string _singleReferralFormat = kSingleFormat;
    std::string _multiReferralFormat = kMultiFormat;
    std::function<void(engine::GameObject* point, const Reply& reply)> _onClose;

    // Fills `format`'s {0}, {1}, ... with the arguments as they are (no other
    // brace is read), shows the text and activates the popup.
    void Setup(const std::string& format, const std::vector<std::string>& arguments, const Reply& reply);
    void Collect();
    bool collected() const { return collected_; }

    static std::string Fill(const std::string& format, const std::vector<std::string>& arguments);

private:
    engine::Routine DestroyLater();
    Reply reply_;
    bool collected_ = false;
};

class WalletReferralsController : public engine::Component {
public:
    static constexpr const char* _lambda = "Framework-Wallet";
    static constexpr const char* kInviterContext = "Referral";
    static constexpr const char* kRedeemerContext = "Referred";

    static inline std::optional<std::string> ReferralCode;
    static inline Ostrel::Hook<> ReferralRewardAdded{"ReferralRewardAdded"};

    // Builds one popup under the given parent (the popups' layer).
    std::function<ReferralPopup_Crypto&(engine::GameObject& parent)> _claimReferralPopup;
    engine::WeakRef<engine::GameObject> popupParent;
    // The device's unique id, for the account record made when none exists.
    std::function<std::string()> deviceId;

    engine::WeakRef<ReferralPopup_Crypto> _popup;

    // Coins fly for this long before the header counts up (real time).
    static constexpr std::chrono::milliseconds kCoinsToHeader{700};

    void CheckForRewards();
    void OnOpenWithReferral(const std::string& code);

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void EnsureAccount();
    engine::Routine CountUp(int reward);
    enum class Kind { LinkUsed, Single, Multi };
    void ShowPopup(Kind kind, const std::vector<std::string>& arguments,
                   const Ostrel::Wallet::ReferralBaseResponse& reply, const char* context);
    std::vector<engine::Connection> hooks_;
    // A code that came before loading completed waits for it.
    std::optional<std::string> pendingCode_;
};

}  // namespace wallet
