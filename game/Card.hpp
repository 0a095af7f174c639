#pragma once
// One of the 52 card objects. It has no fixed identity: every deal, undo and
// restore writes a new one into it. Children: "Card back" (the back picture,
// the first child), "Card front" (the face) and "Outline" (the highlight of
// the error shake).

#include <string>

#include "engine/core/Component.hpp"
#include "engine/core/Math.hpp"
#include "engine/input/PointerEvents.hpp"
#include "game/rules/Card.hpp"

#include "engine/Fwd.hpp"

namespace game {

class CardLogic;
class Deck;

class Card : public engine::Component,
             public engine::IBeginDragHandler,
             public engine::IDragHandler,
             public engine::IEndDragHandler,
             public engine::IPointerClickHandler {
public:
    int CardType = 0;
    int CardNumber = 0;
    int Number = 1;
    int CardColor = 0;
    int CardStatus = 0;
    bool IsDraggable = false;
    int IndexZ = 0;
    CardLogic* CardLogicComponent = nullptr;
    Deck* deck = nullptr;  // none while between piles

    // Makes the card's parts (back, front, outline); once, right after it is added.
    void Build();
    void Init(CardLogic& logic);

    // Identity of card number n, face down, redrawn.
    void InitWithNumber(int n);
    // A stored identity (saved games may carry values that do not follow
    // from the number); redrawn.
    void SetIdentity(int type, int number, int rank, int color, int status, bool draggable);
    rules::Card rulesCard() const
    {
        return rules::Card::withFace(CardNumber, CardType, Number, CardColor, CardStatus == 1);
    }

    // Redraws face or back (UpdateCardImg).
    void SetBackgroundImg();
    void UpdateCardImg() { SetBackgroundImg(); }
    void RestoreBackView();
    void SetFaceUp(bool up);

    std::string GetTypeName() const;
    std::string GetTexture(const std::string& back) const;
    static std::string RankLabel(int rank);

    void DoErrorAnimation();

    // Where the card sits (card layer units, its centre).
    engine::Vec2 localPosition() const;
    void SetPosition(engine::Vec2 p);
    void SetSize(engine::Vec2 size);

    engine::GameObject& backObject() const { return *back_; }
    engine::GameObject& frontObject() const { return *front_; }
    engine::GameObject& outlineObject() const { return *outline_; }

    // Pointer handlers.
    void OnBeginDrag(engine::PointerEventData& e) override;
    void OnDrag(engine::PointerEventData& e) override;
    void OnEndDrag(engine::PointerEventData& e) override;
    void OnPointerClick(engine::PointerEventData& e) override;
    bool beingDragged() const { return dragging_; }
    // Ends a drag without a drop (the table is being rebuilt under it).
    void CancelDrag();

protected:
    void Awake() override;
    void Update() override;

private:
    engine::Routine ErrorShake();
    engine::Vec2 PointerToLocal(engine::Vec2 screen) const;

    engine::GameObject* back_ = nullptr;
    engine::GameObject* front_ = nullptr;
    engine::GameObject* outline_ = nullptr;
    engine::ui::Image* backImage_ = nullptr;
    engine::ui::Image* frontImage_ = nullptr;
    engine::ui::Image* outlineImage_ = nullptr;
    std::string shownBack_;

    // Double-tap bookkeeping.
    int _tapCount = 0;
    double _newTime = 0;
    bool IsDoubleCLickActionStarted = false;

    // Drag bookkeeping: the pointer's offset from the card's centre at the press.
    bool dragging_ = false;
    engine::Vec2 grabOffset_{};
};

}  // namespace game
