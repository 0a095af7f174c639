#include "wallet/WalletReferrals.hpp"

#include "engine/core/GameObject.hpp"
#include "engine/core/Scene.hpp"
#include "engine/ui/Button.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/Text.hpp"
#include "platform/ShareSheet.hpp"
#include "shell/Art.hpp"
#include "shell/PopupsManager.hpp"
#include "shell/ShellTimings.hpp"
#include "shell/Ui.hpp"
#include "wallet/WalletReferralsController.hpp"

namespace wallet {

using engine::GameObject;
using namespace shell::ui;
namespace art = shell::art;

namespace {
// The popup's panel, from its top-left corner.
constexpr float kPanelH = 760;
constexpr float kIcon = 200;
}  // namespace

ReferralPopup_Crypto& BuildReferralPopup(GameObject& parent) {
    GameObject* root = nullptr;
    GameObject& panel = shell::BuildAnimatedPopup(parent, kReferralPopupName, kPanelH, root);
    auto& popup = root->AddComponent<ReferralPopup_Crypto>();
    // It shows at once (no slide): the backdrop starts at its dimmed strength.
    if (auto* bg = root->Find("BG"))
        if (auto* image = bg->GetComponent<engine::ui::Image>()) image->SetAlpha(shell::timing::kPopupBackdropAlpha);
    const float w = shell::kPopupPanelW;
    GameObject& icon = Box(panel, "Icon", (w - kIcon) / 2, 50, kIcon, kIcon);
    Paint(icon, art::Key("goldIcon", static_cast<int>(art::Icon::Star)),
          [](cairo_t* cr, int pw, int ph) { art::PaintIcon(cr, pw, ph, art::Icon::Star, art::kGold); });
    LabelStyle text;
    text.size = 46;
    text.color = art::kInk;
    text.wrap = true;
    auto& label = Label(panel, "Text", "", 60, 280, w - 120, 220, text);
    label.SetRichText(false);
    auto& collect =
        TextButton(panel, "Collect", "COLLECT", art::ButtonStyle::Primary, (w - 460) / 2, kPanelH - 220, 460, 150, {});
    popup._popup = root;
    popup._icon = &icon;
    popup._text = &label;
    popup._juiceRectTransform = &icon;
    popup._button = &collect;
    if (auto* manager = shell::PopupsManager::instance) {
        engine::WeakRef<ReferralPopup_Crypto> ref(&popup);
        manager->RegisterPopup(kReferralPopupName, root, [ref] {
            if (auto* p = ref.get()) p->Collect();
        });
    }
    return popup;
}

std::optional<std::string> ShareInvite(platform::ShareSheet& sheet, const std::string& baseUrl) {
    const auto& code = WalletReferralsController::ReferralCode;
    if (!code || code->empty()) return std::string("no referral code yet");
    platform::ShareRequest request;
    request.subject = "Vozeruzaz: Brightpip";
    request.text =
        "Play solitaire with me in Vozeruzaz: Brightpip and we both earn sats: " + baseUrl + "/invite/" + *code;
    return sheet.Share(request);
}

WalletReferralsController& InstallReferrals(engine::Scene& scene, GameObject& popupsRoot,
                                            std::function<std::string()> deviceId) {
    auto& controller = scene.CreateRoot("WalletReferralsController")->AddComponent<WalletReferralsController>();
    controller.popupParent = &popupsRoot;
    controller.deviceId = std::move(deviceId);
    controller._claimReferralPopup = [](GameObject& parent) -> ReferralPopup_Crypto& {
        return BuildReferralPopup(parent);
    };
    return controller;
}

}  // namespace wallet
