/*
 * Builds the views for referral rewards and jackpot toasts and connects them to their controllers,
 * and composes the invite message. The two Install functions create a controller on its own root
 * object and give it a layer to draw on and a factory function. The views are built when a
 * controller calls its factory, not at install time. A reward popup comes out of
 * BuildReferralPopup with an empty text, which the controller fills through Setup.
 */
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
#include "wallet/NotificationController.hpp"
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
    // The root object comes back through the last argument, while the returned panel holds the
    // visible content.
    GameObject& panel = shell::BuildAnimatedPopup(parent, kReferralPopupName, kPanelH, root);
    // The component sits on the root and not on the panel, because the popup later destroys its
    // own game object and the root has to go with it.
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
    // Centred at 460 wide. The text box above ends at 280 + 220 = 500, and the button runs from
    // 760 - 220 = 540 to 690, which leaves 70 below it.
    auto& collect =
        TextButton(panel, "Collect", "COLLECT", art::ButtonStyle::Primary, (w - 460) / 2, kPanelH - 220, 460, 150, {});
    popup._popup = root;
    popup._icon = &icon;
    popup._text = &label;
    // The icon is the point the reward flies from: Collect passes it on, and the controller reads
    // its bounds.
    popup._juiceRectTransform = &icon;
    popup._button = &collect;
    if (auto* manager = shell::PopupsManager::instance) {
        // Weak, because the popup destroys itself after collecting while the manager may still
        // hold this callback. The callback runs the same Collect as the button, so both ways claim
        // the reward alike.
        engine::WeakRef<ReferralPopup_Crypto> ref(&popup);
        manager->RegisterPopup(kReferralPopupName, root, [ref] {
            if (auto* p = ref.get()) p->Collect();
        });
    }
    return popup;
}

std::optional<std::string> ShareInvite(platform::ShareSheet& sheet, const std::string& baseUrl) {
    const auto& code = WalletReferralsController::ReferralCode;
    // The code is first set by the controller's reply after loading, so sharing before then, or
    // with an empty code, returns this text and does not open the sheet.
    if (!code || code->empty()) return std::string("no referral code yet");
    platform::ShareRequest request;
    request.subject = "Vozeruzaz: Brightpip";
    request.text =
        "Play solitaire with me in Vozeruzaz: Brightpip and we both earn sats: " + baseUrl + "/invite/" + *code;
    return sheet.Share(request);
}

void InstallJackpotToasts(engine::Scene& scene, GameObject& parent) {
    namespace N = Ostrel::Wallet::Notifications;
    auto& controller = scene.CreateRoot("NotificationController")->AddComponent<N::NotificationController>();
    GameObject& layer = Fill(parent, "JackpotToasts");
    controller._notificationParent = &layer;
    // Builds one toast under the given holder per call and returns its display with empty labels,
    // ready to be filled.
    controller._notificationPrefab = [](GameObject& holder) -> N::NotificationDisplay& {
        constexpr float kW = 900, kH = 200, kTop = 190;
        // (1080 - 900) / 2 leaves a margin of 90 on both sides.
        GameObject& toast = Box(holder, "Toast", (1080 - kW) / 2, kTop, kW, kH);
        Paint(toast, art::Key("panel", static_cast<int>(kH)), [](cairo_t* cr, int w, int h) {
            art::Panel(cr, w, h);
        }).SetRaycastTarget(false);
        auto& display = toast.AddComponent<N::NotificationDisplay>();
        LabelStyle title;
        title.size = 40;
        title.bold = true;
        title.color = art::kOrange;
        // Title and body run from 30 to 630. The amount starts at 900 - 270 = 630 and ends at 870,
        // so the columns meet without overlapping. A change to one width has to be matched in the
        // other.
        display._title = &Label(toast, "Title", "", 30, 16, kW - 300, 60, title);
        LabelStyle body;
        body.size = 36;
        body.color = art::kInk;
        display._body = &Label(toast, "Body", "", 30, 86, kW - 300, 90, body);
        LabelStyle amount;
        amount.size = 56;
        amount.bold = true;
        amount.color = art::kGold;
        display._amount = &Label(toast, "Amount", "", kW - 270, 0, 240, kH, amount);
        // A toast never takes a tap meant for what lies under it.
        for (auto* t : {display._title.get(), display._body.get(), display._amount.get()}) t->SetRaycastTarget(false);
        return display;
    };
}

WalletReferralsController& InstallReferrals(engine::Scene& scene, GameObject& popupsRoot,
                                            std::function<std::string()> deviceId) {
    auto& controller = scene.CreateRoot("WalletReferralsController")->AddComponent<WalletReferralsController>();
    // The parent, device id and factory have to be in place before loading completes, since the
    // reward check then uses them. Without a parent or a factory ShowPopup returns without showing
    // anything.
    controller.popupParent = &popupsRoot;
    controller.deviceId = std::move(deviceId);
    // A factory rather than a finished popup, because a popup can be collected once and is then
    // destroyed, so each reward needs a fresh one.
    controller._claimReferralPopup = [](GameObject& parent) -> ReferralPopup_Crypto& {
        return BuildReferralPopup(parent);
    };
    return controller;
}

}  // namespace wallet
