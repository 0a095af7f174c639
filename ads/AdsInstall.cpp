/*
 * Builds the objects for the ads and for the offerwall and wires their components together with
 * pointers. Each host is created inactive, filled, and only then activated, so its components find
 * their settings and neighbours in place when they wake. Both popups come from BuildQuestion: the
 * consent one through a factory handed to the consent controller, the offerwall one straight away
 * if there is an overlay. Button and popup callbacks hold weak references, since they may run
 * after their target is gone.
 */
#include "ads/AdsInstall.hpp"

#include "ads/AdController.hpp"
#include "ads/AdRevenueBridge.hpp"
#include "ads/AdsLayout.hpp"
#include "ads/Applovin.hpp"
#include "ads/GDPRController.hpp"
#include "ads/HouseAdsSdk.hpp"
#include "ads/HouseOfferwallSdk.hpp"
#include "ads/NeftaController.hpp"
#include "ads/OfferWall.hpp"
#include "ads/OfferwallController.hpp"
#include "ads/TimedAdManager.hpp"
#include "common/OnlineButton.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/core/Scene.hpp"
#include "engine/ui/Button.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/Text.hpp"
#include "shell/Art.hpp"
#include "shell/Layout.hpp"
#include "shell/PopupsManager.hpp"
#include "shell/SettingsScreen.hpp"
#include "shell/Ui.hpp"

namespace ads {

using engine::GameObject;
using namespace shell::ui;
namespace art = shell::art;
namespace L = ads::layout;

namespace {

constexpr float kPanelW = 940;  // the shell's popup panel

// A question on a popup panel: a title, its text, and two answers (the
// left one declines), laid out as AdsLayout.hpp says.
struct Answer {
  const char* name;
  const char* caption;
};
// Borrowed pointers into the built popup; the scene objects own what they point to.
struct Question {
  GameObject* root = nullptr;
  engine::ui::Button* no = nullptr;
  engine::ui::Button* yes = nullptr;
};
// Builds the looks only: both buttons get an empty handler, and the caller attaches what an answer
// does.
Question BuildQuestion(GameObject& parent, const char* name, const char* title, const char* text, Answer no,
                       Answer yes) {
  Question q;
  // Returns the panel to fill and sets q.root to the popup's outer object, the one callers
  // register and add components to.
  GameObject& panel = shell::BuildAnimatedPopup(parent, name, L::kQuestionPanelH, q.root);
  LabelStyle titleStyle;
  titleStyle.size = 64;
  titleStyle.bold = true;
  titleStyle.color = art::kInk;
  // The width leaves 40 free on each side: 940 - 80 = 860.
  Label(panel, "Title", title, 40, L::kQuestionTitleTop, kPanelW - 80, 120, titleStyle);
  LabelStyle textStyle;
  textStyle.size = 40;
  textStyle.wrap = true;
  textStyle.color = art::kMuted;
  Label(panel, "Text", text, 70, L::kQuestionTextTop, kPanelW - 140, L::kQuestionTextH, textStyle);
  // The left button spans 70 to 440 and the right one starts at 940 - 70 - 370 = 500 and ends at
  // 870, which leaves 60 between them and 70 at each edge. A wider kQuestionButtonW eats into the
  // gap twice.
  q.no = &TextButton(panel, no.name, no.caption, art::ButtonStyle::Secondary, 70, L::kQuestionButtonsTop,
                     L::kQuestionButtonW, L::kQuestionButtonH, {});
  q.yes = &TextButton(panel, yes.name, yes.caption, art::ButtonStyle::Primary, kPanelW - 70 - L::kQuestionButtonW,
                      L::kQuestionButtonsTop, L::kQuestionButtonW, L::kQuestionButtonH, {});
  return q;
}

// The popup manager comes as a weak reference because this runs later, from the factory InstallAds
// sets up. If the manager is gone, the popup is still built but not listed.
GameObject* BuildConsentPopup(GameObject& parent, engine::WeakRef<shell::PopupsManager> popups) {
  Question q = BuildQuestion(parent, kConsentPopup, "Personalised ads?",
                             "Brightpip shows ads to pay for your sats. May we choose them by what you play? Either "
                             "way the ads are the same number; you can change this in Settings.",
                             {"Decline", "NO THANKS"}, {"Accept", "ACCEPT"});
  auto& answer = q.root->AddComponent<Ostrel::AdConsentPopup>();
  // Dimmed, not blacked out: the game waits behind the question.
  if (GameObject* bg = q.root->Find("BG"))
    if (auto* dim = bg->GetComponent<engine::ui::Image>()) dim->SetAlpha(0.6f);
  engine::WeakRef<Ostrel::AdConsentPopup> ref(&answer);
  q.no->onClick.AddListener([ref] {
    if (auto* a = ref.get()) a->Decline();
  });
  q.yes->onClick.AddListener([ref] {
    if (auto* a = ref.get()) a->Accept();
  });
  // Listed while it shows; back does not answer for the player.
  if (auto* p = popups.get()) p->RegisterPopup(kConsentPopup, q.root, {});
  return q.root;
}

// The settings switch: personalised ads on or off, told to a running SDK at once.
class ConsentToggle : public engine::Component {
 public:
  // These have to be set before the row becomes active: Awake hooks the button once, and skips it
  // if the reference is empty.
  engine::WeakRef<engine::ui::Button> _button;
  engine::WeakRef<engine::ui::Text> _text;
  engine::WeakRef<engine::ui::Image> _switch;
  engine::WeakRef<Ostrel::GDPRController> consent;

