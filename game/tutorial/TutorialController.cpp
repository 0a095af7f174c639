/*
 * Runs the guided tutorial: the welcome offer in the lobby, the steps with their popups,
 * highlights and moving hand, and the filter that limits which moves the table accepts.
 * startTutorial leads through StartSequence to showNextStep, which the table's hooks call again
 * for later steps; End is the common teardown behind finishing, skipping and going back to the
 * lobby. tutorialActive and currentStep are the state that the filter, the markers and the
 * routines share. The separate first-play overlay is at the bottom and is closed for good when the
 * tutorial starts.
 */
#include "game/tutorial/TutorialController.hpp"

#include <cairo.h>
#include <boost/describe.hpp>

#include "common/OstrelCommon.hpp"
#include "common/storage/LocalPrefs.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/core/World.hpp"
#include "engine/tween/Tween.hpp"
#include "engine/tween/TweenManager.hpp"
#include "engine/ui/CanvasGroup.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/Text.hpp"
#include "game/Card.hpp"
#include "game/CardLogic.hpp"
#include "game/Deck.hpp"
#include "game/GameManager.hpp"
#include "game/GameplayScreen.hpp"
#include "game/Table.hpp"
#include "game/TableLog.hpp"
#include "game/TablePopups.hpp"
#include "game/UndoPerformer.hpp"
#include "game/stats/CoreManager.hpp"
#include "game/tutorial/TutorialTimings.hpp"

