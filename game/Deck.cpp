/*
 * Keeps one pile's cards in a list from bottom to top and makes the card objects follow it.
 * Pushing and popping change the list and the cards' deck pointers at once; the routines then
 * animate the change. FlyToWaste and FlipAfterPop finish by laying the pile out with
 * UpdateCardsPosition and can then hand control back to CardLogic through ActionAfterEachStep.
 * Init has to come first, because the routines reach the table through the CardLogic pointer, and
 * the size and position must be set before cards are placed.
 */
#include "game/Deck.hpp"

#include <cmath>
#include <memory>

#include "engine/core/GameObject.hpp"
#include "engine/core/World.hpp"
#include "engine/tween/Tween.hpp"
#include "engine/tween/TweenManager.hpp"
#include "engine/ui/Image.hpp"
#include "game/Card.hpp"
#include "game/CardLogic.hpp"
#include "game/CardSpritesManager.hpp"
#include "game/Table.hpp"
#include "game/TableLayout.hpp"
#include "game/TableLog.hpp"
#include "game/TableSounds.hpp"
#include "game/TableTimings.hpp"
#include "game/rules/Rules.hpp"

namespace game {

using engine::Tween;
using engine::Vec2;
namespace t = timing;

void Deck::Init(CardLogic& logic, int pileIndex, DeckType type)
{
    CardLogicComponent = &logic;
    DeckNum = pileIndex;
    Type = type;
}

// Both spacings derive from the card size, so they are recomputed together. Cards already in the
// pile keep their old places until UpdateCardsPosition runs.
void Deck::SetCardSize(Vec2 size)
{
    _deckWidth = size.x;
    _deckHeight = size.y;
    _verticalSpace = _deckHeight / layout::kVerticalStepDiv;
    _wasteHorizontalSpace = _deckWidth / layout::kWasteStepDiv;
    transform().SetSize(size);
}

void Deck::SetPilePosition(Vec2 p)
{
    position_ = p;
    transform().SetLocalPosition(p);
}

// The sign carries the direction: a left-handed table fans the waste towards negative x, and
// PlaceOf and FlyToWaste need no case of their own for it.
float Deck::getWasteSpacing() const
{
    const bool left = CardLogicComponent && CardLogicComponent->Orientation == HandOrientation::LEFT;
    return left ? -_wasteHorizontalSpace : _wasteHorizontalSpace;
}

// Gives the resting place of a card from its index and the pile's size. In a waste of five, index
// 4 lies two steps out, index 3 one step, and indices 0 to 2 share the base. With two cards the
// top one is just one step out, so the fan grows from the base.
Vec2 Deck::PlaceOf(int index, int count) const
{
    switch (Type) {
        case DeckType::DECK_TYPE_BOTTOM: return position_ + Vec2{0, _verticalSpace * static_cast<float>(index)};
        case DeckType::DECK_TYPE_WASTE: {
            const Vec2 s{getWasteSpacing(), 0};
            const int fromTop = count - 1 - index;
            if (count <= 1) return position_;
            if (count == 2) return fromTop == 0 ? position_ + s : position_;
            if (fromTop == 0) return position_ + s * 2;
            return fromTop == 1 ? position_ + s : position_;
        }
        default: return position_;
    }
}

// --- cards in and out --------------------------------------------------------

void Deck::PushCard(Card* card, bool animatePack, bool afterMove)
{
    if (!card) return;
    card->deck = this;
    // The card joins the list before the routine starts, since FlyToWaste works out the target
    // from the new card count.
    CardsArray.push_back(card);
    if (Type == DeckType::DECK_TYPE_WASTE) {
        if (isActiveAndEnabled()) StartRoutine(FlyToWaste(card, afterMove));
    } else if (Type == DeckType::DECK_TYPE_PACK && animatePack && card->gameObject().activeSelf()) {
        if (isActiveAndEnabled()) StartRoutine(ReturnToStock(card));
    } else {
        // Face up for the rules; the picture changes when the pile (or the
        // deal) redraws it, so a dealt card does not flash its face in flight.
        card->CardStatus = 1;
    }
}

// Cards must come in bottom to top order and must already have left their old pile: popping them
// afterwards would clear the deck pointer set here. They are not placed here; that is left to
// UpdateCardsPosition.
void Deck::PushCardArray(const std::vector<Card*>& cards)
{
    for (Card* card : cards) {
        card->deck = this;
        card->SetFaceUp(true);
        CardsArray.push_back(card);
    }
    if (!CardLogicComponent || cards.empty()) return;
    Table& table = CardLogicComponent->table();
    if (Type == DeckType::DECK_TYPE_ACE) {
        auto& first = cards.front()->gameObject();
        auto pulse = Tween::Sequence(world());
        pulse.SetLink(first);
        pulse.Append(Tween::Scale(first, t::kFoundationPulseScale, t::kFoundationPulseHalf));
        pulse.Append(Tween::Scale(first, 1.0f, t::kFoundationPulseHalf));
        BurstAt(*cards.front());
        auto& services = table.services;
        // The reward needs an online game, no tutorial and a verified bonus. The card's position
        // is passed by value, so the coins start from where it was at the drop even if it moves
        // on.
        if (services.results->isOnline() && !services.tutorial->tutorialActive() &&
            services.wallet->nftBonusVerified() && isActiveAndEnabled()) {
            StartRoutine(FoundationReward(first.transform().position()));
        }
    }
    // A player who has never stored this setting gets the vibration, as the default is 1.
    if (table.prefs.GetInt(keys::kHapticEnabled, 1) == 1) table.services.haptics->Play(platform::HapticPreset::RigidImpact);
}

// Takes the top card without starting a flip or an after-move step, unlike PopFromCard. An empty
// pile gives null.
Card* Deck::Pop()
{
    if (CardsArray.empty()) return nullptr;
    Card* card = CardsArray.back();
    CardsArray.pop_back();
    card->deck = nullptr;
    return card;
}

// Removes the card and those above it, keeping their order: taking index 4 from a pile of seven
// returns indices 4, 5 and 6 and leaves four cards. A card that is not in the pile gives an empty
// result and starts no routine.
std::vector<Card*> Deck::PopFromCard(Card* card)
{
    std::vector<Card*> out;
    const int at = IndexOf(card);
    if (at < 0) return out;
    out.assign(CardsArray.begin() + at, CardsArray.end());
    CardsArray.resize(static_cast<std::size_t>(at));
    for (Card* c : out) c->deck = nullptr;
    // Started after the list is cut, so that the last entry is the newly uncovered card. It is
    // needed even when nothing will turn over, because it also runs the after-move step.
    if (isActiveAndEnabled()) StartRoutine(FlipAfterPop());
    return out;
}

int Deck::IndexOf(const Card* card) const
{
    for (std::size_t i = 0; i < CardsArray.size(); ++i)
        if (CardsArray[i] == card) return static_cast<int>(i);
    return -1;
}

Card* Deck::GetPreviousFromCard(const Card* card) const
{
    const int at = IndexOf(card);
    return at > 0 ? CardsArray[static_cast<std::size_t>(at - 1)] : nullptr;
}

Card* Deck::getCardParent(const Card* card) const
{
    const int at = IndexOf(card);
    if (at < 0) {
        TableLog().Info("get card parent, card not in list!");
        return nullptr;
    }
    return at > 0 ? CardsArray[static_cast<std::size_t>(at - 1)] : nullptr;
}

// --- overlap ------------------------------------------------------------------

bool Deck::OverlapWithCard(const Card* card) const
{
    // A card's own pile is never a drop target for it.
    if (!card || card->deck == this) return false;
    const float a = position_.x;
    // The vertical test uses the place of the top card, so a long pile is hit at its lower end and
    // not at its base. An empty pile uses its own position.
    const float c = CardsArray.empty() ? position_.y : PlaceOf(GetCardNums() - 1, GetCardNums()).y;
    const float w = _deckWidth, h = _deckHeight;
    const Vec2 p = card->localPosition();
    const float e = p.x, g = p.y;
    const float m = layout::kOverlapShare * w;
    // The two cards must share at least m of their width. If the share were a quarter and the
    // width 100, a sideways offset of up to 75 would count. Vertically, touching edges are enough.
    const bool horizontal = (a <= e && a + w >= e + m) || (a >= e && a <= e + w - m);
    const bool vertical = (c >= g && c <= g + h) || (c <= g && g <= c + h);
    return horizontal && vertical;
}

// --- layout --------------------------------------------------------------------

void Deck::UpdateCardsPosition(bool firstTime)
{
    const int n = GetCardNums();
    for (int i = 0; i < n; ++i) {
        Card* card = CardsArray[static_cast<std::size_t>(i)];
        // Going from bottom to top and making each card the last sibling leaves the top card drawn
        // over the rest.
        card->gameObject().SetAsLastSibling();
        card->SetPosition(PlaceOf(i, n));
        // The one place the draggable flags are set: from the rules' view of
        // the table's position.
        card->IsDraggable = CardLogicComponent && CardLogicComponent->draggableAt(DeckNum, i);
        if (Type == DeckType::DECK_TYPE_PACK) {
            card->RestoreBackView();
            continue;
        }
        // The top card always ends face up. The ones below are turned down just on the first
        // layout: four cards give three down and one up. Later layouts leave their status alone,
        // so face-up runs survive.
        if (i == n - 1)
            card->CardStatus = 1;
        else if (firstTime)
            card->CardStatus = 0;
        card->SetBackgroundImg();
    }
    UpdateCardsActiveStatus();
}

// Deactivates cards buried too deep to be seen. With ten waste cards, indices 6 to 9 stay active:
// the three fanned ones and one beneath. In a pile smaller than the limit the threshold is zero or
// negative, so every card shows.
void Deck::UpdateCardsActiveStatus()
{
    const int n = GetCardNums();
    int visible = n;
    if (Type == DeckType::DECK_TYPE_ACE || Type == DeckType::DECK_TYPE_WASTE) visible = 4;
    if (Type == DeckType::DECK_TYPE_PACK) visible = 2;
    for (int i = 0; i < n; ++i) {
        auto& go = CardsArray[static_cast<std::size_t>(i)]->gameObject();
        const bool show = i >= n - visible;
        if (!show && go.activeSelf()) {
            // A hidden card's tweens would wait, frozen half way, until it
            // shows again: end them here (the layout has placed it already).
            world().tweens().Kill(go, false);
            // A turn or pulse cut short leaves the card at some odd angle or scale, so both are
            // put back before it is hidden.
            go.transform().SetLocalRotationY(0);
            go.transform().SetLocalScale(1.0f);
        }
        go.SetActive(show);
    }
}

// Raises the card and those lying on it in list order, which keeps their stacking among
// themselves.
void Deck::SetCardsToTop(const Card* card)
{
    const int at = IndexOf(card);
    if (at < 0) return;
    for (std::size_t i = static_cast<std::size_t>(at); i < CardsArray.size(); ++i)
        CardsArray[i]->gameObject().SetAsLastSibling();
}

// Moves a held run: the given card goes to the point and each following one a tableau step
// further. The list and deck pointers stay unchanged, so UpdateCardsPosition can put the run back.
void Deck::SetPositionFromCard(const Card* card, float x, float y)
{
    const int at = IndexOf(card);
    if (at < 0) return;
    for (std::size_t i = static_cast<std::size_t>(at); i < CardsArray.size(); ++i) {
        CardsArray[i]->SetPosition({x, y});
        y += _verticalSpace;
    }
}

void Deck::RestoreInitialState()
{
    for (Card* card : CardsArray) {
        card->RestoreBackView();
        card->deck = nullptr;
    }
    CardsArray.clear();
}

void Deck::SetBackgroundImg(const std::string& name)
{
    // The name is kept even when there is no placeholder image to paint.
    backgroundName_ = name;
    if (!placeholder_) return;
    std::optional<art::Placeholder> kind;
    if (name == "pack_deck_rotate") kind = art::Placeholder::StockRotate;
    else if (name == "pack_deck_none") kind = art::Placeholder::StockNone;
    else if (name == "tableau") kind = art::Placeholder::Tableau;
    else if (name == "foundation") kind = art::Placeholder::Foundation;
    if (!kind) {
        placeholder_->SetAlpha(0);  // still takes the stock's taps
        return;
    }
    placeholder_->SetAlpha(1);
    const art::Placeholder k = *kind;
    placeholder_->SetPainted("pile/" + name, [k](cairo_t* cr, int w, int h) { art::PaintPlaceholder(cr, w, h, k); });
}

void Deck::OnPointerClick(engine::PointerEventData&)
{
    if (Type != DeckType::DECK_TYPE_PACK || !CardLogicComponent) return;
    if (CardLogicComponent->isAutoCompleteActive()) return;
    CardLogicComponent->OnClickPack();
}

// --- animations ----------------------------------------------------------------

namespace {

// A quarter turn about the vertical axis, the picture changed at the edge,
// then the second quarter back to flat.
void HalfFlip(Card& card, float firstTo, float secondFrom, engine::Duration half, bool faceUpAfter)
{
    // The card should start flat. At 90 degrees it is edge-on, so changing the picture and jumping
    // to the opposite angle cannot be seen, and the second quarter ends at 0 without a mirrored
    // face. The whole turn takes twice the given half.
    auto& go = card.gameObject();
    Tween::RotateY(go, firstTo, half, engine::RotateMode::FastBeyond360)
        .SetEase(engine::Ease::Linear)
        .OnComplete([&card, &go, secondFrom, half, faceUpAfter] {
            card.SetFaceUp(faceUpAfter);
            go.transform().SetLocalRotationY(secondFrom);
            Tween::RotateY(go, 0, half, engine::RotateMode::FastBeyond360).SetEase(engine::Ease::Linear);
        });
}

}  // namespace

engine::Routine Deck::FlyToWaste(Card* card, bool afterMove)
{
    Table& table = CardLogicComponent->table();
    BlockerHold hold(table);
    auto& go = card->gameObject();
    go.transform().SetLocalRotationY(0);
    go.SetActive(true);
    go.SetAsLastSibling();
    const int n = GetCardNums();
    Tween::LocalMove(go, PlaceOf(n - 1, n), t::kWasteFlight);
    HalfFlip(*card, -90, 90, t::kWasteTurnHalf, true);
    // Adding a card moves older ones only from the fourth on. With five, index 3 slides from two
    // steps to one and index 2 from one step to the base. With three or fewer, the older cards
    // already lie where PlaceOf wants them.
    if (n > 3) {
        Tween::LocalMove(CardsArray[static_cast<std::size_t>(n - 2)]->gameObject(),
                         position_ + Vec2{getWasteSpacing(), 0}, t::kWasteFlight);
        Tween::LocalMove(CardsArray[static_cast<std::size_t>(n - 3)]->gameObject(), position_, t::kWasteFlight);
    }
    co_await engine::WaitForSecondsRealtime(t::kWasteSettle);
    UpdateCardsPosition(false);
    // Released before the after-move step, so that step does not run under this routine's own
    // hold.
    hold.Release();
    if (afterMove) CardLogicComponent->ActionAfterEachStep(false);
}

engine::Routine Deck::ReturnToStock(Card* card)
{
    Table& table = CardLogicComponent->table();
    // The routine ends at once while the card is still flying, so the hold has to live in the
    // tween's callback. It is shared because BlockerHold cannot be copied.
    auto hold = std::make_shared<BlockerHold>(table);
    auto& go = card->gameObject();
    Tween::LocalMove(go, position_, t::kReturnFlight).OnComplete([hold] { hold->Release(); });
    HalfFlip(*card, 90, -90, t::kReturnTurnHalf, false);
    co_return;
}

engine::Routine Deck::FlipAfterPop()
{
    // During auto-complete this skips the flip, the layout and the after-move step alike.
    if (CardLogicComponent->isAutoCompleteActive()) co_return;
    Table& table = CardLogicComponent->table();
    BlockerHold hold(table);
    if (Type == DeckType::DECK_TYPE_BOTTOM && !CardsArray.empty() && CardsArray.back()->CardStatus == 0) {
        Card* top = CardsArray.back();
        top->gameObject().transform().SetLocalRotationY(0);
        HalfFlip(*top, -90, 90, t::kFlipHalf, true);
        world().audio().Play(sounds::kFlip);
    }
    // The wait applies whether or not a card was turned. The layout must follow the flip, since it
    // marks the top card face up and would spoil the test above if it ran first.
    co_await engine::WaitForSecondsRealtime(t::kFlipHold);
    UpdateCardsPosition(false);
    co_await engine::NextFrame();
    // The hold lasts until the routine ends, so input is still blocked during this step.
    CardLogicComponent->ActionAfterEachStep(true);
}

engine::Routine Deck::FoundationReward(Vec2 from)
{
    auto& wallet = *CardLogicComponent->table().services.wallet;
    // Minus one means no answer yet. An answer of 0 ends the wait but shows no coins and adds
    // nothing.
    int granted = -1;
    wallet.TryAddNextWinToWallet([&granted](int amount) { granted = amount; });
    co_await engine::WaitUntil([&granted] { return granted >= 0; });
    if (granted <= 0) co_return;
    world().audio().Play(sounds::kCoins);
    wallet.spawnSats(granted, from.x, from.y);
    co_await engine::WaitForSecondsRealtime(t::kRewardAddDelay);
    wallet.addToWalletValue(granted);
    co_await engine::WaitForSecondsRealtime(t::kRewardAfterAdd);
    // Checked again because the verification may have changed during the waits.
    if (!wallet.nftBonusVerified()) co_return;
    co_await engine::WaitForSecondsRealtime(t::kRewardNftDelay);
    // The server credits the boosted win rounded down; the shown bonus is
    // the same part of it, so the header lands on the ledger's figure.
    const int bonus = static_cast<int>(std::floor(granted * wallet.nftMultiplier()));
    // A grant of 15 with a multiplier of 0.5 gives 7.5, so 7 bonus coins are shown and later
    // added.
    wallet.spawnSatsNFT(bonus);
    co_await engine::WaitForSecondsRealtime(t::kRewardNftAddDelay);
    wallet.addToWalletValue(bonus);
    co_await engine::WaitForSecondsRealtime(t::kRewardNftTail);
}

void Deck::BurstAt(const Card& card)
{
    Table& table = CardLogicComponent->table();
    engine::GameObject* layer = table.effectsLayer;
    // The burst is decoration, so without a layer or sprites it is skipped and the move goes on.
    if (!layer || !table.sprites) return;
    constexpr int kParticles = 10;
    const float size = _deckWidth * 0.22f;
    for (int i = 0; i < kParticles; ++i) {
        auto* p = layer->CreateChild("Burst");
        p->transform().SetAnchors({0, 0}, {0, 0});
        p->transform().SetSize({size, size});
        p->transform().SetLocalPosition(position_);
        auto& image = p->AddComponent<engine::ui::Image>();
        image.SetRaycastTarget(false);
        table.sprites->ShowSuitIcon(image, card.CardType);
        // Ten particles leave 36 degrees apart, and their reach cycles through 0.8, 1.05 and 1.3
        // card widths. Particle 4 flies at 144 degrees to 1.05 widths.
        const float angle = static_cast<float>(i) * 360.0f / kParticles * engine::kDegToRad;
        const float reach = _deckWidth * (0.8f + 0.25f * static_cast<float>(i % 3));
        const auto life = t::kFoundationBurst;
        Tween::LocalMove(*p, position_ + Vec2{std::cos(angle) * reach, std::sin(angle) * reach}, life)
            .SetEase(engine::Ease::OutCubic);
        Tween::Scale(*p, 0.4f, life).SetEase(engine::Ease::InQuad);
        // The three tweens last equally long, so the particle is destroyed as its move and shrink
        // end too.
        Tween::Fade(image, 0, life).SetEase(engine::Ease::InQuad).OnComplete([p] { engine::Destroy(p); });
    }
}

}  // namespace game
