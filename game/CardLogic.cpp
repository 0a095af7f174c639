/*
 * Keeps a game of cards running from deal to win, holding the same table twice: as the rules'
 * position in state_ and as card objects lying in piles. Shuffle fills the card numbers, puts the
 * objects on the stock and starts the deal; stock taps and drops then save an undo snapshot,
 * change state_ and move the objects after it. ActionAfterEachStep is the follow-up to a move: it
 * refreshes the hints, compares the two tables and looks for a win, lost cards and a dead end.
 * Attach has to hand over the piles and cards before a deal or a move can use them. The phase in
 * state_, the count of animation holds and the stored routine handles decide when input is
 * refused.
 */
#include "game/CardLogic.hpp"

#include <bitset>
#include <random>

#include "engine/core/GameObject.hpp"
#include "engine/core/World.hpp"
#include "engine/tween/Tween.hpp"
#include "engine/ui/CanvasGroup.hpp"
#include "game/AutoComplete.hpp"
#include "game/Card.hpp"
#include "game/CardSpritesManager.hpp"
#include "game/GameManager.hpp"
#include "game/GameplayScreen.hpp"
#include "game/HintManager.hpp"
#include "game/InputBlocker.hpp"
#include "game/LevelCompleteAnimation.hpp"
#include "game/Table.hpp"
#include "game/TableLog.hpp"
#include "game/TablePopups.hpp"
#include "game/TableSounds.hpp"
#include "game/TableTimings.hpp"
#include "game/UndoPerformer.hpp"
#include "game/rules/Rules.hpp"
#include "game/rules/Solver.hpp"

