/*
 * Decides when the offerwall can be opened and carries its earnings into the wallet header. Start
 * waits for the settings and the end of loading, then Init wires the provider's hooks and starts
 * it. A click on the button goes through the popup the first time and straight to the offer list
 * once the terms were accepted. A closed list sets `awaitingBalance_` and asks for the balance,
 * and the wallet's next change event turns the difference into a count-up. Other code reaches the
 * controller through the static `instance`, which is set in Awake.
 */
#include "ads/OfferwallController.hpp"

#include "ads/AdTimings.hpp"
#include "ads/OfferWall.hpp"
#include "ads/OfferwallRecords.hpp"
#include "common/OnlineButton.hpp"
#include "common/OstrelCommon.hpp"
#include "common/storage/Debug.hpp"
#include "common/storage/LocalPrefs.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/ui/Button.hpp"
#include "packages/wallet/WalletEvent.hpp"
#include "wallet/OstrelWalletController.hpp"

namespace Ostrel {

namespace t = ads_timing;

// InReview() overrides the remote setting. The flag starts false, so the offerwall also counts as
// off until the settings arrive.
bool OfferwallController::OfferWallEnabled() { return !OstrelCommon::InReview() && _offerWallEnabled; }

void OfferwallController::Awake() {
    instance = this;
    // The provider must sit on the same object as the controller. Without one this is null, and
    // Init, CheckShouldDisable and TryShowOfferWall each test for that.
    _provider = GetComponent<OfferWall>();
    if (auto* former = _tapjoyInitialiser.get()) engine::Destroy(former);
}

void OfferwallController::OnDestroy() {
    // Another controller may have taken over `instance` in its own Awake, and its pointer must
    // survive this one's end.
    if (instance == this) instance = nullptr;
}

void OfferwallController::Start() {
    engine::WeakRef<OfferwallController> self(this);
    OstrelCommon::GetGameSettings<ads::OfferwallSettings>([self](const ads::OfferwallSettings& s) {
        // The switch is static, so it is stored even if this controller has been destroyed;
        // refreshing the button needs the live object.
        _offerWallEnabled = s.offerwallEnabled;
        Debug::Log(std::string("Adjoe Offer Wall is ") + (s.offerwallEnabled ? "On" : "Off"));
        if (auto* c = self.get()) c->CheckShouldDisable();
    });
    // Every completion (a rerun after an offline retry too) starts the provider again.
    loading_ = OstrelCommon::OnGameLoadingComplete().Subscribe([self](bool ok) {
        if (auto* c = self.get(); c && ok) c->Init();
    });
    // Loading may have finished before this component started, and the subscription above reports
    // later completions.
    if (OstrelCommon::LoadingComplete()) Init();
}

void OfferwallController::Init() {
    Debug::Log("init offerwall");
    if (!OfferWallEnabled() || !_provider) return;
    // Init runs again after each successful completion. Without this flag every rerun would
    // subscribe once more, and a single close would then request the balance several times.
    if (!handlersSet_) {
        handlersSet_ = true;
        engine::WeakRef<OfferwallController> self(this);
        auto check = [self] {
            if (auto* c = self.get()) c->CheckShouldDisable();
        };
        handlers_.push_back(_provider->OnInitComplete.Subscribe(check));
        handlers_.push_back(_provider->OnPlacementReady.Subscribe(check));
        handlers_.push_back(_provider->OnPlacementShowStart.Subscribe([self] {
            auto* c = self.get();
            if (auto* b = c ? c->_ctaButton.get() : nullptr) b->SetActive(false);
        }));
        handlers_.push_back(_provider->OnPlacementClosed.Subscribe([self] {
            // Set before the request, so that a balance arriving during that call already counts
            // as the awaited one.
            if (auto* c = self.get()) c->awaitingBalance_ = true;
            Wallet::Event::RequestBalanceFromServer();
            Wallet::Event::SetWalletIncrementable.Raise(true);
        }));
        // A refresh sets the balance without touching the header: what the
        // offers earned counts up into it.
        handlers_.push_back(Wallet::Event::OnWalletValueChanged.Subscribe([self](int previous, int now) {
            auto* c = self.get();
            // The exchange uses the flag up: the first change after a close is credited and later
            // ones are not. A balance going from 100 to 150 adds 50 to the header; a lower one
            // clears the flag and adds nothing.
            if (!c || !std::exchange(c->awaitingBalance_, false)) return;
            if (now > previous) Wallet::OstrelWalletController::addToWalletValue(static_cast<float>(now - previous));
        }));
        handlers_.push_back(_provider->OnCurrencyEarned.Subscribe([] { Wallet::Event::RequestBalanceFromServer(); }));
    }
    // Kept apart from `handlersSet_` because OnDisable drops the listeners but not the hook
    // subscriptions, so a later Init has to restore just the listeners.
    if (!listenersSet_) {
        listenersSet_ = true;
        _provider->SetupListeners();
    }
    // Comes last, so that an SDK that answers at once finds the handlers and listeners in place.
    _provider->Init(true);
}

void OfferwallController::OnDisable() {
    if (_provider && listenersSet_) {
        _provider->CleanupListeners();
        listenersSet_ = false;
    }
}

void OfferwallController::CheckShouldDisable() {
    auto* b = _ctaButton.get();
    if (!b) return;
    b->SetActive(OfferWallEnabled() && _provider && _provider->IsContentReady());
}

void OfferwallController::SetCtaButton(engine::GameObject* button) {
    // Passing null just forgets the button, after which CheckShouldDisable returns early.
    _ctaButton = button;
    if (button) button->SetActive(OfferWallEnabled());
}

void OfferwallController::ShowOfferWallPopup() {
    if (LocalPrefs::GetInt(kPopupShownKey, 0) == 1) {
        TryShowOfferWall();
        return;
    }
    auto* popup = _offerWallPopup.get();
    if (!popup) return;
    // The popup keeps its handlers between openings, so they are attached the first time only.
    if (firstPopupOpen) {
        firstPopupOpen = false;
        engine::WeakRef<OfferwallController> self(this);
        popup->AddButtonActions(
            [self] {
                auto* c = self.get();
                if (!c) return;
                // Stored on acceptance, even if the offer list turns out not to be ready.
                // Declining stores nothing, so the popup appears again on the next click.
                LocalPrefs::SetInt(kPopupShownKey, 1);
                c->TryShowOfferWall();
                c->HideOfferWallPopup();
            },
            [self] {
                if (auto* c = self.get()) c->HideOfferWallPopup();
            });
    }
    popup->Open();
}

void OfferwallController::popupAcceptTerms() {
    LocalPrefs::SetInt(kPopupShownKey, 1);
    TryShowOfferWall();
}

void OfferwallController::HideOfferWallPopup() {
    if (auto* popup = _offerWallPopup.get()) popup->Close({});
}

void OfferwallController::TryShowOfferWall() {
    const bool ready = _provider && _provider->IsContentReady();
    Debug::Log(std::string("Offerwall controller - IsContentReady: ") + (ready ? "True" : "False"));
    if (!ready) return;
    // Drops a wait left over from an earlier close, so that a balance change while the list is
    // open is not taken for its earnings.
    awaitingBalance_ = false;
    _provider->ShowContent();
}

// ---- the popup -------------------------------------------------------------

void OfferwallPopup::AddButtonActions(std::function<void()> openAction, std::function<void()> closeAction) {
    if (auto* b = playNowButton.get()) {
        b->onClick.RemoveAllListeners();
        b->onClick.AddListener(std::move(openAction));
    }
    if (auto* b = noThanksButton.get()) {
        b->onClick.RemoveAllListeners();
        b->onClick.AddListener(std::move(closeAction));
    }
}

void OfferwallPopup::Open() {
    gameObject().SetActive(true);
    gameObject().SetAsLastSibling();
    auto* panel = contentPanel.get();
    if (!panel) return;
    // A slide still running from Close would move the panel at the same time as the new one.
    slide_.Kill();
    auto p = panel->transform().anchoredPosition();
    // The panel enters from x = -1000 and stops at 0; Close sends it on to 1000. Its y is kept
    // both ways.
    panel->transform().SetAnchoredPosition({-1000, p.y});
    slide_ = engine::Tween::AnchoredMove(*panel, {0, p.y}, t::ToSeconds(t::kOfferwallSlide)).SetLink(*panel);
}

void OfferwallPopup::Close(std::function<void()> closeAction) {
    auto* panel = contentPanel.get();
    engine::WeakRef<OfferwallPopup> self(this);
    auto done = [self, closeAction] {
        if (auto* me = self.get()) me->gameObject().SetActive(false);
        // Runs even if the popup itself is gone. HideOfferWallPopup passes an empty function,
        // hence the test.
        if (closeAction) closeAction();
    };
    // With no panel there is no tween to complete, so the popup is hidden and `closeAction` run
    // right here.
    if (!panel) {
        done();
        return;
    }
    slide_.Kill();
    const float y = panel->transform().anchoredPosition().y;
    slide_ = engine::Tween::AnchoredMove(*panel, {1000, y}, t::ToSeconds(t::kOfferwallSlide))
                 .SetLink(*panel)
                 .OnComplete(std::move(done));
}

bool OfferwallPopup::open() const { return gameObject().activeInHierarchy(); }

// ---- the button ------------------------------------------------------------

void OfferwallButton::Awake() {
    // The controller's Awake has to run before this one: with no `instance` yet, the button is not
    // registered.
    if (auto* c = OfferwallController::instance) c->SetCtaButton(&gameObject());
    if (auto* online = onlineButton.get())
        online->onClick.AddListener([] {
            // Looked up at the click rather than captured, so a replaced controller is found and a
            // destroyed one is skipped.
            if (auto* c = OfferwallController::instance) c->ShowOfferWallPopup();
        });
}

}  // namespace Ostrel
