#pragma once
// The table's controller: applies every drop and stock tap to the table's
// state (TableState, through the rules model) and then moves the 52 card
// objects and the 13 piles to match; starts the deal, collect, draw and
// turn-over animations (TableAnimations); runs the after-move step, the win,
// integrity and out-of-moves checks, and raises the auto-complete offer.

#include <array>
#include <vector>

#include "engine/core/Component.hpp"
#include "engine/routine/Routine.hpp"
#include "game/Deck.hpp"
#include "game/TableAnimations.hpp"
#include "game/TableState.hpp"
#include "game/rules/Card.hpp"
#include "game/rules/Deal.hpp"
#include "game/rules/GameRecord.hpp"
#include "game/rules/Hints.hpp"
#include "game/rules/Position.hpp"

namespace game {

class Card;
struct Table;

using rules::DeckRule;

// Holds the input blocker for as long as it lives (a routine stopped half way
// still releases its hold).
class BlockerHold {
public:
    BlockerHold() = default;
    explicit BlockerHold(Table& table);
    BlockerHold(BlockerHold&& o) noexcept;
    BlockerHold& operator=(BlockerHold&& o) noexcept;
    BlockerHold(const BlockerHold&) = delete;
    BlockerHold& operator=(const BlockerHold&) = delete;
    ~BlockerHold() { Release(); }
    void Release();

private:
    Table* table_ = nullptr;
};

class CardLogic : public engine::Component {
public:
    DeckRule CurrentRule = DeckRule::ONE_RULE;
    HandOrientation Orientation = HandOrientation::RIGHT;
    std::vector<Card*> CardsArray;                 // the 52 card objects, scene order
    std::array<int, rules::CARD_NUMS> CardNumberArray{};  // the deal order
    std::array<Deck*, 4> AceDeckArray{};
    std::array<Deck*, 7> BottomDeckArray{};
    Deck* WasteDeck = nullptr;
    Deck* PackDeck = nullptr;
    std::array<Deck*, rules::kPileCount> AllDeckArray{};

    explicit CardLogic(Table& table) : table_(table), animations_(*this) {}

    // The screen hands over its piles and cards once they are built.
    void Attach(std::array<Deck*, rules::kPileCount> piles, std::vector<Card*> cards);

    void InitCardLogic();
    void Shuffle(bool bReplay, bool collectCards);
    void GenerateRandomCardNums();
    void InitSpecificCardNums(const rules::DealOrder& nums);
    void OnClickPack();
    void ActionAfterEachStep(bool checkPossibleMoves);
    void CheckWinGame();
    bool checkAllCardsAreThere();
    void checkThereArePossibleMoves();
    void WriteUndoState();
    // The drop of a dragged card. `only` (a hint move) limits the drop to
    // the pile the move was planned for. True when a pile took it.
    bool OnDragEnd(Card* card, Deck* only = nullptr);
    void updateCardRule();
    void updateBGAndCards();
    void RestoreInitialState();
    void SetHandOrientation();
    void SetPackDeckBg();
    bool isAutoCompleteActive() const;

    // --- read-outs for the other components ---
    Table& table() const { return table_; }
    // The table as the rules model sees it (the truth; the card objects
    // follow it, a running animation behind).
    const rules::Position& position() const { return state_.position(); }
    TablePhase phase() const { return state_.phase(); }
    // A stock or waste animation runs: stock taps, double taps and undo wait.
    bool animating() const { return state_.phase() == TablePhase::Drawing; }
    // Whether the card at this place may be picked up (the card objects'
    // draggable flags are set from it, in one place: Deck::UpdateCardsPosition).
    bool draggableAt(int pile, int index) const { return state_.draggable({pile, index}); }
    // Before the piles are rebuilt from a snapshot (undo, load, tutorial):
    // false when the rules refuse it, and the piles must then be read back
    // (AdoptViewPosition) once the card objects show what they can of it.
    bool ResetPosition(const rules::UndoStates& shown);
    void AdoptViewPosition();
    // The snapshot of the position, with the drawing order of the card objects.
    rules::UndoStates Snapshot() const;
    // The card objects lie as the position says (same cards, same faces).
    bool viewMatchesPosition() const;
    // The card numbers of the card objects in card-array order.
    rules::CardOrder cardOrder() const;
    Card* CardAt(rules::CardPlace place) const;
    // The object showing this card number (first in pile order).
    Card* FindCard(int cardNumber) const;
    int PileIndexOf(const Deck* deck) const;
    bool won() const { return state_.phase() == TablePhase::Won; }
    bool dealing() const { return state_.phase() == TablePhase::Dealing || state_.phase() == TablePhase::Collecting; }
    // A deal is being played (dealt or restored, not won, no animation of
    // the deal or collect running, no tutorial): only then is it saved.
    bool gameInProgress() const;
    void MarkGameRestored();
    // Anything of the table still moving or waiting (for the driver's settle).
    bool busy() const;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDisable() override;

private:
    friend class TableAnimations;

    engine::Routine HoldAnimating(engine::Duration length);
    engine::Routine CheckMovesNextFrame();
    void BeginAnimating(engine::Duration length);
    rules::Position positionFromView() const;

    Table& table_;
    TableState state_;
    TableAnimations animations_;
    int animatingHolds_ = 0;
    engine::RoutineHandle possibleMovesCheck_;
    engine::RoutineHandle dealRoutine_;  // the deal or collect animation
};

}  // namespace game
