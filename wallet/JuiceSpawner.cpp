/*
 * Flies a batch of coins to the header's coin icon while the header swells and glows. The two
 * spawnSats entry points pick the start point and hand over to SpawnJuice, which caps the count
 * and starts the spawner's Flight routine. That routine builds the coins one after another, and
 * each coin then runs a Flight of its own. Both sides share the glowing flag: the first coin to
 * arrive sets it and fades the icon glow in, and the spawner clears it once its tail wait is over.
 */
#include "wallet/JuiceSpawner.hpp"

#include <algorithm>

#include "common/storage/Debug.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/tween/Tween.hpp"
#include "engine/ui/Image.hpp"
#include "wallet/WalletTimings.hpp"

namespace Ostrel::Wallet {

namespace t = wallet::timing;
using engine::Tween;
using engine::Vec2;

namespace {

Vec2 Centre(const engine::GameObject* object) { return object ? object->transform().worldBounds().center() : Vec2{}; }

// The clamp comes before the cast because converting an out-of-range float to an 8-bit integer is
// undefined. An alpha of 0.5 becomes 127.
void SetAlpha(engine::ui::Image& image, float alpha) {
    auto c = image.color();
    c.a = static_cast<std::uint8_t>(std::clamp(alpha, 0.0f, 1.0f) * 255.0f);
    image.SetColor(c);
}

}  // namespace

// ---- one coin ------------------------------------------------------------------

void JuiceItem::Awake() {
    // An image assigned by the builder wins over the lookup. The coin starts transparent, so it
    // stays unseen until Flight fades it in.
    if (!image) image = GetComponent<engine::ui::Image>();
    if (image) SetAlpha(*image, 0);
}

void JuiceItem::appearAndGo(Vec2 origin, Vec2 destination, float multiplier) {
    StartRoutine(Flight(origin, destination, multiplier));
}

engine::Routine JuiceItem::Flight(Vec2 origin, Vec2 destination, float multiplier) {
    auto& me = gameObject();
    me.transform().SetPosition(origin);
    const float unit = spawner ? spawner->UnitToWorld() : 100.0f;
    const float dx = spawner ? spawner->RandomOffset() : t::kCoinScatterMin;
    const float dy = spawner ? spawner->RandomOffset() : t::kCoinScatterMin;
    // The scatter is a world distance: an offset of 0.5 with multiplier 1 and a unit of 100 moves
    // the coin 50 along that axis.
    Tween::Move(me, {origin.x + dx * multiplier * unit, origin.y + dy * multiplier * unit}, t::kCoinScatter);
    if (image) Tween::Fade(*image, 1.0f, t::kCoinScatter);
    co_await engine::WaitForSeconds(t::kCoinScatterHold);
    Tween::Move(me, destination, t::kCoinToHeader);
    co_await engine::WaitForSeconds(t::kCoinArrivalHold);
    // Later coins find glowing already set and skip this, so the fade is not restarted on each
    // arrival.
    if (spawner && !spawner->glowing && spawner->satsIconShine) {
        spawner->glowing = true;
        spawner->satsIconShine->gameObject().SetActive(true);
        Tween::Fade(*spawner->satsIconShine, 1.0f, t::kIconGlowIn);
    }
    co_await engine::WaitForSeconds(t::kCoinGlowHold);
    // Without an image there is no fade whose end could remove the coin, so it goes at once.
    if (!image) {
        engine::Destroy(&me);
        co_return;
    }
    // The weak reference covers a coin that is destroyed by something else before its fade ends.
    Tween::Fade(*image, 0.0f, t::kCoinFadeOut).OnComplete([ref = engine::WeakRef<engine::GameObject>(&me)] {
        if (auto* g = ref.get()) engine::Destroy(g);
    });
}

// ---- the spawner ---------------------------------------------------------------

float JuiceSpawner::UnitToWorld() const {
    if (!juiceCanvas) return unit_px;
    const auto bounds = juiceCanvas->transform().worldBounds();
    const auto size = juiceCanvas->transform().size();
    // World width over layout width gives the canvas scale: 100 units on a canvas 2000 wide that
    // spans 20 in the world come to 1. A width of zero falls back to the unscaled unit instead of
    // dividing by it.
    return size.x > 0 ? unit_px * bounds.w / size.x : unit_px;
}

float JuiceSpawner::RandomOffset() {
    std::uniform_real_distribution<float> pick(-t::kCoinScatterMax, t::kCoinScatterMax);
    float v = pick(random_);
    // Every coin moves out at least the minimum on both axes.
    if (v < 0 && v > -t::kCoinScatterMin) v = -t::kCoinScatterMin;
    // Zero counts as positive here, so a draw of exactly 0 becomes the positive minimum.
    if (v >= 0 && v < t::kCoinScatterMin) v = t::kCoinScatterMin;
    return v;
}

void JuiceSpawner::spawnSats(int /*amount*/, Vec2 from) {
    SpawnJuice(t::kCoinsPerFlight, from, Centre(satIconHeader), false);
}

void JuiceSpawner::spawnSatsNFT(int /*amount*/) {
    SpawnJuice(t::kCoinsPerFlight, Centre(nftHeader), Centre(satIconHeader), true);
}

void JuiceSpawner::SpawnJuice(int coins, Vec2 from, Vec2 to, bool nft) {
    if (coins > _maxSpawns) {
        Debug::LogWarning("Tried to spawn more juice items than is allowed, Max: " + std::to_string(_maxSpawns));
        coins = _maxSpawns;
    }
    // A routine needs an active component, and the coins need a parent and a builder. Lacking one
    // of these, the call ends before the header pulses.
    if (!isActiveAndEnabled() || !juiceCanvas || !spawnItemPrefab) return;
    StartRoutine(Flight(coins, from, to, nft));
}

void JuiceSpawner::GlowIn(engine::ui::Image* image, bool green, bool header) {
    if (!image) return;
    // Transparent before it is activated, so the glow cannot flash at an earlier opacity. The fade
    // in is left to the caller for the header and to the first arriving coin for the icon.
    SetAlpha(*image, 0);
    if (header && paintHeaderGlow) paintHeaderGlow(*image, green);
    if (!header && paintIconGlow) paintIconGlow(*image, green);
    image->gameObject().SetActive(true);
}

void JuiceSpawner::GlowOut(engine::ui::Image* image) {
    if (!image) return;
    // The object is switched off only after the fade has finished, and only if the image still
    // exists by then.
    Tween::Fade(*image, 0.0f, t::kHeaderPulse).OnComplete([ref = engine::WeakRef<engine::ui::Image>(image)] {
        if (auto* i = ref.get()) i->gameObject().SetActive(false);
    });
}

engine::Routine JuiceSpawner::Flight(int coins, Vec2 from, Vec2 to, bool nft) {
    ++flights_;
    if (satsHeader) Tween::Scale(*satsHeader, t::kHeaderPulseScale, t::kHeaderPulse);
    GlowIn(satsIconShine, nft, false);
    GlowIn(satsHeaderShine, nft, true);
    if (satsHeaderShine) Tween::Fade(*satsHeaderShine, 1.0f, t::kHeaderPulse);
    if (nft && nftHeaderShine) {
        SetAlpha(*nftHeaderShine, 0);
        nftHeaderShine->gameObject().SetActive(true);
        Tween::Fade(*nftHeaderShine, 1.0f, t::kHeaderPulse);
    }
    for (int i = 0; i < coins; ++i) {
        // The routine sleeps between coins, so the canvas is tested again before it is
        // dereferenced. Leaving the loop still runs the steps below that end the glow and the
        // flight count.
        if (!juiceCanvas) break;
        engine::GameObject& coin = spawnItemPrefab(*juiceCanvas);
        coin.transform().SetLocalScale(1.0f);
        auto* item = coin.GetComponent<JuiceItem>();
        if (!item) item = &coin.AddComponent<JuiceItem>();
        // Must be set before appearAndGo, since the coin's routine reads the spawner for its scale
        // and scatter.
        item->spawner = this;
        item->appearAndGo(from, to, 1.0f);
        co_await engine::WaitForSeconds(t::kCoinSpawnGap);
    }
    co_await engine::WaitForSecondsRealtime(t::kFlightTail);
    if (satsHeader) Tween::Scale(*satsHeader, 1.0f, t::kHeaderPulse);
    GlowOut(satsIconShine);
    GlowOut(satsHeaderShine);
    if (nft) GlowOut(nftHeaderShine);
    glowing = false;
    --flights_;
}

}  // namespace Ostrel::Wallet
