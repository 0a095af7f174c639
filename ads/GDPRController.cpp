/*
 * Keeps the player's ad consent in local preferences and runs the popup that asks for it.
 * ShowPopup stores the caller's continuation and wires the popup's buttons to SetConsent, which
 * saves the answer, runs the continuation and removes the popup.
 */
#include "ads/GDPRController.hpp"

#include "common/storage/LocalPrefs.hpp"
#include "engine/core/GameObject.hpp"

namespace Ostrel {

// A missing key reads as 0, so a new player counts as not asked and not consenting.
bool GDPRController::HasSeenGDPR() { return LocalPrefs::GetInt(kHasSeenKey, 0) == 1; }
void GDPRController::SetHasSeenGDPR(bool seen) { LocalPrefs::SetInt(kHasSeenKey, seen ? 1 : 0); }
bool GDPRController::HasConsentedGDPR() { return LocalPrefs::GetInt(kConsentedKey, 0) == 1; }
void GDPRController::SetHasConsentedGDPR(bool consented) { LocalPrefs::SetInt(kConsentedKey, consented ? 1 : 0); }

void GDPRController::ShowPopup(std::function<void(bool consented)> consentCallback) {
  // Replaced even while a popup is open: only the latest caller hears the answer.
  _consentCallback = std::move(consentCallback);
  if (_popup) return;  // one question on screen at a time
  engine::GameObject* parent = popupParent.get();
  engine::GameObject* popup = (parent && _gdprPopup) ? _gdprPopup(*parent) : nullptr;
  if (!popup) return;
  if (auto* answer = popup->GetComponent<AdConsentPopup>()) {
    engine::WeakRef<GDPRController> self(this);
    answer->SetCallback([self](bool consent) {
      if (auto* c = self.get()) c->SetConsent(consent);
    });
  }
  popup->SetActive(true);
  popup->SetAsLastSibling();
  _popup = popup;
}

void GDPRController::SetConsent(bool consent) {
  // Both values are stored before the continuation runs, because it may start ads that read
  // HasConsentedGDPR.
  SetHasSeenGDPR(true);
  SetHasConsentedGDPR(consent);
  if (auto callback = std::exchange(_consentCallback, nullptr)) callback(consent);
  if (auto* popup = _popup.get()) engine::Destroy(popup);
  _popup = nullptr;
}

bool GDPRController::ToggleConsent() {
  const bool now = !HasConsentedGDPR();
  SetHasConsentedGDPR(now);
  OnConsentChanged.Raise(now);
  return now;
}

bool GDPRController::popupShown() const { return static_cast<bool>(_popup); }

void AdConsentPopup::Accept() {
  if (_consentCallback) _consentCallback(true);
}

void AdConsentPopup::Decline() {
  if (_consentCallback) _consentCallback(false);
}

}  // namespace Ostrel