namespace game {

using engine::Tween;
using engine::Vec2;
namespace t = timing;

namespace {
// The out-of-moves proof runs inside a frame: a budget in positions
// (deterministic; about 30 ms on a desktop, under 50 on a phone's core).
constexpr std::uint64_t kOutOfMovesProofNodes = 30'000;
}  // namespace

// --- the blocker hold --------------------------------------------------------

BlockerHold::BlockerHold(Table& table) : table_(&table)
{
    // A table without a blocker leaves the hold empty, so Release has nothing to undo later.
    if (table.blocker)
        table.blocker->showInputBlocker();
    else
        table_ = nullptr;
}

// The source is emptied, so one show is matched by one hide however often the hold is moved.
BlockerHold::BlockerHold(BlockerHold&& o) noexcept : table_(std::exchange(o.table_, nullptr)) {}

BlockerHold& BlockerHold::operator=(BlockerHold&& o) noexcept
{
    // The hold already owned is released before the new one is taken over, otherwise its show
    // would never be matched by a hide. Self-assignment is left out because it would drop the
    // hold.
    if (this != &o) {
        Release();
        table_ = std::exchange(o.table_, nullptr);
    }
    return *this;
}

void BlockerHold::Release()
{
    // The pointer is cleared before the blocker is called, which makes a second Release do
    // nothing.
    if (auto* table = std::exchange(table_, nullptr))
        if (table->blocker) table->blocker->hideInputBlocker();
}

// --- set-up ------------------------------------------------------------------

namespace {

// The platform's uniform generator; the game does not seed it.
class PlatformRandom final : public rules::RandomSource {
public:
    // The upper bound is exclusive: (0, 52) gives 0 to 51.
    int RandomIntegerBetween(int min, int max) override
    {
        // An empty or reversed range returns min, since the distribution below needs its lower
        // bound to be no greater than its upper one.
        if (max <= min) return min;
        // uniform_int_distribution includes both ends, hence max - 1.
        return std::uniform_int_distribution<int>(min, max - 1)(engine_);
    }

private:
    // Seeded once per object; the table keeps the object, so later deals continue the same
    // sequence instead of reseeding.
    std::mt19937 engine_{std::random_device{}()};
};

// The tournament's seeded sequence, through its controller.
class TournamentRandom final : public rules::RandomSource {
public:
    explicit TournamentRandom(TournamentHooks& hooks) : hooks_(hooks) {}
    int RandomIntegerBetween(int min, int max) override { return hooks_.RandomIntegerBetween(min, max); }

private:
    // Held by reference, so the hooks must outlive this object; GenerateRandomCardNums creates it
    // as a local for one deal.
    TournamentHooks& hooks_;
};

// Budget of the "winnable deals only" search, per deal and in deals.
constexpr std::uint64_t kWinnableDealNodes = 400'000;
// With the node budget above, the worst case is 40 x 400,000 = 16 million nodes for one request.
constexpr int kWinnableDealAttempts = 40;

}  // namespace

void CardLogic::Awake()
{
    CardNumberArray.fill(0);
    // A generator already placed in the table is kept, so the sequence can be supplied from
    // outside.
    if (!table_.random) table_.random = std::make_shared<PlatformRandom>();
    updateBGAndCards();
}

void CardLogic::Start() { updateCardRule(); }

// Each pile's index in the array is also its number in the rules, so the order of `piles` matters.
// Ownership is not taken here: the arrays hold plain pointers, and piles and cards must stay alive
// as long as they are used.
void CardLogic::Attach(std::array<Deck*, rules::kPileCount> piles, std::vector<Card*> cards)
{
    AllDeckArray = piles;
    for (int i = 0; i < rules::kPileCount; ++i) {
        Deck* d = piles[static_cast<std::size_t>(i)];
        d->Init(*this, i, rules::deckTypeOf(i));
        // Foundations use their pile number directly as the index, while tableau piles are shifted
        // down by kFirstTableau so that the first one lands at 0.
        if (rules::isFoundation(i)) AceDeckArray[static_cast<std::size_t>(i)] = d;
        if (rules::isTableau(i)) BottomDeckArray[static_cast<std::size_t>(i - rules::kFirstTableau)] = d;
    }
    WasteDeck = piles[rules::kWaste];
    PackDeck = piles[rules::kStock];
    CardsArray = std::move(cards);
    for (Card* c : CardsArray) c->Init(*this);
}

// Numbers the cards 0, 1, 2 and so on in array order without moving them between piles, then
// rebuilds state_ from what the piles now show. The undo history is reset last, because its
// entries describe the cards under their former numbers.
void CardLogic::InitCardLogic()
{
    for (std::size_t i = 0; i < CardsArray.size(); ++i) {
        Card* card = CardsArray[i];
        card->Init(*this);
        card->InitWithNumber(static_cast<int>(i));
    }
    for (Deck* d : AllDeckArray) d->UpdateCardsPosition(false);
    // The piles keep their cards under new identities: the position follows
    // them, and the draggable flags follow the position.
    state_.reset(positionFromView());
    for (Deck* d : AllDeckArray) d->UpdateCardsPosition(false);
    if (table_.undo) table_.undo->ResetUndoStates();
}

void CardLogic::GenerateRandomCardNums()
{
    TableLog().Info("[SEED] generate random cards");
    auto& tournaments = *table_.services.tournaments;
    TournamentRandom seeded(tournaments);
    // A deal can be asked for before the table first woke (a hidden screen).
    if (!table_.random) table_.random = std::make_shared<PlatformRandom>();
    // An active tournament takes its numbers from the hooks, which makes the deal follow the
    // tournament's sequence; otherwise the table's own generator is used.
    rules::RandomSource& source =
        tournaments.isTournamentActive() ? static_cast<rules::RandomSource&>(seeded) : *table_.random;
    auto order = rules::GenerateRandomCardNums(source);
    if (tournaments.isTournamentActive()) tournaments.dealGenerated();
    // The optional "winnable deals only": ordinary random deals are drawn
    // again until the solver proves one winnable.
    if (!tournaments.isTournamentActive() && table_.prefs.GetInt(keys::kWinnableDealsOnly, 0) == 1) {
        // The solver stays in the table and is shared with the out-of-moves check. Whichever of
        // the two runs first creates it, with 2^20 = 1,048,576 here and 2^18 = 262,144 there.
        if (!table_.solver) table_.solver = std::make_shared<rules::Solver>(std::size_t{1} << 20);
        rules::SolverBudget budget;
        budget.maxNodes = kWinnableDealNodes;
        // The search draws from the same source and proves deals under the draw rule in force now.
        // If none is proven within the budget, the ordinary deal drawn above stays in `order` and
        // is used.
        auto winnable = rules::generateWinnableDeal(source, CurrentRule, *table_.solver, budget, kWinnableDealAttempts);
        if (winnable)
            order = winnable->order;
        else
            TableLog().Warning("no deal proven winnable: " + winnable.error());
    }
    if (!order) {
        TableLog().Error("deal generation failed: " + order.error());
        return;
    }
    InitSpecificCardNums(*order);
}

void CardLogic::InitSpecificCardNums(const rules::DealOrder& nums)
{
    for (int i = 0; i < rules::CARD_NUMS; ++i) CardNumberArray[static_cast<std::size_t>(i)] = nums[static_cast<std::size_t>(i)];
}

// With collectCards only the collecting animation is started and nothing is dealt in this call.
// With bReplay the numbers in CardNumberArray are left alone, so the same deal is laid out again.
void CardLogic::Shuffle(bool bReplay, bool collectCards)
{
    // One deal at a time: a deal or collect still running is replaced.
    if (dealRoutine_.running()) StopRoutine(dealRoutine_);
    // The stopped routine can no longer end its own phase, so the table is taken out of dealing
    // here.
    if (dealing()) state_.setPhase(TablePhase::NoDeal);
    if (collectCards) {
        if (isActiveAndEnabled()) dealRoutine_ = StartRoutine(animations_.Collect());
        return;
    }
    // A new deal leaves nothing of the last one behind: no hint or run in
    // flight, no history, no record, no counts of hints and undos.
    if (table_.hints) table_.hints->ResetHint();
    if (table_.autoComplete) table_.autoComplete->StopAutoComplete();
    // Drags are cancelled before the piles are reset, so no card is still being held when it is
    // put back on the stock.
    for (Card* c : CardsArray) c->CancelDrag();
    state_.setPhase(TablePhase::NoDeal);
    if (table_.session) table_.session->InitMenuView(false);
    if (table_.undo) table_.undo->ResetUndoStates();
    GameManager::hintsUsed = 0;
    GameManager::undosUsed = 0;
    RestoreInitialState();
    if (!bReplay) GenerateRandomCardNums();
    // All cards go onto the stock in deal order, turned and scaled back to neutral in case an
    // animation was cut short.
    for (std::size_t i = 0; i < CardsArray.size(); ++i) {
        Card* card = CardsArray[i];
        card->InitWithNumber(CardNumberArray[i]);
        card->gameObject().transform().SetLocalRotationY(0);
        card->gameObject().transform().SetLocalRotation(0);
        card->gameObject().transform().SetLocalScale(1.0f);
        card->gameObject().SetName("Card_" + card->GetTypeName() + "_" + std::to_string(card->Number));
        PackDeck->PushCard(card, false);
    }
    if (table_.hints) table_.hints->Clear();
    rules::DealOrder order{};
    // The position is built from the same numbers the card objects received above, so both start
    // from one deal.
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint8_t>(CardNumberArray[i]);
    state_.beginDeal(rules::dealPosition(order));
    if (isActiveAndEnabled()) dealRoutine_ = StartRoutine(animations_.Deal());
    if (table_.popups) {
        table_.popups->Hide(PopupId::OutOfMoves, false);
        table_.popups->Hide(PopupId::AutoComplete, false);
    }
    if (table_.bottomButtons)
        if (auto* group = table_.bottomButtons->GetComponent<engine::ui::CanvasGroup>()) group->SetAlpha(1);
}

// --- the stock -----------------------------------------------------------------

void CardLogic::BeginAnimating(engine::Duration length)
{
    // Only Playing turns into Drawing; a table that is dealing or already won keeps its phase.
    if (state_.phase() == TablePhase::Playing) state_.setPhase(TablePhase::Drawing);
    // Holds may overlap, so they are counted. With two running, the first to end leaves 1 and the
    // phase stays Drawing; the second brings it to 0 and play resumes.
    ++animatingHolds_;
    StartRoutine(HoldAnimating(length));
}

engine::Routine CardLogic::HoldAnimating(engine::Duration length)
{
    // The clean-up sits in a destructor so that it also happens when the routine is stopped and
    // its frame destroyed during the wait. The destructor body runs before the `hold` member is
    // destroyed, so the phase is back before the blocker is released.
    struct Release {
        CardLogic* self;
        BlockerHold hold;
        ~Release()
        {
            if (--self->animatingHolds_ <= 0) {
                self->animatingHolds_ = 0;
                // A phase set in the meantime, such as Won, is not overwritten.
                if (self->state_.phase() == TablePhase::Drawing) self->state_.setPhase(TablePhase::Playing);
            }
        }
    } release{this, BlockerHold(table_)};
    co_await engine::WaitForSecondsRealtime(length);
}

void CardLogic::OnClickPack()
{
    if (animating()) {
        TableLog().Info("on click pack animating!");
        return;
    }
    if (won() || dealing() || !isActiveAndEnabled()) return;
    if (!table_.services.tutorial->allowsStockTap()) return;
    // The snapshot has to be taken before tapStock, which changes the position at once; afterwards
    // undo would record the result of the tap.
    WriteUndoState();
    // The tutorial draws one card at a time whatever the setting.
    const bool three = CurrentRule == DeckRule::THREE_RULE && !table_.services.tutorial->tutorialActive();
    const rules::StockTap tap = state_.tapStock(three ? DeckRule::THREE_RULE : DeckRule::ONE_RULE);
    if (tap.kind != rules::StockTapKind::Nothing) world().audio().Play(sounds::kStock);
    // In three-card mode every kind of tap, turning over included, is handed to the one animation
    // routine, so the switch below serves single draws only.
    if (three) {
        StartRoutine(animations_.DrawThree(tap));
        return;
    }
    switch (tap.kind) {
        case rules::StockTapKind::Drew: {
            BeginAnimating(t::kDrawHold);
            // state_ has already drawn this card; the objects catch up here by moving the stock's
            // top card to the waste.
            WasteDeck->PushCard(PackDeck->Pop());
            PackDeck->UpdateCardsPosition(false);
            break;
        }
        case rules::StockTapKind::TurnedOver:
            StartRoutine(animations_.TurnOver());
            break;
        case rules::StockTapKind::Nothing:
            break;
    }
}

// --- after every move ------------------------------------------------------------

void CardLogic::ActionAfterEachStep(bool checkPossibleMoves)
{
    // The order counts: the hint lists are refreshed before the check for possible moves reads
    // them, and the win is settled first so that a won deal is not reported as stuck.
    SetPackDeckBg();
    if (table_.session) table_.session->CardMove(false);
    if (table_.hints) {
        if (isAutoCompleteActive())
            table_.hints->UpdateAvailableForAutoCompleteCards();
        else
            table_.hints->UpdateAvailableForDragCards(false);
    }
    // A mismatch is only logged; neither the objects nor the position are corrected.
    if (!viewMatchesPosition()) TableLog().Error("the card objects do not show the table's position");
    CheckWinGame();
    checkAllCardsAreThere();
    if (checkPossibleMoves) checkThereArePossibleMoves();
    if (table_.services.tutorial->tutorialActive()) table_.services.tutorial->showNextStep();
}

void CardLogic::CheckWinGame()
{
    // won() stops a second pass once the win has been handled, while state_.won() asks whether the
    // cards themselves are in a winning position.
    if (won() || !state_.won()) return;
    state_.setPhase(TablePhase::Won);
    world().audio().Play(sounds::kWin);
    // A won deal has nothing left to auto-complete.
    if (table_.popups) table_.popups->Hide(PopupId::AutoComplete, false);
    if (table_.session) table_.session->StopGameTimer();
    if (table_.undo) table_.undo->DeleteLastGame();
    // Without a celebration the result is submitted directly; with one, this method leaves
    // everything after the start to it.
    if (table_.celebration)
        table_.celebration->StartAnimation();
    else if (table_.session)
        table_.session->SubmitGameWon();
}

bool CardLogic::checkAllCardsAreThere()
{
    // The cards of the position, not the objects: a card object can only
    // show one card, but a damaged restore can leave piles short.
    if (state_.complete()) return true;
    // The set counts different cards, which tells duplicates from losses: 52 cards with one of
    // them twice are logged as 52 cards, 51 distinct.
    std::bitset<rules::CARD_NUMS> seen;
    const rules::Position& pos = state_.position();
    for (int p = 0; p < rules::kPileCount; ++p)
        for (rules::Card c : pos.pile(p)) seen.set(static_cast<std::size_t>(c.CardNumber()));
    TableLog().Error("integrity check failed: " + std::to_string(pos.total()) + " cards, " +
                     std::to_string(seen.count()) + " distinct");
    // The saved game is deleted so that the damaged table is not offered again.
    if (table_.undo) table_.undo->DeleteLastGame();
    if (table_.popups) table_.popups->Show(PopupId::SomethingsWrong);
    return false;
}

void CardLogic::checkThereArePossibleMoves()
{
    if (!isActiveAndEnabled()) return;
    // The handle is kept because busy() reports the table as busy until this check has ended.
    possibleMovesCheck_ = StartRoutine(CheckMovesNextFrame());
}

// Two stages: the quick test on the hint lists ends most of the work early, and only a table that
// looks stuck is given to the solver. The flag outOfMovesShown keeps the message from coming back
// while it is set.
engine::Routine CardLogic::CheckMovesNextFrame()
{
    co_await engine::NextFrame();
    if (!table_.hints || won() || state_.outOfMovesShown) co_return;
    if (!state_.outOfMoves(CurrentRule, table_.hints->rulesLists())) co_return;
    // The quick check is a heuristic: only the solver's proof says the deal is lost.
    if (!table_.solver) table_.solver = std::make_shared<rules::Solver>(std::size_t{1} << 18);
    rules::SolverBudget budget;
    budget.maxNodes = kOutOfMovesProofNodes;
    // Only a finished proof counts as lost. If the solver finds a win or runs out of its 30,000
    // nodes, `lost` is false and the popup is still shown, just without that claim.
    const bool lost = table_.solver->solve(position(), CurrentRule, budget).verdict == rules::Verdict::Unwinnable;
    if (table_.popups) table_.popups->ShowOutOfMoves(lost);
    table_.services.events->RecordEventFromCurrentLocation("Solitaire_OOM");
    state_.outOfMovesShown = true;
}

void CardLogic::Update()
{
    // The auto-complete offer.
    if (state_.autoCompleteShown || won() || dealing() || !table_.hints || isAutoCompleteActive()) return;
    if (!state_.offersAutoComplete(table_.hints->rulesLists())) return;
    // Set before the popup is shown, so the following frames leave at the first test and the offer
    // is made once.
    state_.autoCompleteShown = true;
    if (table_.popups) table_.popups->Show(PopupId::AutoComplete);
}

void CardLogic::OnDisable()
{
    if (table_.hints) table_.hints->ResetHint();
}

void CardLogic::WriteUndoState()
{
    if (table_.undo) table_.undo->AddUndoState(Snapshot());
}

// Tries to drop the card on a foundation or tableau pile, or on `only` when that is given, and
// returns whether it was moved. A target needs overlap, the rules' consent and the tutorial's; on
// false neither the position nor the piles have changed.
bool CardLogic::OnDragEnd(Card* card, Deck* only)
{
    if (!card || !card->deck || won()) return false;
    // The place is worked out while the card still lies in its old pile, because state_.move needs
    // the origin.
    const rules::CardPlace place{card->deck->DeckNum, card->deck->IndexOf(card)};
    // Stopping before kWaste leaves waste and stock out as targets. The first match wins, and
    // since foundations have the lowest pile numbers, a card overlapping both a foundation and a
    // tableau pile that accept it goes to the foundation.
    for (int i = 0; i < rules::kWaste; ++i) {
        Deck* target = AllDeckArray[static_cast<std::size_t>(i)];
        if (only && target != only) continue;
        if (!target->OverlapWithCard(card) || !state_.accepts(place, i)) continue;
        if (!table_.services.tutorial->allowsMove(card->CardNumber, i)) continue;
        WriteUndoState();
        state_.move(place, i);
        // Remembered before the transfer, as the old pile is still needed below once the card
        // belongs to another.
        Deck* source = card->deck;
        const auto group = source->PopFromCard(card);
        target->PushCardArray(group);
        target->UpdateCardsPosition(false);
        world().audio().Play(sounds::kDrop);
        // During an automatic run the follow-up happens here, without the search for possible
        // moves. For an ordinary drop this method does neither step, so the old pile's layout and
        // the follow-up are left to the caller.
        if (isAutoCompleteActive()) {
            source->UpdateCardsPosition(false);
            ActionAfterEachStep(false);
        }
        if (target->Type == DeckType::DECK_TYPE_ACE && table_.session)
            table_.session->AddScoreValue(rules::SCORE_MOVE_TO_ACE);
        return true;
    }
    return false;
}

void CardLogic::updateCardRule()
{
    // Only a stored 1 selects three cards; a missing setting counts as 0 and gives the one-card
    // rule.
    CurrentRule = table_.prefs.GetInt(keys::kThreeCardDraw, 0) == 1 ? DeckRule::THREE_RULE : DeckRule::ONE_RULE;
}

void CardLogic::updateBGAndCards()
{
    if (table_.screen) table_.screen->ShowBackground();
    for (Card* c : CardsArray) c->SetBackgroundImg();
}

void CardLogic::RestoreInitialState()
{
    for (Deck* d : AllDeckArray)
        if (d) d->RestoreInitialState();
}

void CardLogic::SetHandOrientation()
{
    if (table_.screen) table_.screen->Relayout();
    for (Deck* d : AllDeckArray) d->UpdateCardsPosition(false);
}

void CardLogic::SetPackDeckBg()
{
    // The waste counts too: with an empty stock and one card in the waste the pile can still be
    // turned over, so the rotate picture is shown.
    const bool any = !PackDeck->CardsArray.empty() || !WasteDeck->CardsArray.empty();
    PackDeck->SetBackgroundImg(any ? "pack_deck_rotate" : "pack_deck_none");
}

bool CardLogic::isAutoCompleteActive() const
{
    return table_.autoComplete && table_.autoComplete->IsAutoCompleteActive;
}

// --- read-outs -----------------------------------------------------------------

rules::Position CardLogic::positionFromView() const
{
    // Cards are pushed in the order of each pile's array, and a pile not yet attached stays empty
    // in the result.
    rules::Position pos;
    for (int p = 0; p < rules::kPileCount; ++p) {
        const Deck* d = AllDeckArray[static_cast<std::size_t>(p)];
        if (!d) continue;
        for (const Card* c : d->CardsArray) pos.push(p, c->rulesCard());
    }
    return pos;
}

bool CardLogic::ResetPosition(const rules::UndoStates& shown)
{
    // The snapshot is converted and laid out in a copy first, so a refused one returns false with
    // state_ untouched.
    auto pos = rules::positionOf(shown);
    if (pos) {
        rules::Position laid = *pos;
        rules::layOut(laid);
        state_.reset(laid);
        return true;
    }
    TableLog().Warning("restored snapshot: " + pos.error());
    return false;
}

// A snapshot the rules refuse (more than 52 cards) is laid out as far as the
// card objects go: the table then holds what they show.
void CardLogic::AdoptViewPosition() { state_.reset(positionFromView()); }

// Which cards lie where comes from state_, so a snapshot taken during an animation already holds
// the finished move. Only the drawing order is read from the objects.
rules::UndoStates CardLogic::Snapshot() const
{
    rules::UndoStates s = rules::snapshotOf(state_.position());
    // The drawing order is the card objects': taken from the object at the
    // same place, or (an animation still running) the one showing the card.
    for (int p = 0; p < rules::kPileCount; ++p) {
        const Deck* d = AllDeckArray[static_cast<std::size_t>(p)];
        auto& cards = s.DecksRecord[static_cast<std::size_t>(p)].CardsRecord;
        for (std::size_t i = 0; i < cards.size(); ++i) {
            const Card* c = d && i < d->CardsArray.size() ? d->CardsArray[i] : nullptr;
            // While a drawn card is still on its way, the object at this place may be missing or
            // show another number, so the right one is searched by number. If no pile holds it,
            // the entry keeps the values from snapshotOf.
            if (!c || c->CardNumber != cards[i].CardNumber) c = FindCard(cards[i].CardNumber);
            if (!c) continue;
            cards[i].IndexZ = c->IndexZ;
            cards[i].SiblingIndex = c->gameObject().siblingIndex();
        }
    }
    return s;
}

bool CardLogic::viewMatchesPosition() const
{
    const rules::Position& pos = state_.position();
    for (int p = 0; p < rules::kPileCount; ++p) {
        const Deck* d = AllDeckArray[static_cast<std::size_t>(p)];
        // Counts are compared first, which keeps the index below valid for both sides.
        if (!d || d->GetCardNums() != pos.count(p)) return false;
        for (int i = 0; i < pos.count(p); ++i) {
            const Card* c = d->CardsArray[static_cast<std::size_t>(i)];
            if (c->rulesCard() != pos.at(p, i)) return false;
        }
    }
    return true;
}

rules::CardOrder CardLogic::cardOrder() const
{
    rules::CardOrder order;
    order.count = static_cast<int>(CardsArray.size());
    for (std::size_t i = 0; i < CardsArray.size() && i < order.numbers.size(); ++i)
        order.numbers[i] = static_cast<std::uint8_t>(CardsArray[i]->CardNumber);
    return order;
}

Card* CardLogic::CardAt(rules::CardPlace place) const
{
    if (!rules::isValidPile(place.pile)) return nullptr;
    const Deck* d = AllDeckArray[static_cast<std::size_t>(place.pile)];
    // An index out of range, including a negative one, gives null instead of reading past the
    // pile.
    if (!d || place.index < 0 || place.index >= d->GetCardNums()) return nullptr;
    return d->CardsArray[static_cast<std::size_t>(place.index)];
}

Card* CardLogic::FindCard(int cardNumber) const
{
    // Searches the piles only, so a card taken out of one pile and not yet added to another is not
    // found.
    for (const Deck* d : AllDeckArray)
        for (Card* c : d->CardsArray)
            if (c->CardNumber == cardNumber) return c;
    return nullptr;
}

int CardLogic::PileIndexOf(const Deck* deck) const
{
    for (int i = 0; i < rules::kPileCount; ++i)
        if (AllDeckArray[static_cast<std::size_t>(i)] == deck) return i;
    return -1;
}

bool CardLogic::gameInProgress() const
{
    // Drawing is a short interruption of play, so it counts as in progress; dealing, a won table
    // and the tutorial do not.
    const bool playing = phase() == TablePhase::Playing || phase() == TablePhase::Drawing;
    return playing && !table_.services.tutorial->tutorialActive();
}

void CardLogic::MarkGameRestored() { state_.setPhase(TablePhase::Playing); }

bool CardLogic::busy() const
{
    // Each source of activity is asked in turn, as they overlap without covering one another: a
    // hint can run with no hold counted, and the moves check waits a frame after the cards have
    // come to rest.
    if (animating() || dealing()) return true;
    if (table_.blocker && table_.blocker->active()) return true;
    if (table_.hints && table_.hints->IsHintProcess) return true;
    if (isAutoCompleteActive()) return true;
    return possibleMovesCheck_.running();
}

}  // namespace game
