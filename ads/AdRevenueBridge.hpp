#pragma once
// Every paid impression the ad SDK reports becomes an "ad_impression" event
// (through the framework's event batch), the analytics bridge's revenue
// notification, and the wallet's ad-revenue post ("changeLimit":
// RV_Watched, Inter_Watched, Banner_Shown). Subscribed while enabled.

#include <vector>

#include "engine/core/Component.hpp"
#include "engine/core/Signal.hpp"

namespace Ostrel {
class MediationSdk;
}

namespace ads {

class AdRevenueBridge : public engine::Component {
 public:
  static constexpr const char* kEvent = "ad_impression";
  Ostrel::MediationSdk* sdk = nullptr;

 protected:
  void OnEnable() override;
  void OnDisable() override { paid_.clear(); }

 private:
  std::vector<engine::Connection> paid_;
};

}  // namespace ads