 protected:
  void Awake() override {
    engine::WeakRef<ConsentToggle> self(this);
    if (auto* b = _button.get())
      b->onClick.AddListener([self] {
        auto* me = self.get();
        if (!me) return;
        if (auto* c = me->consent.get()) c->ToggleConsent();
        // Reads the consent back after the toggle instead of flipping the picture, so the switch
        // shows what is really stored.
        me->Show();
      });
  }
  // The answer may have changed while the row was hidden, for instance through the consent popup,
  // so it is painted again on each enable.
  void OnEnable() override { Show(); }

 private:
  void Show() {
    const bool on = Ostrel::GDPRController::HasConsentedGDPR();
    if (auto* t = _text.get()) t->SetColor(on ? art::kWhite : art::kMuted);
    if (auto* s = _switch.get()) shell::PaintSettingsToggle(*s, on);
  }
};

}  // namespace

Ads InstallAds(engine::Scene& scene, const AdsSetup& setup) {
  Ads ads;
  // Inactive until everything below is set; AdController looks for its Advert as it wakes.
  GameObject* host = scene.CreateRoot("AdController", false);
  auto& sdk = host->AddComponent<HouseAdsSdk>();
  sdk.overlayParent = setup.overlay;
  if (setup.phone) {
    // The banner's slot: over the screens and the header, under the popups.
    GameObject& slot = Fill(*setup.phone, "AdBanner");
    // Sibling indexes compare only under one parent, hence the check. Taking the overlay's own
    // index puts the slot just before it; with an overlay elsewhere the slot stays where Fill put
    // it.
    if (setup.overlay && setup.overlay->parent() == setup.phone) slot.SetSiblingIndex(setup.overlay->siblingIndex());
    sdk.bannerParent = &slot;
  }
  sdk.popups = setup.popups;
  sdk.urlOpener = setup.urlOpener;
  auto& adapter = host->AddComponent<Ostrel::Applovin>();
  adapter.sdk = &sdk;
  adapter.ApplovinKey = setup.units.sdkKey;
  // Both platforms share one unit id for each ad kind.
  adapter.ApplovinInterstitialAdUnitId_Android = adapter.ApplovinInterstitialAdUnitId_IOS = setup.units.interstitial;
  adapter.ApplovinRewardedAdUnitId_Android = adapter.ApplovinRewardedAdUnitId_IOS = setup.units.rewarded;
  adapter.ApplovinBannerAdUnitId_Android = adapter.ApplovinBannerAdUnitId_IOS = setup.units.banner;
  adapter._bannerBackgroundColor = art::kNight;
  auto& consent = host->AddComponent<Ostrel::GDPRController>();
  consent.popupParent = setup.overlay;
  engine::WeakRef<shell::PopupsManager> popups(setup.popups);
  // Only the recipe is stored here; the parent is supplied by whoever calls it.
  consent._gdprPopup = [popups](GameObject& parent) { return BuildConsentPopup(parent, popups); };
  auto& bridge = host->AddComponent<AdRevenueBridge>();
  bridge.sdk = &sdk;
  auto& controller = host->AddComponent<Ostrel::AdController>();
  controller._startOnLoadingComplete = true;  // the start-up sequence starts it, once the player is known
  host->SetActive(true);

  // Pacing has a root of its own, so it does not share the lifetime of the controller's object,
  // which outlives scene loads.
  GameObject* pacing = scene.CreateRoot("TimedAdManager", false);
  auto& timed = pacing->AddComponent<TimedAdManager>();
  timed._useBanners = setup.useBanners;
  pacing->SetActive(true);

  if (setup.settingsScreen) {
    shell::SettingsToggle row = shell::AddSettingsToggle(*setup.settingsScreen, "PersonalisedAds", "Personalised ads");
    // The row arrives already built, so it is switched off while the component is added. Otherwise
    // ConsentToggle could wake with no button and never attach its listener.
    row.row->SetActive(false);
    auto& toggle = row.row->AddComponent<ConsentToggle>();
    toggle._button = row.button;
    toggle._text = row.label;
    toggle._switch = row.toggle;
    toggle.consent = &consent;
    row.row->SetActive(true);
  }

  // The result borrows the components; the scene objects own them.
  ads.controller = &controller;
  ads.adapter = &adapter;
  ads.consent = &consent;
  ads.sdk = &sdk;
  ads.timed = &timed;
  return ads;
}

Offerwall InstallOfferwall(engine::Scene& scene, const OfferwallSetup& setup) {
  Offerwall built;
  GameObject* host = scene.CreateRoot("OfferwallController", false);
  auto& sdk = host->AddComponent<HouseOfferwallSdk>();
  sdk.overlayParent = setup.overlay;
  sdk.popups = setup.popups;
  auto& provider = host->AddComponent<Ostrel::AdjoeOfferWall>();
  provider.hash = setup.appKey;
  provider.sdk = &sdk;
  auto& controller = host->AddComponent<Ostrel::OfferwallController>();
  auto& nefta = host->AddComponent<NeftaController>();
  nefta.popups = setup.popups;

  // Without an overlay there is no explanatory popup, and the controller's _offerWallPopup is left
  // as it was.
  if (setup.overlay) {
    Question q = BuildQuestion(*setup.overlay, kOfferwallPopup, "Earn more sats",
                               "Finish tasks in the game (win deals, keep a streak, play a tournament) and each pays "
                               "sats into your wallet once it is done.",
                               {"NoThanks", "NO THANKS"}, {"PlayNow", "PLAY NOW"});
    GameObject* root = q.root;
    auto& popup = root->AddComponent<Ostrel::OfferwallPopup>();
    popup.contentPanel = root->Find("Content");
    popup.noThanksButton = q.no;
    popup.playNowButton = q.yes;
    if (setup.popups) {
      engine::WeakRef<Ostrel::OfferwallController> ref(&controller);
      // Unlike the consent question, this one gives the popup manager a handler, which hides the
      // popup through the controller.
      setup.popups->RegisterPopup(kOfferwallPopup, root, [ref] {
        if (auto* c = ref.get()) c->HideOfferWallPopup();
      });
    }
    // Set while the host is still inactive, so the controller has its popup when it wakes.
    controller._offerWallPopup = &popup;
  }
  host->SetActive(true);

  if (setup.walletScreen) {
    // Under the wallet screen's own buttons.
    float top = 900;
    // The fallback top of 900 holds if there is no such button. Otherwise the new one goes 40
    // below its lower edge, taking y as the button's centre: y 700 and height 150 give 700 + 75 +
    // 40 = 815.
    if (GameObject* how = setup.walletScreen->Find("HowItWorks")) {
      const auto& t = how->transform();
      top = t.anchoredPosition().y + t.sizeDelta().y / 2 + 40;
    }
    auto& cta =
        TextButton(*setup.walletScreen, "Offerwall", "EARN MORE SATS", art::ButtonStyle::Secondary,
                   shell::layout::kSideMargin, top, shell::layout::kCanvasW - 2 * shell::layout::kSideMargin, 150, {});
    auto& online = cta.gameObject().AddComponent<Ostrel::OnlineButton>();
    auto& button = cta.gameObject().AddComponent<Ostrel::OfferwallButton>();
    button.onlineButton = &online;
  }

  built.controller = &controller;
  built.sdk = &sdk;
  built.nefta = &nefta;
  return built;
}

}  // namespace ads
