/*
 * Holds one card's identity, shows it face up or face down, and turns drags and taps into calls on
 * its pile and on the game logic. A drag runs from OnBeginDrag through OnDrag to OnEndDrag with
 * dragging_ as the gate: a refused start leaves it false, and the later events then do nothing.
 * Taps are counted in OnPointerClick and judged in Update. Build has to run before an identity is
 * written, since the redraw uses the child objects, and Init must supply the logic before the
 * shake can play.
 */
#include "game/Card.hpp"

#include "engine/core/GameObject.hpp"
#include "engine/core/World.hpp"
#include "engine/time/Time.hpp"
#include "engine/tween/Tween.hpp"
#include "engine/ui/Image.hpp"
#include "game/CardArt.hpp"
#include "game/CardLogic.hpp"
#include "game/CardSpritesManager.hpp"
#include "game/Deck.hpp"
#include "game/HintManager.hpp"
#include "game/Table.hpp"
#include "game/TableLayout.hpp"
#include "game/TableSounds.hpp"
#include "game/TableTimings.hpp"

namespace game {

using engine::Vec2;
namespace t = timing;

void Card::Awake() { IndexZ = gameObject().siblingIndex(); }

void Card::Build()
{
    if (back_) return;
    auto make = [&](const char* name, bool active) {
        auto* child = gameObject().CreateChild(name, active);
        child->transform().SetAnchors({0, 0}, {1, 1});
        child->transform().SetSizeDelta({0, 0});
        child->transform().SetAnchoredPosition({0, 0});
        return child;
    };
    back_ = make("Card back", true);
    front_ = make("Card front", false);
    outline_ = make("Outline", false);
    backImage_ = &back_->AddComponent<engine::ui::Image>();
    frontImage_ = &front_->AddComponent<engine::ui::Image>();
    outlineImage_ = &outline_->AddComponent<engine::ui::Image>();
    // The highlight lies over the card, so it must not take the pointer hits meant for it.
    outlineImage_->SetRaycastTarget(false);
    outline_->transform().SetSizeDelta({layout::kOutlineGrow, layout::kOutlineGrow});
    outlineImage_->SetPainted("outline", [](cairo_t* cr, int w, int h) { art::PaintOutline(cr, w, h); });
}

void Card::Init(CardLogic& logic) { CardLogicComponent = &logic; }

// Takes n from 0 to 51, thirteen to a suit: 27 gives type 2 and rank 2, and 51 gives type 3 and
// rank 13. IsDraggable keeps its old value here, unlike in SetIdentity.
void Card::InitWithNumber(int n)
{
    CardNumber = n;
    CardType = n / 13;
    Number = n % 13 + 1;
    CardColor = (CardType == 1 || CardType == 3) ? 1 : 0;
    CardStatus = 0;
    SetBackgroundImg();
}

void Card::SetIdentity(int type, int number, int rank, int color, int status, bool draggable)
{
    CardType = type;
    CardNumber = number;
    Number = rank;
    CardColor = color;
    CardStatus = status;
    IsDraggable = draggable;
    SetBackgroundImg();
}

void Card::SetBackgroundImg()
{
    auto* sprites = CardSpritesManager::instance;
    const bool up = CardStatus == 1;
    front_->SetActive(up);
    back_->SetActive(!up);
    // The sides are switched before this test, so the right one shows even while there is no
    // sprites manager to paint it.
    if (!sprites) return;
    if (up)
        sprites->ShowFace(*frontImage_, CardType, Number);
    else
        sprites->ShowBack(*backImage_);
}

void Card::RestoreBackView()
{
    CardStatus = 0;
    SetBackgroundImg();
}

void Card::SetFaceUp(bool up)
{
    CardStatus = up ? 1 : 0;
    SetBackgroundImg();
}

std::string Card::GetTypeName() const { return CardSpritesManager::suitName(CardType); }

std::string Card::GetTexture(const std::string& back) const
{
    if (CardStatus == 0) return back;
    return GetTypeName() + std::to_string(Number);
}

std::string Card::RankLabel(int rank)
{
    switch (rank) {
        case 1: return "A";
        case 11: return "J";
        case 12: return "Q";
        case 13: return "K";
        default: return std::to_string(rank);
    }
}

Vec2 Card::localPosition() const { return transform().localPosition(); }
void Card::SetPosition(Vec2 p) { transform().SetLocalPosition(p); }
void Card::SetSize(Vec2 size) { transform().SetSize(size); }

// Converts into the space localPosition uses, so the two can be subtracted in OnBeginDrag.
Vec2 Card::PointerToLocal(Vec2 screen) const
{
    auto* parent = transform().parent();
    return parent ? parent->InverseTransformPoint(screen) : screen;
}

void Card::OnBeginDrag(engine::PointerEventData& e)
{
    if (!CardLogicComponent || CardLogicComponent->isAutoCompleteActive() || !IsDraggable || !deck) return;
    dragging_ = true;
    // The place among the siblings is saved before the pile raises the cards; OnEndDrag puts it
    // back.
    IndexZ = gameObject().siblingIndex();
    // The card keeps the offset it had from the finger at the press, so it
    // follows the finger exactly from the first move.
    grabOffset_ = localPosition() - PointerToLocal(e.pressPosition);
    deck->SetCardsToTop(this);
    OnDrag(e);
}

void Card::OnDrag(engine::PointerEventData& e)
{
    if (!dragging_ || !deck) return;
    // With the card at x 100 and the press at 110 the offset is -10, so a finger at 150 puts the
    // card at 140.
    const Vec2 p = PointerToLocal(e.position) + grabOffset_;
    deck->SetPositionFromCard(this, p.x, p.y);
}

void Card::OnEndDrag(engine::PointerEventData&)
{
    if (!dragging_) return;
    dragging_ = false;
    gameObject().SetSiblingIndex(IndexZ);
    // A drop no pile takes goes back with the refusal sound.
    if (CardLogicComponent && !CardLogicComponent->OnDragEnd(this)) world().audio().Play(sounds::kIllegalDrop);
    // deck is read again here because the drop may have moved the card to another pile, or left it
    // without one.
    if (deck) deck->UpdateCardsPosition(false);
}

void Card::CancelDrag() { dragging_ = false; }

void Card::OnPointerClick(engine::PointerEventData&)
{
    if (!CardLogicComponent) return;
    if (deck && deck->Type == DeckType::DECK_TYPE_PACK) {
        if (CardLogicComponent->isAutoCompleteActive()) return;
        CardLogicComponent->OnClickPack();
    }
    // A tap on the pack is counted as well, after it has been handled, unless auto-complete is
    // active.
    ++_tapCount;
}

// The first tap opens a time window, and a second one inside it is a double tap: a draggable card
// goes to the hint manager, another one shakes. When the window has passed the count starts again
// from zero. While the logic is animating nothing is judged, so a window can run out in the
// meantime.
void Card::Update()
{
    if (!CardLogicComponent || CardLogicComponent->animating()) return;
    const double now = time().time;
    if (_tapCount == 2 && now <= _newTime) {
        _tapCount = 0;
        IsDoubleCLickActionStarted = false;
        if (!IsDraggable) {
            DoErrorAnimation();
        } else if (auto* hints = CardLogicComponent->table().hints) {
            hints->HintAndSetByDoubleClick(this);
        }
    } else if (_tapCount == 1 && !IsDoubleCLickActionStarted) {
        // Without this flag the window would be pushed forward on each frame while the count stays
        // at one.
        IsDoubleCLickActionStarted = true;
        _newTime = now + std::chrono::duration<double>(t::kDoubleTapWindow).count();
    }
    if (now > _newTime) {
        _tapCount = 0;
        IsDoubleCLickActionStarted = false;
    }
}

void Card::DoErrorAnimation()
{
    if (!isActiveAndEnabled()) return;
    world().audio().Play(sounds::kIllegalDrop);
    StartRoutine(ErrorShake());
}

engine::Routine Card::ErrorShake()
{
    Table& table = CardLogicComponent->table();
    // A local of the coroutine, so it lives until the whole shake is over and not just until the
    // first wait.
    BlockerHold hold(table);
    outlineImage_->SetAlpha(0);
    outline_->SetActive(true);
    engine::Tween::Fade(*outlineImage_, 1, t::kShakeOutlineIn);
    // The moves are relative and add up to zero: the card stands at -1, 1, -1, 1 and finally 0
    // units from its start.
    static constexpr float kSteps[] = {-1, 2, -2, 2, -1};
    const float unit = layout::kShakeUnit;
    for (std::size_t i = 0; i < std::size(kSteps); ++i) {
        engine::Tween::LocalMoveX(gameObject(), kSteps[i] * unit, t::kShakeStep).SetRelative();
        if (i == 0 && table.prefs.GetInt(keys::kHapticEnabled, 1) == 1) table.services.haptics->Play(platform::HapticPreset::SoftImpact);
        if (i + 1 == std::size(kSteps)) {
            engine::Tween::Fade(*outlineImage_, 0, t::kShakeOutlineOut);
            // The last step waits for the tail instead of the gap, so the outline's fade-out has
            // time to show before the object is switched off.
            co_await engine::WaitForSecondsRealtime(t::kShakeTail);
        } else {
            co_await engine::WaitForSecondsRealtime(t::kShakeGap);
        }
    }
    outline_->SetActive(false);
}

}  // namespace game
