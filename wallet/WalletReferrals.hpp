#pragma once
// Puts the referral controller into the main scene with its reward popup
// (drawn on the popups' layer, reported to the driver as "ReferralReward").

#include <functional>
#include <string>

namespace engine {
class GameObject;
class Scene;
}  // namespace engine

namespace wallet {

class WalletReferralsController;
class ReferralPopup_Crypto;

inline constexpr const char* kReferralPopupName = "ReferralReward";

WalletReferralsController& InstallReferrals(engine::Scene& scene, engine::GameObject& popupsRoot,
                                            std::function<std::string()> deviceId);

// One reward popup under `parent` (hidden until set up).
ReferralPopup_Crypto& BuildReferralPopup(engine::GameObject& parent);

}  // namespace wallet
