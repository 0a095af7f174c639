#pragma once
// The offerwall: a call-to-action that the first time explains the offers
// in a popup, then opens the provider's offer list directly. When the list
// closes the wallet fetches its balance again, and what the offers earned
// counts up into the header.
//
// The provider's handlers and listeners are set up once: the start-up
// sequence completes again after an offline retry, and only the provider's
// start is repeated.

#include <functional>
#include <vector>

#include "engine/core/Component.hpp"
#include "engine/core/Object.hpp"
#include "engine/core/Signal.hpp"
#include "engine/tween/Tween.hpp"

#include "engine/Fwd.hpp"

namespace Ostrel {

class OfferWall;
class OfferwallPopup;
class OnlineButton;

class OfferwallController : public engine::Component {
public:
    static inline OfferwallController* instance = nullptr;
    static constexpr const char* kPopupShownKey = "OfferwallPopupShown";

    static inline bool _offerWallEnabled = false;
    static bool OfferWallEnabled();

    bool firstPopupOpen = true;
    OfferWall* _provider = nullptr;
    engine::WeakRef<OfferwallPopup> _offerWallPopup;
    engine::WeakRef<engine::GameObject> _tapjoyInitialiser;

    void ShowOfferWallPopup();
    void popupAcceptTerms();
    void HideOfferWallPopup();
    void TryShowOfferWall();
    void CheckShouldDisable();
    void SetCtaButton(engine::GameObject* button);
    engine::GameObject* ctaButton() const { return _ctaButton.get(); }

protected:
    void Awake() override;
    void Start() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void Init();
    engine::WeakRef<engine::GameObject> _ctaButton;
    bool handlersSet_ = false, listenersSet_ = false;
    bool awaitingBalance_ = false;  // the list closed; its balance refresh is on its way
    std::vector<engine::Connection> handlers_;
    engine::Connection loading_;
};

class OfferwallPopup : public engine::Component {
public:
    engine::WeakRef<engine::ui::Button> playNowButton, noThanksButton;
    engine::WeakRef<engine::GameObject> contentPanel;

    // Replaces both buttons' handlers.
    void AddButtonActions(std::function<void()> openAction, std::function<void()> closeAction);
    void Open();
    void Close(std::function<void()> closeAction);
    bool open() const;

private:
    engine::Tween slide_;
};

// Registers its object as the call-to-action and opens the offerwall (or its
// popup) on a click while online.
class OfferwallButton : public engine::Component {
public:
    engine::WeakRef<OnlineButton> onlineButton;

protected:
    void Awake() override;
};

}  // namespace Ostrel
