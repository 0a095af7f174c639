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
#include "game/TableTimings.hpp"
#include "game/UndoPerformer.hpp"
#include "game/rules/Rules.hpp"
#include "game/rules/Solver.hpp"

namespace game {

using engine::Tween;
using engine::Vec2;
namespace t = timing;

// --- the blocker hold --------------------------------------------------------

BlockerHold::BlockerHold(Table& table) : table_(&table)
{
    if (table.blocker)
        table.blocker->showInputBlocker();
    else
        table_ = nullptr;
}

BlockerHold::BlockerHold(BlockerHold&& o) noexcept : table_(std::exchange(o.table_, nullptr)) {}

BlockerHold& BlockerHold::operator=(BlockerHold&& o) noexcept
{
    if (this != &o) {
        Release();
        table_ = std::exchange(o.table_, nullptr);
    }
    return *this;
}

void BlockerHold::Release()
{
    if (auto* table = std::exchange(table_, nullptr))
        if (table->blocker) table->blocker->hideInputBlocker();
}

// --- set-up ------------------------------------------------------------------

namespace {

// The platform's uniform generator; the game does not seed it.
class PlatformRandom final : public rules::RandomSource {
public:
    int RandomIntegerBetween(int min, int max) override
    {
        if (max <= min) return min;
        return std::uniform_int_distribution<int>(min, max - 1)(engine_);
    }

private:
    std::mt19937 engine_{std::random_device{}()};
};

// The tournament's seeded sequence, through its controller.
class TournamentRandom final : public rules::RandomSource {
public:
    explicit TournamentRandom(TournamentHooks& hooks) : hooks_(hooks) {}
    int RandomIntegerBetween(int min, int max) override { return hooks_.RandomIntegerBetween(min, max); }

private:
    TournamentHooks& hooks_;
};

// Budget of the "winnable deals only" search, per deal and in deals.
constexpr std::uint64_t kWinnableDealNodes = 400'000;
constexpr int kWinnableDealAttempts = 40;

}  // namespace

void CardLogic::Awake()
{
    CardNumberArray.fill(0);
    if (!table_.random) table_.random = std::make_shared<PlatformRandom>();
    updateBGAndCards();
}

void CardLogic::Start() { updateCardRule(); }

void CardLogic::Attach(std::array<Deck*, rules::kPileCount> piles, std::vector<Card*> cards)
{
    AllDeckArray = piles;
    for (int i = 0; i < rules::kPileCount; ++i) {
        Deck* d = piles[static_cast<std::size_t>(i)];
        d->Init(*this, i, rules::deckTypeOf(i));
        if (rules::isFoundation(i)) AceDeckArray[static_cast<std::size_t>(i)] = d;
        if (rules::isTableau(i)) BottomDeckArray[static_cast<std::size_t>(i - rules::kFirstTableau)] = d;
    }
    WasteDeck = piles[rules::kWaste];
    PackDeck = piles[rules::kStock];
    CardsArray = std::move(cards);
    for (Card* c : CardsArray) c->Init(*this);
}

void CardLogic::InitCardLogic()
{
    for (std::size_t i = 0; i < CardsArray.size(); ++i) {
        Card* card = CardsArray[i];
        card->Init(*this);
        card->InitWithNumber(static_cast<int>(i));
    }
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
    rules::RandomSource& source =
        tournaments.isTournamentActive() ? static_cast<rules::RandomSource&>(seeded) : *table_.random;
    auto order = rules::GenerateRandomCardNums(source);
    // The optional "winnable deals only": ordinary random deals are drawn
    // again until the solver proves one winnable.
    if (!tournaments.isTournamentActive() && table_.prefs.GetInt(keys::kWinnableDealsOnly, 0) == 1) {
        if (!table_.solver) table_.solver = std::make_shared<rules::Solver>(std::size_t{1} << 20);
        rules::SolverBudget budget;
        budget.maxNodes = kWinnableDealNodes;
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

void CardLogic::Shuffle(bool bReplay, bool collectCards)
{
    // One deal at a time: a deal or collect still running is replaced.
    if (dealRoutine_.running()) StopRoutine(dealRoutine_);
    dealing_ = false;
    collecting_ = false;
    if (collectCards) {
        if (isActiveAndEnabled()) dealRoutine_ = StartRoutine(CollectAnimation());
        return;
    }
    // A new deal leaves nothing of the last one behind: no hint or run in
    // flight, no history, no record, no counts of hints and undos.
    if (table_.hints) table_.hints->ResetHint();
    if (table_.autoComplete) table_.autoComplete->StopAutoComplete();
    for (Card* c : CardsArray) c->CancelDrag();
    won_ = false;
    dealtOrRestored_ = false;
    if (table_.session) table_.session->InitMenuView(false);
    if (table_.undo) table_.undo->ResetUndoStates();
    GameManager::hintsUsed = 0;
    GameManager::undosUsed = 0;
    RestoreInitialState();
    if (!bReplay) GenerateRandomCardNums();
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
    dealing_ = true;
    if (isActiveAndEnabled()) dealRoutine_ = StartRoutine(DealAnimation());
    if (table_.popups) {
        table_.popups->Hide(PopupId::OutOfMoves, false);
        table_.popups->Hide(PopupId::AutoComplete, false);
    }
    if (table_.bottomButtons)
        if (auto* group = table_.bottomButtons->GetComponent<engine::ui::CanvasGroup>()) group->SetAlpha(1);
    shownOutOfMoves = false;
}

engine::Routine CardLogic::DealAnimation()
{
    dealing_ = true;
    BlockerHold hold(table_);
    PackDeck->UpdateCardsPosition(true);
    for (Card* c : PackDeck->CardsArray) c->gameObject().SetActive(true);
    co_await engine::WaitForSecondsRealtime(t::kDealStart);

    struct Step {
        int i, j;
        Card* card;
    };
    std::vector<Step> plan;
    for (int c = 0; c < rules::kTableauCount; ++c)
        for (int r = 0; r <= c; ++r) plan.push_back({c, r, PackDeck->Pop()});
    for (int r = 0; r < rules::kTableauCount; ++r) {
        for (const Step& s : plan) {
            if (s.j != r || !s.card) continue;
            Deck* pile = BottomDeckArray[static_cast<std::size_t>(s.i)];
            auto& go = s.card->gameObject();
            go.SetActive(true);
            go.SetAsLastSibling();
            pile->PushCard(s.card);
            Tween::LocalMove(go, pile->position() + Vec2{0, pile->_verticalSpace * static_cast<float>(s.j)},
                             t::seconds(t::kDealFlight));
            co_await engine::WaitForSecondsRealtime(t::kDealStep);
            const bool last = s.j == s.i;
            s.card->CardStatus = last ? 1 : 0;
            s.card->IsDraggable = last;
            s.card->SetBackgroundImg();
        }
    }
    PackDeck->UpdateCardsPosition(true);
    WasteDeck->UpdateCardsPosition(true);
    _shownAutoCompletePopup = false;
    co_await engine::WaitForSecondsRealtime(t::kDealEnd);
    SetPackDeckBg();
    if (table_.hints) table_.hints->UpdateAvailableForDragCards(false);
    dealing_ = false;
    dealtOrRestored_ = true;
}

engine::Routine CardLogic::CollectAnimation()
{
    collecting_ = true;
    BlockerHold hold(table_);
    if (table_.hints) table_.hints->ResetHint();
    const Vec2 gather = WasteDeck->position() + Vec2{WasteDeck->getWasteSpacing(), 0};
    std::vector<Card*> moved;
    for (Card* card : CardsArray) {
        if (card->deck == PackDeck) continue;
        auto& go = card->gameObject();
        go.SetActive(true);
        go.SetAsLastSibling();
        Tween::LocalMove(go, gather, t::seconds(t::kCollectFlight));
        moved.push_back(card);
        co_await engine::WaitForSecondsRealtime(t::kCollectGap);
    }
    if (!moved.empty()) {
        Card* kept = moved.back();
        co_await engine::WaitForSecondsRealtime(t::kCollectHide);
        for (Card* c : moved)
            if (c != kept) c->gameObject().SetActive(false);
        co_await engine::WaitForSecondsRealtime(t::kCollectPause);
        auto& go = kept->gameObject();
        Tween::LocalMove(go, PackDeck->position(), t::seconds(t::kCollectToStock));
        if (kept->CardStatus == 1) {
            const double half = t::seconds(t::kCollectTurnHalf);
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
    collecting_ = false;
    dealRoutine_ = {};
    Shuffle(false, false);
}

// --- the stock -----------------------------------------------------------------

void CardLogic::BeginAnimating(double seconds)
{
    animating = true;
    ++animatingHolds_;
    StartRoutine(HoldAnimating(seconds));
}

engine::Routine CardLogic::HoldAnimating(double seconds)
{
    struct Release {
        CardLogic* self;
        BlockerHold hold;
        ~Release()
        {
            if (--self->animatingHolds_ <= 0) {
                self->animatingHolds_ = 0;
                self->animating = false;
            }
        }
    } release{this, BlockerHold(table_)};
    co_await engine::WaitForSecondsRealtime(seconds);
}

void CardLogic::OnClickPack()
{
    if (animating) {
        TableLog().Info("on click pack animating!");
        return;
    }
    if (won_ || dealing() || !isActiveAndEnabled()) return;
    WriteUndoState();
    if (CurrentRule == DeckRule::THREE_RULE && !table_.services.tutorial->tutorialActive()) {
        StartRoutine(DrawThree());
        return;
    }
    if (!PackDeck->CardsArray.empty()) {
        BeginAnimating(t::seconds(t::kDrawHold));
        Card* card = PackDeck->Pop();
        WasteDeck->PushCard(card);
        PackDeck->UpdateCardsPosition(false);
    } else if (!WasteDeck->CardsArray.empty()) {
        StartRoutine(MoveWasteToPack());
    }
}

engine::Routine CardLogic::DrawThree()
{
    BeginAnimating(t::seconds(t::kDrawHold));
    int drawn = 0;
    while (drawn < 3) {
        if (PackDeck->CardsArray.empty()) {
            StartRoutine(MoveWasteToPack());
            co_return;
        }
        // The flights run no after-move step of their own: the tap counts once.
        WasteDeck->PushCard(PackDeck->Pop(), false, false);
        PackDeck->UpdateCardsPosition(false);
        ++drawn;
        if (PackDeck->CardsArray.empty() || drawn == 3) break;
        co_await engine::WaitForSecondsRealtime(t::kDrawThreeGap);
    }
    co_await engine::WaitForSecondsRealtime(t::kDrawThreeSettle);
    ActionAfterEachStep(false);
}

engine::Routine CardLogic::MoveWasteToPack()
{
    BeginAnimating(t::seconds(t::kTurnOverHold));
    const int n = WasteDeck->GetCardNums();
    for (int i = 0; i < n; ++i) {
        Card* card = WasteDeck->Pop();
        PackDeck->PushCard(card, true);
        if (i < t::kTurnOverPacedCards) co_await engine::WaitForSecondsRealtime(t::kTurnOverGap);
    }
    co_await engine::WaitForSecondsRealtime(t::kTurnOverSettle);
    PackDeck->UpdateCardsPosition(false);
    WasteDeck->UpdateCardsPosition(false);
    // A turn-over counts no move, but the stock's picture and the hints must
    // follow the new position (a hint could otherwise name a stock card).
    SetPackDeckBg();
    if (table_.hints) table_.hints->UpdateAvailableForDragCards(false);
}

// --- after every move ------------------------------------------------------------

void CardLogic::ActionAfterEachStep(bool checkPossibleMoves)
{
    SetPackDeckBg();
    if (table_.session) table_.session->CardMove(false);
    if (table_.hints) {
        if (isAutoCompleteActive())
            table_.hints->UpdateAvailableForAutoCompleteCards();
        else
            table_.hints->UpdateAvailableForDragCards(false);
    }
    CheckWinGame();
    checkAllCardsAreThere();
    if (checkPossibleMoves) checkThereArePossibleMoves();
    if (table_.services.tutorial->tutorialActive()) table_.services.tutorial->showNextStep();
}

void CardLogic::CheckWinGame()
{
    if (won_) return;
    for (Deck* d : AceDeckArray)
        if (d->GetCardNums() != 13) return;
    won_ = true;
    // A won deal has nothing left to auto-complete.
    if (table_.popups) table_.popups->Hide(PopupId::AutoComplete, false);
    if (table_.session) table_.session->StopGameTimer();
    table_.prefs.Delete(keys::kLastGame);
    if (table_.celebration)
        table_.celebration->StartAnimation();
    else if (table_.session)
        table_.session->SubmitGameWon();
}

bool CardLogic::checkAllCardsAreThere()
{
    // The cards lying in the 13 piles, not the objects: a card object can
    // only show one card, but a damaged restore can leave piles short.
    std::bitset<rules::CARD_NUMS> seen;
    int total = 0;
    for (Deck* d : AllDeckArray)
        for (Card* c : d->CardsArray) {
            ++total;
            if (c->CardNumber >= 0 && c->CardNumber < rules::CARD_NUMS) seen.set(static_cast<std::size_t>(c->CardNumber));
        }
    if (total == rules::CARD_NUMS && seen.count() == static_cast<std::size_t>(rules::CARD_NUMS)) return true;
    TableLog().Error("integrity check failed: " + std::to_string(total) + " cards, " +
                     std::to_string(seen.count()) + " distinct");
    table_.prefs.Delete(keys::kLastGame);
    if (table_.popups) table_.popups->Show(PopupId::SomethingsWrong);
    return false;
}

void CardLogic::checkThereArePossibleMoves()
{
    if (!isActiveAndEnabled()) return;
    possibleMovesCheck_ = StartRoutine(CheckMovesNextFrame());
}

engine::Routine CardLogic::CheckMovesNextFrame()
{
    co_await engine::NextFrame();
    if (!table_.hints || won_ || shownOutOfMoves) co_return;
    const rules::Position pos = position();
    if (rules::thereArePossibleMoves(pos, CurrentRule, table_.hints->rulesLists()) || rules::isWon(pos)) co_return;
    if (table_.popups) table_.popups->Show(PopupId::OutOfMoves);
    table_.services.events->RecordEventFromCurrentLocation("Solitaire_OOM");
    shownOutOfMoves = true;
}

void CardLogic::Update()
{
    // The auto-complete offer.
    if (_shownAutoCompletePopup || won_ || dealing() || !table_.hints || isAutoCompleteActive()) return;
    if (!rules::autoCompleteOffered(position(), table_.hints->rulesLists())) return;
    _shownAutoCompletePopup = true;
    if (table_.popups) table_.popups->Show(PopupId::AutoComplete);
}

void CardLogic::OnDisable()
{
    if (table_.hints) table_.hints->ResetHint();
}

void CardLogic::WriteUndoState()
{
    if (table_.undo) table_.undo->AddUndoState(AllDeckArray);
}

bool CardLogic::OnDragEnd(Card* card, Deck* only)
{
    if (!card || !card->deck || won_) return false;
    for (int i = 0; i < rules::kWaste; ++i) {
        Deck* target = AllDeckArray[static_cast<std::size_t>(i)];
        if (only && target != only) continue;
        if (!target->OverlapWithCard(card) || !target->AcceptCard(card, false)) continue;
        WriteUndoState();
        Deck* source = card->deck;
        const auto group = source->PopFromCard(card);
        target->PushCardArray(group);
        target->UpdateCardsPosition(false);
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
    const bool any = !PackDeck->CardsArray.empty() || !WasteDeck->CardsArray.empty();
    PackDeck->SetBackgroundImg(any ? "pack_deck_rotate" : "pack_deck_none");
}

bool CardLogic::isAutoCompleteActive() const
{
    return table_.autoComplete && table_.autoComplete->IsAutoCompleteActive;
}

// --- read-outs -----------------------------------------------------------------

rules::Position CardLogic::position() const
{
    rules::Position pos;
    for (int p = 0; p < rules::kPileCount; ++p) {
        const Deck* d = AllDeckArray[static_cast<std::size_t>(p)];
        if (!d) continue;
        for (const Card* c : d->CardsArray) pos.push(p, c->rulesCard());
    }
    return pos;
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
    if (!d || place.index < 0 || place.index >= d->GetCardNums()) return nullptr;
    return d->CardsArray[static_cast<std::size_t>(place.index)];
}

Card* CardLogic::FindCard(int cardNumber) const
{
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
    return dealtOrRestored_ && !won_ && !dealing() && !table_.services.tutorial->tutorialActive();
}

void CardLogic::MarkGameRestored()
{
    won_ = false;
    dealtOrRestored_ = true;
}

bool CardLogic::busy() const
{
    if (animating || dealing()) return true;
    if (table_.blocker && table_.blocker->active()) return true;
    if (table_.hints && table_.hints->IsHintProcess) return true;
    if (isAutoCompleteActive()) return true;
    return possibleMovesCheck_.running();
}

}  // namespace game