namespace game {

// Names the members that Boost.Describe exposes; a field added to the struct stays invisible to
// code reflecting over it until it is listed here.
BOOST_DESCRIBE_STRUCT(TutorialSettings, (), (showTutorial))

namespace t = tutorial::timing;
namespace L = tutorial::layout;
using engine::GameObject;
using engine::Tween;
using engine::Vec2;
using tutorial::StepMove;

namespace {

// Child names looked up under a step's highlight. Without "Card from" the hand does not play at
// all; without "Card to" it only shows the double tap.
constexpr const char* kCardFrom = "Card from";
constexpr const char* kCardTo = "Card to";
constexpr float kSlide = 1080;  // the phone's width: popups slide from beyond its edge

void SetActive(const engine::WeakRef<GameObject>& ref, bool on)
{
    if (auto* g = ref.get()) g->SetActive(on);
}

}  // namespace

// ---- the welcome popup -----------------------------------------------------------

void TutorialController::Start()
{
    // The callbacks below can run after this component is gone, so they hold a weak reference and
    // check it each time.
    engine::WeakRef<TutorialController> self(this);
    Ostrel::OstrelCommon::GetGameSettings(
        std::function<void(const TutorialSettings&)>([self](const TutorialSettings& s) {
            // Until the settings arrive showOnLoad keeps its earlier value, and that value decides
            // if loading completes first.
            if (auto* c = self.get()) c->showOnLoad = s.showTutorial;
        }));
    loadingComplete_ = Ostrel::OstrelCommon::OnGameLoadingComplete().Subscribe([self](bool complete) {
        auto* c = self.get();
        if (!c || !complete || !c->showOnLoad) return;
        const auto& core = stats::CoreManager::core();
        // The offer is for players known to have no games. With no statistics held that is
        // unknown, so nothing is offered and the key stays unset for a later start.
        if (!core || core->played != 0) return;
        if (Ostrel::LocalPrefs::HasKey(kOnboardingShownKey)) return;
        // Written before OpenWelcome's delay, so an offer that the routine then drops is not made
        // again.
        Ostrel::LocalPrefs::SetInt(kOnboardingShownKey, 1);
        c->StartRoutine(c->OpenWelcome());
    });
    if (navigation.screenChanged)
        screenChanged_ = navigation.screenChanged->Connect([self](const std::string& name) {
            auto* c = self.get();
            if (!c) return;
            // Leaving the lobby answers the offer; the menu still has the tutorial.
            if (name != "Lobby" && c->welcomeShowing()) c->closeWelcome();
            // Back in the lobby (the back button) while it runs: as a skip.
            if (name == "Lobby" && c->tutorialActive) {
                // End clears tutorialActive first, so if clearOpened leads to another change to
                // the lobby, this branch does not run twice.
                c->End();
                if (c->navigation.clearOpened) c->navigation.clearOpened();
            }
        });
}

void TutorialController::OnDestroy()
{
    loadingComplete_.Disconnect();
    screenChanged_.Disconnect();
}

engine::Routine TutorialController::OpenWelcome()
{
    co_await engine::WaitForSecondsRealtime(t::kWelcomeDelay);
    // Checked after the delay, since the player may have started the tutorial or left the lobby
    // meanwhile. If lobbyShowing is not set, the lobby counts as showing.
    if (tutorialActive || (navigation.lobbyShowing && !navigation.lobbyShowing())) co_return;
    SetActive(staticUIElements, false);
    SetActive(startingPopup, true);
    for (auto& p : popupSteps) SetActive(p, false);
    for (auto& h : highlightSteps) SetActive(h, false);
    // The parts shrink to nothing before the popup appears, so that the loop below can grow them
    // in one after another.
    for (auto& part : startingPopupElements)
        if (auto* g = part.get()) g->transform().SetLocalScale(0.0f);
    SetActive(mainPopup, true);
    co_await engine::WaitForSecondsRealtime(t::kWelcomeFirstPart);
    for (auto& part : startingPopupElements) {
        if (auto* g = part.get()) Tween::Scale(*g, 1.0f, t::kWelcomePartGrow);
        co_await engine::WaitForSecondsRealtime(t::kWelcomePartGap);
    }
}

// Asks for the whole hierarchy: a popup whose own flag is on but whose parent is hidden does not
// count as showing.
bool TutorialController::welcomeShowing() const
{
    auto* w = startingPopup.get();
    return w && w->activeInHierarchy();
}

void TutorialController::closeWelcome()
{
    SetActive(startingPopup, false);
    // The running tutorial shows its steps with mainPopup active, so only an unanswered offer may
    // hide it.
    if (!tutorialActive) SetActive(mainPopup, false);
}

// ---- start, steps, end -------------------------------------------------------------

void TutorialController::startTutorial(bool showGameplay)
{
    if (tutorialActive) return;
    // A deal in progress is kept, so that leaving the tutorial can offer it again.
    if (table && table->logic && table->session && table->logic->gameInProgress())
        table->session->saveCurrentGame(false);
    // The tutorial teaches what the first-play overlay would.
    if (TutorialManager::instance)
        TutorialManager::instance->CloseTutorial();
    else
        Ostrel::LocalPrefs::SetInt(TutorialManager::kFirstPlayKey, 1);
    // One before the first step, because showNextStep increments before it shows anything.
    currentStep = -1;
    // Set before the game screen opens. Until the first step shows, CurrentStep is null, so
    // allowsMove and allowsStockTap refuse everything and the player cannot disturb the table.
    tutorialActive = true;
    for (auto& p : popupSteps) SetActive(p, false);
    for (auto& h : highlightSteps) SetActive(h, false);
    SetActive(startingPopup, false);
    if (showGameplay && navigation.showGameplay) navigation.showGameplay();
    start_ = StartRoutine(StartSequence(showGameplay));
}

engine::Routine TutorialController::StartSequence(bool waitForScreen)
{
    if (waitForScreen) co_await engine::WaitForSecondsRealtime(t::kStartAfterOpening);
    // The tutorial may have ended during the wait; going on would replace the table's cards with
    // the tutorial position.
    if (!tutorialActive) co_return;
    if (navigation.hideBanner) navigation.hideBanner();
    // The position has to load before showNextStep, because PlaceMarkers reads where the cards
    // lie. If it does not load, End undoes what startTutorial switched on.
    if (!undoPerformer || !undoPerformer->loadTutorialGame()) {
        TableLog().Error("the tutorial cannot start: its position did not load");
        End();
        co_return;
    }
    // End reverses these two lists, so an object added to either one is restored without further
    // code.
    for (auto& g : hideOnTutorial) SetActive(g, false);
    for (auto& g : showOnTutorial) SetActive(g, true);
    SetActive(staticUIElements, true);
    SetActive(mainPopup, true);
    showNextStep();
}

// Null when no tutorial runs, before the first step and past the last one; callers treat null as
// "nothing is allowed".
const tutorial::TutorialStep* TutorialController::CurrentStep() const
{
    if (!tutorialActive || currentStep < 0 || currentStep >= static_cast<int>(steps.size())) return nullptr;
    return &steps[static_cast<std::size_t>(currentStep)];
}

void TutorialController::showNextStep()
{
    // A step needs both a popup and a rule, so the shorter list sets the limit: with 6 popups and
    // 5 steps, a call at currentStep 4 finds 4 + 1 >= 5 and returns.
    const int count = static_cast<int>(std::min(popupSteps.size(), steps.size()));
    // Nothing lies beyond the last step: its button ends the tutorial.
    if (currentStep + 1 >= count) return;
    // Resting places are recorded before the first slide moves anything. Read later, a popup's
    // position could be one from the middle of a slide, and that would become its new home.
    if (popupHomes_.size() != popupSteps.size()) {
        popupHomes_.clear();
        for (auto& p : popupSteps) popupHomes_.push_back(p ? p->transform().anchoredPosition() : Vec2{});
    }
    if (currentStep >= 0) {
        const auto i = static_cast<std::size_t>(currentStep);
        if (auto* p = popupSteps[i].get()) {
            // A quick tap can arrive while this popup is still sliding in; the old slide must go,
            // or two tweens would pull it in different directions.
            world().tweens().Kill(*p);
            const Vec2 home = popupHomes_[i];
            engine::WeakRef<GameObject> ref(p);
            // Leaves to the left: a popup resting at x 0 slides to -1080. Once hidden it returns
            // to its resting place, ready for another run. The weak reference covers a popup
            // destroyed during the slide.
            Tween::AnchoredMove(*p, {home.x - kSlide, home.y}, t::kStepSlide).OnComplete([ref, home] {
                if (auto* g = ref.get()) {
                    g->SetActive(false);
                    g->transform().SetAnchoredPosition(home);
                }
            });
        }
        SetActive(highlightSteps[i], false);
    }
    // Has to come before currentStep changes: the hand's routine holds pointers to the old step's
    // markers, and a new routine is started for the new step below.
    StopHand();
    ++currentStep;
    const auto i = static_cast<std::size_t>(currentStep);
    if (auto* p = popupSteps[i].get()) {
        world().tweens().Kill(*p);
        p->SetActive(true);
        const Vec2 home = popupHomes_[i];
        // Enters from the right: a popup resting at x 0 starts at 1080 and slides back to 0 while
        // the previous one leaves.
        p->transform().SetAnchoredPosition({home.x + kSlide, home.y});
        Tween::AnchoredMove(*p, home, t::kStepSlide);
    }
    if (i < highlightSteps.size()) {
        // Markers are placed only now, from where the cards lie after the moves so far, and before
        // the highlight shows, so they do not jump.
        PlaceMarkers(currentStep);
        SetActive(highlightSteps[i], true);
    }
    hand_ = StartRoutine(HandSequence());
}

// Common teardown that neither deals cards nor changes the screen; the callers do that. It also
// works before the first step, when popupHomes_ is still empty and the loop has nothing to
// restore. currentStep keeps its value, which CurrentStep ignores once tutorialActive is false.
void TutorialController::End()
{
    tutorialActive = false;
    if (start_.running()) StopRoutine(start_);
    // Slides stopped half way: every popup back where it rests, hidden.
    for (std::size_t i = 0; i < popupSteps.size() && i < popupHomes_.size(); ++i)
        if (auto* p = popupSteps[i].get()) {
            world().tweens().Kill(*p);
            p->transform().SetAnchoredPosition(popupHomes_[i]);
            p->SetActive(false);
        }
    SetActive(mainPopup, false);
    StopHand();
    for (auto& h : highlightSteps) SetActive(h, false);
    SetActive(staticUIElements, false);
    for (auto& g : hideOnTutorial) SetActive(g, true);
    for (auto& g : showOnTutorial) SetActive(g, false);
}

// Reaching the end keeps the player on the table. End runs before Shuffle, so the hooks no longer
// restrict moves by the time the cards are dealt again.
void TutorialController::finishTutorial()
{
    if (!tutorialActive) return;
    End();
    if (cardLogic) cardLogic->Shuffle(false, false);
    if (navigation.refreshBanner) navigation.refreshBanner();
}

// Unlike finishTutorial this deals nothing and leaves the game screen. End comes first, so a
// change to the lobby caused by leaveGameplay finds no tutorial running and the screen handler
// does not end it again.
void TutorialController::skipTutorial()
{
    if (!tutorialActive) return;
    End();
    if (navigation.leaveGameplay) navigation.leaveGameplay();
    if (navigation.clearOpened) navigation.clearOpened();
}

// Outside the tutorial every move passes. During it only a move that fits the current step does,
// and none while no step is showing.
bool TutorialController::allowsMove(int cardNumber, int pile) const
{
    if (!tutorialActive) return true;
    const auto* step = CurrentStep();
    return step && tutorial::StepAllowsMove(*step, cardNumber, pile);
}

bool TutorialController::allowsStockTap() const
{
    if (!tutorialActive) return true;
    const auto* step = CurrentStep();
    return step && step->move == StepMove::Stock;
}

// ---- highlights and the hand ---------------------------------------------------------

void TutorialController::PlaceMarkers(int index)
{
    if (!table || !cardLogic || !table->cardLayer) return;
    GameObject* highlight = highlightSteps[static_cast<std::size_t>(index)].get();
    if (!highlight) return;
    const auto& step = steps[static_cast<std::size_t>(index)];
    const engine::Transform& layer = table->cardLayer->transform();
    // Without a screen to ask, a card of 140 by 196 is assumed, the same fallback as in PlaceHand;
    // keep the two equal so that hand and marker agree.
    const Vec2 cardSize = table->screen ? table->screen->geometry().card : Vec2{140, 196};
    auto place = [&](const char* name, Vec2 world) {
        if (GameObject* m = highlight->Find(name)) {
            m->transform().SetSize({cardSize.x + L::kMarkerGrow, cardSize.y + L::kMarkerGrow});
            m->transform().SetPosition(world);
        }
    };
    // A pile with cards is marked at its top card, an empty one at the deck's own spot. Deck
    // positions are relative to the card layer, hence the conversion; a card's position is already
    // in world space.
    auto pileSpot = [&](int pile) {
        const Deck* deck = cardLogic->AllDeckArray[static_cast<std::size_t>(pile)];
        if (const Card* top = deck->GetTopCard()) return top->gameObject().transform().position();
        return layer.TransformPoint(deck->position());
    };
    // A stock step has a single target, so only the "Card from" marker is placed.
    if (step.move == StepMove::Stock) {
        place(kCardFrom, layer.TransformPoint(cardLogic->PackDeck->position()));
        return;
    }
    // A negative card or pile means the step names none, and that marker stays where the layout
    // put it.
    if (step.card >= 0)
        if (const Card* c = cardLogic->FindCard(step.card)) place(kCardFrom, c->gameObject().transform().position());
    if (step.to >= 0) place(kCardTo, pileSpot(step.to));
}

GameObject* TutorialController::Marker(const char* name) const
{
    if (currentStep < 0 || currentStep >= static_cast<int>(highlightSteps.size())) return nullptr;
    GameObject* highlight = highlightSteps[static_cast<std::size_t>(currentStep)].get();
    return highlight ? highlight->Find(name) : nullptr;
}

engine::ui::CanvasGroup* TutorialController::HandGroup() const
{
    auto* h = hand.get();
    return h ? h->GetComponent<engine::ui::CanvasGroup>() : nullptr;
}

void TutorialController::Pose(bool pressing)
{
    SetActive(handPointing, !pressing);
    SetActive(handPressing, pressing);
}

// Puts the hand beside a marker. The offset is a fraction of the card size, applied in the space
// of the hand's parent so that it follows the layout's scale: 0.5 across would be 70 units on a
// card 140 wide.
void TutorialController::PlaceHand(GameObject& marker)
{
    GameObject* h = hand.get();
    if (!h || !h->parent()) return;
    const Vec2 cardSize = table && table->screen ? table->screen->geometry().card : Vec2{140, 196};
    const engine::Transform& parent = h->parent()->transform();
    const Vec2 local = parent.InverseTransformPoint(marker.transform().position());
    h->transform().SetPosition(
        parent.TransformPoint({local.x + L::kHandOffset.x * cardSize.x, local.y + L::kHandOffset.y * cardSize.y}));
}

// Safe to call with no hand playing. The routine stops before the tweens are killed; otherwise it
// could start a new tween on a hand that is about to be hidden.
void TutorialController::StopHand()
{
    if (hand_.running()) StopRoutine(hand_);
    hand_ = {};
    if (GameObject* h = hand.get()) {
        world().tweens().Kill(*h);
        if (auto* g = HandGroup()) g->SetAlpha(0);
        h->SetActive(false);
    }
}

// Repeats until StopHand ends it. With both markers each round shows a drag and then a double tap;
// with only "Card from" it shows the double tap alone.
engine::Routine TutorialController::HandSequence()
{
    co_await engine::WaitForSecondsRealtime(t::kHandFirstWait);
    while (true) {
        GameObject* from = Marker(kCardFrom);
        GameObject* h = hand.get();
        auto* group = HandGroup();
        // A step without a card to show has nothing for the hand to do; the
        // markers are fixed while a step shows, so there is no need to look again.
        if (!from || !h || !group) co_return;
        GameObject* to = Marker(kCardTo);
        auto prepare = [&] {
            Pose(false);
            group->SetAlpha(0);
            PlaceHand(*from);
        };
        // Runs while the hand is still inactive, so that it appears transparent and already in
        // place, then fades in.
        prepare();
        co_await engine::NextFrame();
        if (to) {
            h->SetActive(true);
            Tween::Fade(*group, 1, t::kHandFade);
            co_await engine::WaitForSecondsRealtime(t::kHandBeforePress);
            Pose(true);
            co_await engine::WaitForSecondsRealtime(t::kHandPressToMove);
            const Vec2 fromSpot = h->transform().position();
            // PlaceHand is borrowed to work out the destination: the hand goes there, its position
            // is read, and it is put back. No wait lies between, so no frame shows the jump.
            PlaceHand(*to);
            const Vec2 toSpot = h->transform().position();
            h->transform().SetPosition(fromSpot);
            Tween::Move(*h, toSpot, t::kHandMove);
            co_await engine::WaitForSecondsRealtime(t::kHandMoveToPoint);
            Pose(false);
            Tween::Fade(*group, 0, t::kHandFade).SetDelay(t::kHandFadeOutDelay);
            co_await engine::WaitForSecondsRealtime(t::kHandDragTail);
            h->SetActive(false);
            // The drag left the hand at the target; the double tap belongs on the source card.
            prepare();
        }
        // The double tap.
        h->SetActive(true);
        Tween::Fade(*group, 1, t::kHandFade);
        co_await engine::WaitForSecondsRealtime(t::kHandBeforePress);
        Pose(true);
        co_await engine::WaitForSecondsRealtime(t::kHandTapGap);
        Pose(false);
        co_await engine::WaitForSecondsRealtime(t::kHandTapGap);
        Pose(true);
        co_await engine::WaitForSecondsRealtime(t::kHandTapGap);
        Pose(false);
        Tween::Fade(*group, 0, t::kHandFade).SetDelay(t::kHandFadeOutDelay);
        co_await engine::WaitForSecondsRealtime(t::kHandTapTail);
        h->SetActive(false);
        co_await engine::WaitForSeconds(t::kHandRepeatGame);
        co_await engine::WaitForSecondsRealtime(t::kHandRepeat);
    }
}

// ---- the table's hooks --------------------------------------------------------------

namespace {
// Looks the controller up on each call and keeps no pointer, so the hooks may outlive it. With no
// controller the tutorial counts as inactive and every move and stock tap is allowed.
class ControllerHooks final : public TutorialHooks {
public:
    bool tutorialActive() const override
    {
        return TutorialController::instance && TutorialController::instance->tutorialActive;
    }
    void showNextStep() override
    {
        if (TutorialController::instance) TutorialController::instance->showNextStep();
    }
    bool allowsMove(int cardNumber, int pile) const override
    {
        return !TutorialController::instance || TutorialController::instance->allowsMove(cardNumber, pile);
    }
    bool allowsStockTap() const override
    {
        return !TutorialController::instance || TutorialController::instance->allowsStockTap();
    }
};
}  // namespace

std::shared_ptr<TutorialHooks> MakeTutorialHooks() { return std::make_shared<ControllerHooks>(); }

// ---- the first-play overlay ------------------------------------------------------------

bool TutorialManager::IsHasKey() { return Ostrel::LocalPrefs::HasKey(kFirstPlayKey); }

// Setting the key also stops an overlay that is still waiting in ShowAfterStart, which is why
// startTutorial calls this even if nothing is showing yet.
void TutorialManager::CloseTutorial()
{
    Ostrel::LocalPrefs::SetInt(kFirstPlayKey, 1);
    if (auto* o = overlay.get()) o->SetActive(false);
}

void TutorialManager::Start() { StartRoutine(ShowAfterStart()); }

engine::Routine TutorialManager::ShowAfterStart()
{
    co_await engine::WaitForSeconds(t::kFirstPlayDelay);
    // Read after the delay, since the key may have been set while waiting, for example by
    // startTutorial.
    if (IsHasKey()) co_return;
    // An open continue prompt leaves cardLayer as it is, but the overlay still shows. If the hook
    // is not set, the prompt counts as closed.
    if (cardLayer && !(continuePromptOpen && continuePromptOpen())) cardLayer->SetActive(true);
    if (auto* o = overlay.get()) o->SetActive(true);
}

}  // namespace game
