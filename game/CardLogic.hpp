#pragma once
// The table's controller: owns the 52 card objects and the 13 piles, deals,
// collects, taps the stock under draw one or three, turns the waste over,
// runs the after-move step, the win, integrity and out-of-moves checks, and
// raises the auto-complete offer. The rules themselves come from the rules
// model; this class moves the card objects to match.

#include <array>
#include <vector>

#include "engine/core/Component.hpp"
#include "engine/routine/Routine.hpp"
#include "game/Deck.hpp"
#include "game/rules/Card.hpp"
#include "game/rules/Deal.hpp"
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
    bool shownOutOfMoves = false;
    bool _shownAutoCompletePopup = false;
    // A stock or waste animation runs: stock taps, double taps and undo wait.
    bool animating = false;

    explicit CardLogic(Table& table) : table_(table) {}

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
    // The table as the rules model sees it.
    rules::Position position() const;
    // The card numbers of the card objects in card-array order.
    rules::CardOrder cardOrder() const;
    Card* CardAt(rules::CardPlace place) const;
    // The object showing this card number (first in pile order).
    Card* FindCard(int cardNumber) const;
    int PileIndexOf(const Deck* deck) const;
    bool won() const { return won_; }
    bool dealing() const { return dealing_ || collecting_; }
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
    engine::Routine DealAnimation();
    engine::Routine CollectAnimation();
    engine::Routine DrawOne();
    engine::Routine DrawThree();
    engine::Routine MoveWasteToPack();
    engine::Routine HoldAnimating(double seconds);
    engine::Routine CheckMovesNextFrame();
    void BeginAnimating(double seconds);

    Table& table_;
    bool won_ = false;
    bool dealing_ = false;
    bool collecting_ = false;
    bool dealtOrRestored_ = false;  // since the last deal began
    int animatingHolds_ = 0;
    engine::RoutineHandle possibleMovesCheck_;
    engine::RoutineHandle dealRoutine_;  // the deal or collect animation
};

}  // namespace game
