/*
 * Runs the lobby's video tile from ad readiness to the paid reward. BuildWatchVideoEntry assembles
 * the tile and routes its clicks to Pressed, while Start has the ad controller prepare rewarded
 * videos and Update keeps the tile's look in step with readiness. Pressed either requests a video
 * or shows one; a success leads through RewardController to Collected, which writes the amount and
 * launches the coins. The callbacks hold weak references, since the lobby may be gone by the time
 * they run.
 */
#include "ads/WatchVideoEntry.hpp"

#include "ads/AdController.hpp"
#include "ads/AdsLayout.hpp"
#include "common/OfflineController.hpp"
#include "common/OstrelCommon.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/ui/Button.hpp"
#include "engine/ui/CanvasGroup.hpp"
#include "engine/ui/Text.hpp"
#include "game/GameServices.hpp"
#include "shell/Art.hpp"
#include "shell/Ui.hpp"
#include "wallet/RewardController.hpp"

namespace ads {

using engine::GameObject;
using namespace shell::ui;
namespace art = shell::art;
namespace L = ads::layout;

void WatchVideoEntry::Start() {
  // The lobby offers a video once loading is done; the controller holds it until consent is answered.
  engine::WeakRef<WatchVideoEntry> self(this);
  Ostrel::OstrelCommon::GetGameLoaded([self](bool) {
    auto* e = self.get();
    // `prepared_` limits the preparation to one run should the callback come again. It is set only
    // once a controller exists, so a callback without one does not use up the chance.
    if (!e || e->prepared_) return;
    if (auto* c = Ostrel::AdController::Instance) {
      e->prepared_ = true;
      c->initializeRewarded();
    }
  });
}

void WatchVideoEntry::Update() {
  auto* c = Ostrel::AdController::Instance;
  // A missing OfflineController counts as online.
  const bool online = !Ostrel::OfflineController::instance || Ostrel::OfflineController::instance->isOnline;
  const bool ready = online && c && c->IsRewardedAdReady();
  // Runs every frame, so the alpha and the text are touched only when readiness changes.
  if (ready == ready_) return;
  ready_ = ready;
  if (auto* g = group.get()) g->SetAlpha(ready ? 1.0f : 0.55f);
  // Clears the loading message alone; a reward text such as "+5 sats!" stays.
  if (auto* s = status.get(); s && ready && s->text() == kLoading) s->SetText("");
}

void WatchVideoEntry::Pressed() {
  auto* c = Ostrel::AdController::Instance;
  if (watching_ || !c) return;
  if (!c->IsRewardedAdReady()) {
    if (auto* s = status.get()) s->SetText(kLoading);
    c->RequestRewardedAd();
    return;
  }
  // Set before the call, because a callback that fires at once resets it. Set afterwards, it would
  // stay true and block every later press.
  watching_ = true;
  engine::WeakRef<WatchVideoEntry> self(this);
  c->ShowRewardedAd(
      [self] {
        auto* e = self.get();
        if (!e) return;
        e->watching_ = false;
        Ostrel::Wallet::RewardController::CollectReward([self](int amount) {
          if (auto* me = self.get()) me->Collected(amount);
        });
      },
      [self] {
        if (auto* e = self.get()) e->watching_ = false;
      });
}

void WatchVideoEntry::Collected(int amount) {
  lastReward_ = amount;
  if (auto* s = status.get()) s->SetText("+" + std::to_string(amount) + " sats!");
  if (wallet) {
    // The coins start at the tile's own position. Without wallet hooks the amount is still shown
    // as text.
    const engine::Vec2 at = gameObject().transform().position();
    wallet->spawnSats(amount, at.x, at.y);
  }
}

WatchVideoEntry& BuildWatchVideoEntry(GameObject& lobby, std::shared_ptr<game::WalletHooks> wallet) {
  GameObject& tile =
      Box(lobby, WatchVideoEntry::kName, L::kLobbyEntryX, L::kLobbyEntryY, L::kLobbyEntryW, L::kLobbyEntryH);
  // Inactive until the last step, so that a half-built tile is neither seen nor clicked.
  tile.SetActive(false);
  Paint(tile, art::Key("tile", 12), [](cairo_t* cr, int w, int h) { art::Tile(cr, w, h); });
  auto& entry = tile.AddComponent<WatchVideoEntry>();
  entry.group = &tile.AddComponent<engine::ui::CanvasGroup>();
  entry.wallet = std::move(wallet);
  GameObject& icon = Box(tile, "Icon", (L::kLobbyEntryW - 90) / 2, 20, 90, 90);
  // The icon gives up its raycasts so that a click on it reaches the tile underneath.
  Paint(icon, art::Key("goldIcon", static_cast<int>(art::Icon::Play)), [](cairo_t* cr, int w, int h) {
    art::PaintIcon(cr, w, h, art::Icon::Play, art::kGold);
  }).SetRaycastTarget(false);
  LabelStyle caption;
  caption.size = 28;
  caption.bold = true;
  caption.wrap = true;
  caption.color = art::kGold;
  Label(tile, "Caption", "WATCH A VIDEO FOR SATS", 10, 112, L::kLobbyEntryW - 20, 80, caption);
  LabelStyle status;
  status.size = 26;
  status.wrap = true;
  entry.status = &Label(tile, "Status", "", 10, 190, L::kLobbyEntryW - 20, 50, status);
  engine::WeakRef<WatchVideoEntry> ref(&entry);
  shell::ui::Pressable(tile).onClick.AddListener([ref] {
    if (auto* e = ref.get()) e->Pressed();
  });
  tile.SetActive(true);
  return entry;
}

}  // namespace ads
