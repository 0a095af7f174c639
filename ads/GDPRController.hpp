#pragma once
// The consent question (may ads be personalised?), asked once before the ad
// SDK first starts, and its stored answer. The popup is made from a template
// the scene gives; its buttons answer through SetConsent.
//
// ToggleConsent (the settings switch) also tells OnConsentChanged, so a
// running ad SDK hears a withdrawn consent at once rather than at its next
// start.

#include <functional>

#include "common/Hook.hpp"
#include "engine/core/Component.hpp"
#include "engine/core/Object.hpp"

#include "engine/Fwd.hpp"

namespace Ostrel {

class GDPRController : public engine::Component {
 public:
  static constexpr const char* kHasSeenKey = "HasSeenGDPR";
  static constexpr const char* kConsentedKey = "ConsentedGDPR";

  // Makes the popup under `parent` (the popup's AdConsentPopup on its root).
  std::function<engine::GameObject*(engine::GameObject& parent)> _gdprPopup;
  engine::WeakRef<engine::GameObject> popupParent;
  engine::WeakRef<engine::GameObject> _popup;

  static bool HasSeenGDPR();
  static void SetHasSeenGDPR(bool seen);
  static bool HasConsentedGDPR();
  static void SetHasConsentedGDPR(bool consented);

  void ShowPopup(std::function<void(bool consented)> consentCallback);
  void SetConsent(bool consent);
  bool ToggleConsent();
  bool popupShown() const;

  // Raised with the new value whenever the stored consent changes after
  // the first answer (the settings switch).
  Hook<bool> OnConsentChanged{"OnConsentChanged"};

 private:
  std::function<void(bool)> _consentCallback;
};

class AdConsentPopup : public engine::Component {
 public:
  void Accept();
  void Decline();
  void SetCallback(std::function<void(bool)> action) { _consentCallback = std::move(action); }

 private:
  std::function<void(bool)> _consentCallback;
};

}  // namespace Ostrel
