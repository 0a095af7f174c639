/*
 * Plays changes of the table as timed moves of the card objects, in coroutines that share the
 * `CardLogic` they were given. `Collect` gathers the cards, resets the phase and asks `Shuffle`
 * for the next deal; `Deal` lays out the tableau and is what sets the phase to `Playing`.
 * `DrawThree` moves the cards of one tap, or hands over to `TurnOver` when the tap drew nothing.
 * Tweens are started and not awaited, so the fixed waits between steps set the pace. Faces and
 * draggability are read from the rules position, not decided here.
 */
#include "game/TableAnimations.hpp"

#include <vector>

#include "engine/core/GameObject.hpp"
#include "engine/core/World.hpp"
#include "engine/tween/Tween.hpp"
#include "game/Card.hpp"
#include "game/CardLogic.hpp"
#include "game/Deck.hpp"
#include "game/HintManager.hpp"
#include "game/Table.hpp"
#include "game/TableSounds.hpp"
#include "game/TableTimings.hpp"

namespace game {

using engine::Tween;
using engine::Vec2;
namespace t = timing;

// `hold` lives in the coroutine's frame, so it lasts across every wait until the routine ends.
engine::Routine TableAnimations::Deal()
{
    CardLogic& l = logic_;
    Table& table = l.table();
    BlockerHold hold(table);
    Deck* pack = l.PackDeck;
    pack->UpdateCardsPosition(true);
    // `Collect` leaves the cards it gathered inactive except one, so all of the stock is switched
    // on again before the deal.
    for (Card* c : pack->CardsArray) c->gameObject().SetActive(true);
    l.world().audio().Play(sounds::kDeal);
    co_await engine::WaitForSecondsRealtime(t::kDealStart);

    struct Step {
        int i, j;
        Card* card;
    };
    // Cards are popped column by column but fly row by row, so the whole plan is made first.
    // Column 2 gets the 4th, 5th and 6th card popped, while the first row to fly is made of the
    // 1st, 2nd, 4th, 7th, 11th, 16th and 22nd.
    std::vector<Step> plan;
    for (int c = 0; c < rules::kTableauCount; ++c)
        for (int r = 0; r <= c; ++r) plan.push_back({c, r, pack->Pop()});
    for (int r = 0; r < rules::kTableauCount; ++r) {
        for (const Step& s : plan) {
            if (s.j != r || !s.card) continue;
            Deck* pile = l.BottomDeckArray[static_cast<std::size_t>(s.i)];
            auto& go = s.card->gameObject();
            go.SetActive(true);
            go.SetAsLastSibling();
            pile->PushCard(s.card);
            Tween::LocalMove(go, pile->position() + Vec2{0, pile->_verticalSpace * static_cast<float>(s.j)},
                             t::kDealFlight);
            // The card turns only after this wait, so it leaves the stock with the picture it had
            // there.
            co_await engine::WaitForSecondsRealtime(t::kDealStep);
            // The dealt position says how the card lies; the picture follows.
            const int at = pile->IndexOf(s.card);
            s.card->CardStatus = l.position().at(pile->DeckNum, at).faceUp() ? 1 : 0;
            s.card->IsDraggable = l.draggableAt(pile->DeckNum, at);
            s.card->SetBackgroundImg();
        }
    }
    pack->UpdateCardsPosition(true);
    l.WasteDeck->UpdateCardsPosition(true);
    co_await engine::WaitForSecondsRealtime(t::kDealEnd);
    l.SetPackDeckBg();
    if (table.hints) table.hints->UpdateAvailableForDragCards(false);
    l.state_.setPhase(TablePhase::Playing);
}

// The phase changes before the first wait, so code that runs between the steps already sees
// `Collecting`. Cards lying in the stock stay put; with none elsewhere the flights are skipped and
// the new deal follows at once.
engine::Routine TableAnimations::Collect()
{
    CardLogic& l = logic_;
    Table& table = l.table();
    l.state_.setPhase(TablePhase::Collecting);
    BlockerHold hold(table);
    if (table.hints) table.hints->ResetHint();
    const Vec2 gather = l.WasteDeck->position() + Vec2{l.WasteDeck->getWasteSpacing(), 0};
    std::vector<Card*> moved;
    for (Card* card : l.CardsArray) {
        if (card->deck == l.PackDeck) continue;
        auto& go = card->gameObject();
        go.SetActive(true);
        go.SetAsLastSibling();
        Tween::LocalMove(go, gather, t::kCollectFlight);
        moved.push_back(card);
        co_await engine::WaitForSecondsRealtime(t::kCollectGap);
    }
    if (!moved.empty()) {
        // The last card to fly was also the last raised to the top, so it alone can stand for the
        // whole heap on the way to the stock.
        Card* kept = moved.back();
        co_await engine::WaitForSecondsRealtime(t::kCollectHide);
        for (Card* c : moved)
            if (c != kept) c->gameObject().SetActive(false);
        co_await engine::WaitForSecondsRealtime(t::kCollectPause);
        auto& go = kept->gameObject();
        Tween::LocalMove(go, l.PackDeck->position(), t::kCollectToStock);
        // A face-up card is turned in two halves: 0 to 90 degrees, then -90 to 0. The picture
        // changes at 90, where the card is edge-on, and the jump to -90 keeps the back from
        // appearing mirrored.
        if (kept->CardStatus == 1) {
            const auto half = t::kCollectTurnHalf;
            Tween::RotateY(go, 90, half, engine::RotateMode::FastBeyond360)
                .SetEase(engine::Ease::Linear)
                .OnComplete([kept, &go, half] {
                    kept->RestoreBackView();
                    go.transform().SetLocalRotationY(-90);
                    Tween::RotateY(go, 0, half, engine::RotateMode::FastBeyond360).SetEase(engine::Ease::Linear);
                });
        }
        co_await engine::WaitForSecondsRealtime(t::kCollectEnd);
        go.transform().SetLocalRotationY(0);
    }
    l.state_.setPhase(TablePhase::NoDeal);
    l.dealRoutine_ = {};
    l.Shuffle(false, false);
}

// A tap that drew nothing starts `TurnOver` as its own routine and ends here, so
// `ActionAfterEachStep` is not reached and no move is counted.
engine::Routine TableAnimations::DrawThree(rules::StockTap tap)
{
    CardLogic& l = logic_;
    l.BeginAnimating(t::kDrawHold);
    if (tap.kind != rules::StockTapKind::Drew) {
        l.StartRoutine(TurnOver());
        co_return;
    }
    for (int drawn = 0; drawn < tap.cards;) {
        // The flights run no after-move step of their own: the tap counts once.
        l.WasteDeck->PushCard(l.PackDeck->Pop(), false, false);
        l.PackDeck->UpdateCardsPosition(false);
        // Leaving here skips the gap after the last card: three cards take two gaps, then the
        // settle wait.
        if (++drawn == tap.cards) break;
        co_await engine::WaitForSecondsRealtime(t::kDrawThreeGap);
    }
    co_await engine::WaitForSecondsRealtime(t::kDrawThreeSettle);
    l.ActionAfterEachStep(false);
}

engine::Routine TableAnimations::TurnOver()
{
    CardLogic& l = logic_;
    l.BeginAnimating(t::kTurnOverHold);
    // The count is taken before the loop because each `Pop` shrinks the waste. Moving from the top
    // reverses the order: a waste of A, B, C with C on top puts C into the stock first and A last,
    // so A is drawn first again.
    const int n = l.WasteDeck->GetCardNums();
    for (int i = 0; i < n; ++i) {
        Card* card = l.WasteDeck->Pop();
        l.PackDeck->PushCard(card, true);
        // Only the first `kTurnOverPacedCards` cards wait; the rest follow without a pause, which
        // bounds the time a long waste takes.
        if (i < t::kTurnOverPacedCards) co_await engine::WaitForSecondsRealtime(t::kTurnOverGap);
    }
    co_await engine::WaitForSecondsRealtime(t::kTurnOverSettle);
    l.PackDeck->UpdateCardsPosition(false);
    l.WasteDeck->UpdateCardsPosition(false);
    // A turn-over counts no move, but the stock's picture and the hints must
    // follow the new position (a hint could otherwise name a stock card).
    l.SetPackDeckBg();
    if (l.table().hints) l.table().hints->UpdateAvailableForDragCards(false);
}

}  // namespace game
