#pragma once
// Flying coins that carry a reward into the wallet header: the header pulses
// and glows, ten coins scatter from where the reward came from, fly to the
// header's coin icon and fade. The amount does not change the number of
// coins; the caller adds the amount to the header while they land.

#include <functional>
#include <random>
#include <string>

#include "engine/core/Component.hpp"
#include "engine/core/Math.hpp"
#include "engine/core/Singleton.hpp"
#include "engine/routine/Routine.hpp"
#include "engine/ui/UiContext.hpp"

#include "engine/Fwd.hpp"

namespace Ostrel::Wallet {

class JuiceSpawner;

class JuiceItem final : public engine::Component {
public:
    engine::ui::Image* image = nullptr;
    JuiceSpawner* spawner = nullptr;
    // origin and destination in world coordinates; multiplier scales the scatter.
    void appearAndGo(engine::Vec2 origin, engine::Vec2 destination, float multiplier);

protected:
    void Awake() override;

private:
    engine::Routine Flight(engine::Vec2 origin, engine::Vec2 destination, float multiplier);
};

class JuiceSpawner final : public engine::Singleton<JuiceSpawner> {
public:
    // Builds one coin under the given parent (its image and JuiceItem).
    std::function<engine::GameObject&(engine::GameObject& parent)> spawnItemPrefab;
    int _maxSpawns = 50;
    engine::GameObject* satIconHeader = nullptr;
    engine::GameObject* satsHeader = nullptr;
    engine::ui::Image* satsHeaderShine = nullptr;
    engine::ui::Image* satsIconShine = nullptr;
    engine::GameObject* nftHeader = nullptr;
    engine::ui::Image* nftHeaderShine = nullptr;
    engine::GameObject* juiceCanvas = nullptr;
    // The glow pictures of the two variants.
    std::function<void(engine::ui::Image&, bool green)> paintHeaderGlow, paintIconGlow;
    // Reference units per scatter unit (the coin layer's scale applies on top).
    float unit_px = 100;

    bool glowing = false;

    void spawnSats(int amount, engine::Vec2 from);
    void spawnSatsNFT(int amount);
    void SpawnJuice(int coins, engine::Vec2 from, engine::Vec2 to, bool nft);

    int flightsRunning() const { return flights_; }
    // Units of the scatter, as world distance.
    float UnitToWorld() const;
    float RandomOffset();

private:
    engine::Routine Flight(int coins, engine::Vec2 from, engine::Vec2 to, bool nft);
    void GlowIn(engine::ui::Image* image, bool green, bool header);
    void GlowOut(engine::ui::Image* image);

    int flights_ = 0;
    std::mt19937 random_{std::random_device{}()};
};

}  // namespace Ostrel::Wallet
