#pragma once
// The win celebration: the four kings fan like a hand, each suit is thrown
// into a ring, the rings spin, gather into one pile that turns over and goes
// onto the stock; then the result is handed on, exactly once per win.

#include <array>
#include <vector>

#include "engine/core/Component.hpp"
#include "engine/core/Math.hpp"
#include "engine/routine/Routine.hpp"

#include "engine/Fwd.hpp"

namespace game {

class Card;
struct Table;

class LevelCompleteAnimation : public engine::Component {
public:
    explicit LevelCompleteAnimation(Table& table) : table_(table) {}

    // The scene points, in card layer units; the pivots are made here.
    void SetPoints(engine::Vec2 decksMiddle, engine::Vec2 screenMiddle, engine::Vec2 packPlace);
    void StartAnimation();
    bool running() const { return running_; }
    // How many results were handed on (for checks that it happens once).
    int handedOn() const { return handedOn_; }

protected:
    void Awake() override;

private:
    using Cards = std::vector<Card*>;
    engine::Routine Sequence();
    engine::Routine Fan(const std::array<Card*, 4>& tops, bool open);
    engine::Routine Ring(const Cards& cards, float radius, engine::Duration time, float offset, bool framePerCard);
    void Pulse();
    void moveCardsToPosition(const Cards& cards, engine::Vec2 position, engine::Duration time);
    void rotateCardsExceptTopCard(const Cards& cards, float rotation, engine::Duration time);
    void setCardsActive(const Cards& cards, bool active);
    void setCardsAsLastSibling(const Cards& cards);
    void setCardsParent(const Cards& cards, engine::GameObject& parent);
    void reset();
    void MakeHolders();

    Table& table_;
    engine::Vec2 decksMiddle_{}, screenMiddle_{}, packPlace_{};
    std::array<engine::GameObject*, 4> holders_{};
    bool running_ = false;
    int handedOn_ = 0;
};

}  // namespace game
