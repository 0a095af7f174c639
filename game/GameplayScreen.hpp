#pragma once
// The game screen: builds the table (background, labels, 13 piles, 52
// cards, buttons, popups, the input blocker) under a parent, wires the
// table's components together, and lays everything out again whenever the
// screen's size changes.
//
//   auto& screen = game::BuildGameplay(parent, store, services);
//   screen.Open();  // the first opening: continue prompt or a new deal

#include <memory>

#include "engine/core/Component.hpp"
#include "engine/core/Math.hpp"
#include "engine/core/Signal.hpp"
#include "game/Table.hpp"
#include "game/TableLayout.hpp"

namespace engine {
class GameObject;
class Scene;
namespace prefs {
class PrefsStore;
}
namespace ui {
class Image;
}
}  // namespace engine

namespace game {

class Card;
class Deck;

struct GameplayOptions {
    TableConfig config;
    // Run the first opening when the screen starts (no navigator yet).
    bool openOnStart = true;
    // A seeded source for random deals (tests, the driver); empty: the platform's.
    std::shared_ptr<rules::RandomSource> random;
};

class GameplayScreen : public engine::Component {
public:
    GameplayScreen(engine::prefs::PrefsStore* store, GameServices services, GameplayOptions options);
    ~GameplayScreen() override;

    Table& table() { return *table_; }
    void Build();
    // The first opening (the navigator calls it; see openOnStart).
    void Open();
    bool opened() const { return opened_; }
    // The next Open runs the first opening again (after the tutorial was skipped).
    void ClearOpened();
    bool opensOnStart() const { return options_.openOnStart; }

    void Relayout();
    void ShowBackground();
    // Stores the next card back / background and shows it at once.
    void CycleCardBack();
    void CycleBackground();
    void SetAppearance(int cardBack, int background);

    const layout::TableGeometry& geometry() const { return geometry_; }
    // A card's visible spot on screen (pixels): where a finger picks it up.
    engine::Vec2 GrabPoint(const Card& card) const;
    // Where a card dropped on pile `pile` should be let go (screen pixels),
    // for a grab at `grab` of `card`.
    engine::Vec2 DropPoint(const Card& card, engine::Vec2 grab, int pile) const;
    engine::Vec2 ToScreen(engine::Vec2 local) const;

    // Buttons by name ("NewGame", "Undo", "Hint").
    engine::GameObject* Button(const char* name) const;

protected:
    void Start() override;
    void LateUpdate() override;

private:
    void BuildPiles();
    void BuildCards();
    void BuildBars();
    void BuildBlocker();

    std::unique_ptr<Table> table_;
    GameplayOptions options_;
    layout::TableGeometry geometry_;
    engine::Vec2 laidOutFor_{-1, -1};
    bool opened_ = false;
    bool relayoutPending_ = false;
    engine::ui::Image* background_ = nullptr;
    engine::Connection keys_;
};

// Builds the game screen as a root "Gameplay" of the scene, with its own
// canvas scaler (reference 1080 x 1920), and returns its screen component.
// The store is the app's preference store.
GameplayScreen& BuildGameplay(engine::Scene& scene, engine::prefs::PrefsStore* store, GameServices services = {},
                              GameplayOptions options = {});
// The same under a parent that already lives in reference units (a shell
// canvas): the screen fills the parent's rectangle.
GameplayScreen& BuildGameplay(engine::GameObject& parent, engine::prefs::PrefsStore* store,
                              GameServices services = {}, GameplayOptions options = {});

}  // namespace game
