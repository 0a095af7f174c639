#pragma once
// The lobby's "Watch a video for sats": plays a rewarded video and, once the
// server has confirmed it was watched to the end, collects the ad-watch
// reward (RewardController); the coins fly from the tile into the header,
// whose balance the wallet re-reads.

#include <memory>

#include "engine/core/Component.hpp"
#include "engine/core/Object.hpp"

#include "engine/Fwd.hpp"
#include "game/Fwd.hpp"

namespace ads {

class WatchVideoEntry : public engine::Component {
 public:
  static constexpr const char* kName = "WatchVideo";
  static constexpr const char* kLoading = "Loading a video...";
  static constexpr const char* kNotDue = "Come back later for more";

  engine::WeakRef<engine::ui::Text> status;
  engine::WeakRef<engine::ui::CanvasGroup> group;
  std::shared_ptr<game::WalletHooks> wallet;  // the coins; may be empty

  void Pressed();
  int lastReward() const { return lastReward_; }
  bool watching() const { return watching_; }

 protected:
  void Start() override;
  void Update() override;

 private:
  void Collected(int amount);
  bool ready_ = false, watching_ = false, prepared_ = false;
  int lastReward_ = 0;
};

// Builds the tile on the lobby (top right, opposite the daily bonus).
WatchVideoEntry& BuildWatchVideoEntry(engine::GameObject& lobby, std::shared_ptr<game::WalletHooks> wallet);

}  // namespace ads
