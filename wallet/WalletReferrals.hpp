#pragma once
// Puts the referral controller into the main scene with its reward popup
// (drawn on the popups' layer, reported to the driver as "ReferralReward").

#include <functional>
#include <optional>
#include <string>

#include "engine/Fwd.hpp"

#include "platform/Fwd.hpp"

namespace wallet {

class WalletReferralsController;
class ReferralPopup_Crypto;

inline constexpr const char* kReferralPopupName = "ReferralReward";

WalletReferralsController& InstallReferrals(engine::Scene& scene, engine::GameObject& popupsRoot,
                                            std::function<std::string()> deviceId);

// Shares the invite page of the player's code (`baseUrl` + "/invite/" + code)
// through the share sheet; the error text when there is no code yet or the sheet failed.
std::optional<std::string> ShareInvite(platform::ShareSheet& sheet, const std::string& baseUrl);

// The jackpot announcements: a controller and its toast, drawn under `parent`
// (the phone's layout) just below the header.
void InstallJackpotToasts(engine::Scene& scene, engine::GameObject& parent);

// One reward popup under `parent` (hidden until set up).
ReferralPopup_Crypto& BuildReferralPopup(engine::GameObject& parent);

}  // namespace wallet
