/*
 * Turns the rules model's move lists into table coordinates and plays them as sliding cards. A
 * rebuild fills Hints and AutoCompleteHints from the current position; Hint then picks an entry
 * and starts Animate, which either shows the move and puts the card back or finishes it through
 * CardLogic::OnDragEnd. The hint button falls back on the solver when Hints is empty.
 * IsHintProcess guards against overlapping animations, and CurrentHintIndex makes repeated hints
 * step through the list. Entries hold positions and pointers from the moment of the rebuild, so
 * the lists must be rebuilt after the table changes.
 */
#include "game/HintManager.hpp"

#include <algorithm>

#include "engine/core/GameObject.hpp"
#include "engine/core/World.hpp"
#include "engine/time/Time.hpp"
#include "engine/tween/Tween.hpp"
#include "game/AutoComplete.hpp"
#include "game/Card.hpp"
#include "game/CardLogic.hpp"
#include "game/GameManager.hpp"
#include "game/Table.hpp"
#include "game/TablePopups.hpp"
#include "game/TableTimings.hpp"
#include "game/rules/Rules.hpp"
#include "game/rules/Solver.hpp"

namespace game {

namespace t = timing;
using engine::Vec2;

namespace {
// The solver's hint runs inside a frame, so its budget is in positions
// (deterministic, about a few milliseconds).
constexpr std::uint64_t kSolverHintNodes = 150'000;
}  // namespace

HintManager::HintManager(Table& table)
    : DoubleTapTranslateTime(t::kDoubleTapTranslateTime), HintTranslateTime(t::kHintTranslateTime), table_(table)
{
}

void HintManager::UpdateAvailableForDragCards(bool isAutoComplete)
{
    Rebuild(isAutoComplete ? rules::HintMode::AutoComplete : rules::HintMode::Play);
}

void HintManager::UpdateAvailableForAutoCompleteCards() { Rebuild(rules::HintMode::AutoComplete); }

void HintManager::Clear()
{
    lists_.clear();
    Hints.clear();
    AutoCompleteHints.clear();
}

// Both view lists are refilled whatever the mode, and the auto-complete button follows whether its
// list has entries. CurrentHintIndex is left alone, so it can point past the end of a shorter new
// list; Animate handles that.
void HintManager::Rebuild(rules::HintMode mode)
{
    CardLogic& logic = *table_.logic;
    rules::generateHints(logic.position(), logic.cardOrder(), mode, lists_);
    Hints.clear();
    AutoCompleteHints.clear();
    for (const auto& e : lists_.Hints) Hints.push_back(ToView(e));
    for (const auto& e : lists_.AutoCompleteHints) AutoCompleteHints.push_back(ToView(e));
    ActivateAutoCompleteHintButton(!AutoCompleteHints.empty());
}

HintElement HintManager::ToView(const rules::HintElement& e) const
{
    CardLogic& logic = *table_.logic;
    HintElement v;
    v.HintCard = logic.CardAt(e.from);
    v.DestinationDeck = logic.AllDeckArray[static_cast<std::size_t>(e.toPile)];
    v.DestinationPack = e.DestinationPack();
    // Without a card or its pile, FromPosition stays at zero; Animate gives up on such an entry
    // before moving anything.
    if (v.HintCard && v.HintCard->deck) v.FromPosition = v.HintCard->deck->PlaceOf(e.from.index, v.HintCard->deck->GetCardNums());
    const int n = v.DestinationDeck->GetCardNums();
    // This is the place of the pile's present top card, or the pile's own spot when it is empty.
    // The extra step down for a tableau pile is added later, in Animate.
    v.ToPosition = n > 0 ? v.DestinationDeck->PlaceOf(n - 1, n) : v.DestinationDeck->position();
    return v;
}

// Asks the rules about the live position instead of searching the lists, so it does not depend on
// the last rebuild. A null card gives false.
bool HintManager::canCardMoveToAPosition(const Card* card) const
{
    return card && rules::canCardMoveToAPosition(table_.logic->position(), card->rulesCard());
}

Card* HintManager::GetCurrentHintCard(bool isAutoComplete) const
{
    const auto& list = isAutoComplete ? AutoCompleteHints : Hints;
    return list.empty() ? nullptr : list.front().HintCard;
}

void HintManager::ActivateAutoCompleteHintButton(bool isActive)
{
    if (table_.autoComplete) {
        if (isActive)
            table_.autoComplete->ActivateAutoCompleteAvailability();
        else
            table_.autoComplete->DectivateAutoCompleteAvailability();
    }
}

// A stopped routine does not reach its own last lines, so the flag has to be cleared here or later
// hints would be refused.
void HintManager::ResetHint()
{
    if (running_.running()) StopRoutine(running_);
    running_ = {};
    IsHintProcess = false;
}

// With isNeedSetCard false a move from Hints is shown; with true a move from AutoCompleteHints is
// carried out, for `card` if one is given. A call during a running animation is dropped silently.
// With no hints, a plain request opens the popup and a tapped card plays its error animation.
void HintManager::Hint(engine::Duration time, bool isNeedSetCard, Card* card)
{
    if (Hints.empty() || IsHintProcess || !isActiveAndEnabled()) {
        if (Hints.empty() && !IsHintProcess) {
            if (!isNeedSetCard && !card) {
                if (table_.popups) table_.popups->Show(PopupId::NoHints);
            } else if (isNeedSetCard && card) {
                card->DoErrorAnimation();
            }
        }
        return;
    }
    ResetHint();
    if (!isNeedSetCard) table_.services.events->RecordEventFromCurrentLocation("Hint_Used");
    running_ = StartRoutine(Animate(time, isNeedSetCard, card, std::nullopt));
}

engine::Routine HintManager::Animate(engine::Duration time, bool isNeedSetCard, Card* card,
                                     std::optional<HintElement> given)
{
    IsHintProcess = true;
    auto& list = isNeedSetCard ? AutoCompleteHints : Hints;
    int index = -1;
    // A given move comes from outside the lists, which may be empty, so index 0 is just a
    // placeholder that gets past the checks below.
    if (given) {
        index = 0;
    } else if (isNeedSetCard) {
        index = 0;
        if (card) {
            // A tapped card must have its own entry: -1 remains if none matches, and the card then
            // plays its error animation. The first match wins.
            index = -1;
            for (std::size_t i = 0; i < list.size(); ++i)
                if (list[i].HintCard == card) {
                    index = static_cast<int>(i);
                    break;
                }
        }
    } else {
        index = CurrentHintIndex;
        if (index == -1 && !list.empty()) index = 0;
        // The index outlives rebuilds. With 4 remembered and a new list of 2 entries, the hints
        // start again from 0.
        if (index >= static_cast<int>(list.size())) index = 0;
    }
    if (!given && (index == -1 || list.empty())) {
        IsHintProcess = false;
        if (card) card->DoErrorAnimation();
        co_return;
    }
    // `stored` is used before the first wait, while the list cannot change under it. After that
    // the routine works on its own copy, since a rebuild during the slide would invalidate the
    // pointer.
    HintElement* stored = given ? nullptr : &list[static_cast<std::size_t>(index)];
    HintElement elem = given ? *given : *stored;
    Card* moving = elem.HintCard;
    if (!moving || !moving->deck || !elem.DestinationDeck) {
        IsHintProcess = false;
        co_return;
    }
    Deck* source = moving->deck;
    source->UpdateCardsPosition(false);
    // Read before the cards are raised, because this is the sibling index a shown hint restores at
    // the end.
    CurrentHintSiblingIndex = moving->gameObject().siblingIndex();
    source->SetCardsToTop(moving);

    const bool fromWaste = source->Type == DeckType::DECK_TYPE_WASTE;
    // A card landing on a filled tableau pile goes one step below its top card: a top at y 400
    // with a spacing of 50 gives 450. An empty pile needs no step.
    const bool ontoTableau = elem.DestinationPack == DeckType::DECK_TYPE_BOTTOM && elem.DestinationDeck->GetCardNums() > 0;
    if (isNeedSetCard) {
        if (fromWaste) elem.FromPosition = moving->localPosition();
        if (ontoTableau) elem.ToPosition.y += elem.DestinationDeck->_verticalSpace;
    } else {
        // Shown entries are written back to the list and come round again, so modifiedPos keeps
        // the spacing from being added a second time. The move branch above changes just the local
        // copy and needs no such mark.
        if (fromWaste && !elem.modifiedPos) {
            elem.FromPosition = moving->localPosition();
            elem.modifiedPos = true;
        }
        if (ontoTableau && !elem.modifiedPos) {
            elem.ToPosition.y += elem.DestinationDeck->_verticalSpace;
            elem.modifiedPos = true;
        }
        if (stored) *stored = elem;
    }

    BlockerHold hold(table_);
    double progress = 0;
    for (;;) {
        // Progress is a share of the duration: at 0.25 s per frame a 1 s slide takes four passes.
        // A zero duration counts as complete at once, which also avoids dividing by zero.
        progress += time.seconds() > 0 ? this->time().deltaTime / time.seconds() : 1.0;
        const float k = static_cast<float>(std::clamp(progress, 0.0, 1.0));
        const Vec2 p = elem.FromPosition + (elem.ToPosition - elem.FromPosition) * k;
        source->SetPositionFromCard(moving, p.x, p.y);
        if (progress >= 1) break;
        co_await engine::NextFrame();
    }
    if (!isNeedSetCard) {
        if (!Hints.empty() || given) {
            source->UpdateCardsPosition(false);
            moving->SetPosition(elem.FromPosition);
            moving->gameObject().SetSiblingIndex(CurrentHintSiblingIndex);
            if (!given) {
                // The next request shows the following move. After entry 2 of 3 the index becomes
                // 3 and wraps to 0.
                CurrentHintIndex = index + 1;
                if (CurrentHintIndex >= static_cast<int>(Hints.size())) CurrentHintIndex = 0;
            }
        }
    } else {
        CurrentHintIndex = index;
        // The drop goes through the same call as a finished drag. If it is refused, the pile lays
        // its cards out again, which takes back the slide.
        if (!table_.logic->OnDragEnd(moving, elem.DestinationDeck) && moving->deck) moving->deck->UpdateCardsPosition(false);
    }
    IsHintProcess = false;
    if (!isNeedSetCard) ++GameManager::hintsUsed;
}

// An empty list goes to the solver, and the popup appears if that finds nothing either. The ad
// check applies to listed hints; solver hints do not pass through it.
void HintManager::HintButtonAction()
{
    if (IsHintProcess) return;
    if (Hints.empty()) {
        if (!TrySolverHint() && table_.popups) table_.popups->Show(PopupId::NoHints);
        return;
    }
    if (table_.services.ads->doesNextHintRequireAnAd())
        table_.services.ads->ShowHintInterstitial([this] { useHint(); });
    else
        useHint();
}

void HintManager::useHint()
{
    Hint(HintTranslateTime, false, nullptr);
    // The use is counted before the mark is refreshed, so the mark speaks of the next hint and not
    // of this one.
    table_.services.ads->hintUsed();
    if (adMark_) adMark_->SetActive(table_.services.ads->doesNextHintRequireAnAd());
}

// False means nothing was started, and the caller then shows the popup. The solver is created on
// first need and kept in the table for later calls.
bool HintManager::TrySolverHint()
{
    CardLogic& logic = *table_.logic;
    if (logic.won() || logic.dealing() || !isActiveAndEnabled()) return false;
    if (!table_.solver) table_.solver = std::make_shared<rules::Solver>(std::size_t{1} << 18);
    rules::SolverBudget budget;
    budget.maxNodes = kSolverHintNodes;
    const auto step = rules::solverHint(*table_.solver, logic.position(), logic.CurrentRule, budget);
    if (!step) return false;
    table_.services.events->RecordEventFromCurrentLocation("Hint_Used");
    if (step->kind == rules::SolverStep::Kind::Stock) {
        running_ = StartRoutine(PulseStock());
        return true;
    }
    Card* card = logic.FindCard(step->card);
    if (!card || !card->deck || !rules::isValidPile(step->toPile)) return false;
    HintElement e;
    e.HintCard = card;
    e.DestinationDeck = logic.AllDeckArray[static_cast<std::size_t>(step->toPile)];
    e.DestinationPack = e.DestinationDeck->Type;
    e.FromPosition = card->deck->PlaceOf(card->deck->IndexOf(card), card->deck->GetCardNums());
    const int n = e.DestinationDeck->GetCardNums();
    e.ToPosition = n > 0 ? e.DestinationDeck->PlaceOf(n - 1, n) : e.DestinationDeck->position();
    // Passing the move as `given` leaves CurrentHintIndex and both lists untouched.
    running_ = StartRoutine(Animate(HintTranslateTime, false, nullptr, e));
    return true;
}

engine::Routine HintManager::PulseStock()
{
    // The line goes on with a tap on the stock: the stock nods.
    IsHintProcess = true;
    BlockerHold hold(table_);
    Deck* pack = table_.logic->PackDeck;
    // An empty stock has no top card, so the pile's own object is scaled instead.
    auto& stock = pack->GetTopCard() ? pack->GetTopCard()->gameObject() : pack->gameObject();
    auto pulse = engine::Tween::Sequence(world());
    pulse.SetLink(stock);
    // Growing and shrinking take half the hint time each, so the pair lasts as long as the wait
    // below that keeps the blocker held.
    pulse.Append(engine::Tween::Scale(stock, 1.12f, HintTranslateTime / 2));
    pulse.Append(engine::Tween::Scale(stock, 1.0f, HintTranslateTime / 2));
    co_await engine::WaitForSecondsRealtime(HintTranslateTime);
    IsHintProcess = false;
    ++GameManager::hintsUsed;
}

}  // namespace game
