#pragma once
// One of the 13 piles as the player sees it: the card objects of its pile of
// the table's position, bottom first, how it lays them out, and the
// animations of cards arriving and leaving. What it accepts is the rules'.

#include <string>
#include <vector>

#include "engine/core/Component.hpp"
#include "engine/core/Math.hpp"
#include "engine/input/PointerEvents.hpp"
#include "game/rules/Card.hpp"

namespace engine::ui {
class Image;
}

namespace game {

class Card;
class CardLogic;
class GameManager;

using rules::DeckType;

enum class HandOrientation { RIGHT = 0, LEFT = 1 };

class Deck : public engine::Component, public engine::IPointerClickHandler {
public:
    DeckType Type = DeckType::DECK_TYPE_BOTTOM;
    std::vector<Card*> CardsArray;  // bottom first
    CardLogic* CardLogicComponent = nullptr;
    int DeckNum = 0;       // the pile's index in the table's pile order
    float _deckWidth = 0;  // card size, card layer units
    float _deckHeight = 0;
    float _verticalSpace = 0;
    float _wasteHorizontalSpace = 0;

    void Init(CardLogic& logic, int pileIndex, DeckType type);
    // Card size; the steps follow from it.
    void SetCardSize(engine::Vec2 size);
    // The pile's place (centre of its first card), card layer units.
    engine::Vec2 position() const { return position_; }
    void SetPilePosition(engine::Vec2 p);

    // --- cards in and out ---
    // animatePack: a card arriving on the stock flies back from the waste.
    // afterMove: a card arriving on the waste runs the after-move step when
    // its flight ends (a draw of three runs it once at the end instead).
    void PushCard(Card* card, bool animatePack = false, bool afterMove = true);
    void PushCardArray(const std::vector<Card*>& cards);
    Card* Pop();
    std::vector<Card*> PopFromCard(Card* card);

    Card* GetTopCard() const { return CardsArray.empty() ? nullptr : CardsArray.back(); }
    Card* GetPreviousFromCard(const Card* card) const;
    Card* getCardParent(const Card* card) const;
    int GetCardNums() const { return static_cast<int>(CardsArray.size()); }
    int IndexOf(const Card* card) const;
    bool IsTopCard(const Card* card) const { return !CardsArray.empty() && CardsArray.back() == card; }

    bool OverlapWithCard(const Card* card) const;

    void UpdateCardsPosition(bool firstTime);
    void UpdateCardsActiveStatus();
    void SetCardsToTop(const Card* card);
    void SetPositionFromCard(const Card* card, float x, float y);
    void RestoreInitialState();
    // The placeholder picture: "pack_deck_rotate", "pack_deck_none", or the
    // pile kind's own; an unknown name leaves it empty.
    void SetBackgroundImg(const std::string& name);
    const std::string& backgroundName() const { return backgroundName_; }

    // The signed horizontal step of the waste fan.
    float getWasteSpacing() const;
    // Where the card at index i of n lies in this pile.
    engine::Vec2 PlaceOf(int index, int count) const;

    // A click on the stock's own area is a tap on the stock.
    void OnPointerClick(engine::PointerEventData& e) override;

    // Called by the table when the placeholder image is built.
    void SetPlaceholder(engine::ui::Image* image) { placeholder_ = image; }

private:
    engine::Routine FlyToWaste(Card* card, bool afterMove);
    engine::Routine ReturnToStock(Card* card);
    engine::Routine FlipAfterPop();
    engine::Routine FoundationReward(engine::Vec2 from);
    void BurstAt(const Card& card);

    engine::Vec2 position_{};
    engine::ui::Image* placeholder_ = nullptr;
    std::string backgroundName_;
};

}  // namespace game
