#pragma once
// The hint list (moves worth suggesting) and the automatic-move list (double
// tap, auto-complete) of the current position, rebuilt after every action
// by the rules model; the hint animation that shows a move by sliding the
// card there and back, and the move animation that slides it and drops it.

#include <optional>
#include <vector>

#include "engine/core/Component.hpp"
#include "engine/core/Math.hpp"
#include "engine/routine/Routine.hpp"
#include "game/Deck.hpp"
#include "game/rules/Hints.hpp"

#include "engine/Fwd.hpp"

namespace game {

class Card;
struct Table;

struct HintElement {
    Card* HintCard = nullptr;
    DeckType DestinationPack = DeckType::DECK_TYPE_BOTTOM;
    engine::Vec2 FromPosition{};
    engine::Vec2 ToPosition{};
    Deck* DestinationDeck = nullptr;
    bool modifiedPos = false;
};

class HintManager : public engine::Component {
public:
    std::vector<HintElement> Hints;
    std::vector<HintElement> AutoCompleteHints;
    int CurrentHintIndex = 0;
    int CurrentHintSiblingIndex = 0;
    bool IsHintProcess = false;
    engine::Duration DoubleTapTranslateTime;
    engine::Duration HintTranslateTime;

    explicit HintManager(Table& table);

    void UpdateAvailableForDragCards(bool isAutoComplete);
    void UpdateAvailableForAutoCompleteCards();
    // Empties both lists (a new deal is on its way).
    void Clear();

    void Hint(engine::Duration time, bool isNeedSetCard, Card* card);
    void HintAndSet(double time) { Hint(time, true, nullptr); }
    void HintAndSetByDoubleClick(Card* card) { Hint(DoubleTapTranslateTime, true, card); }
    void HintButtonAction();
    void useHint();

    bool canCardMoveToAPosition(const Card* card) const;
    bool IsHasHint() const { return !Hints.empty(); }
    bool IsHasAutoCompleteHint() const { return !AutoCompleteHints.empty(); }
    Card* GetCurrentHintCard(bool isAutoComplete) const;
    void ActivateAutoCompleteHintButton(bool isActive);
    void ResetHint();

    // The last rebuild as the rules model gave it.
    const rules::HintLists& rulesLists() const { return lists_; }

    // The hint-button mark: the next hint costs an ad.
    void SetAdMark(engine::GameObject* mark) { adMark_ = mark; }

private:
    void Rebuild(rules::HintMode mode);
    HintElement ToView(const rules::HintElement& e) const;
    // `given`: show this move instead of one of the lists (the solver's hint).
    engine::Routine Animate(engine::Duration time, bool isNeedSetCard, Card* card, std::optional<HintElement> given);
    engine::Routine PulseStock();
    // When the hint list is empty: the first step of a winning line, if the
    // solver finds one within a small budget. True when one is shown.
    bool TrySolverHint();

    Table& table_;
    rules::HintLists lists_;
    engine::RoutineHandle running_;
    engine::GameObject* adMark_ = nullptr;
};

}  // namespace game
