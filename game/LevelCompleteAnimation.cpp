/*
 * Plays the win celebration as one long coroutine and then reports the result. SetPoints supplies
 * the target places and must come before StartAnimation, or the cards would gather at zero.
 * Sequence drives everything: it starts tweens, waits for fixed times from the timing table, and
 * awaits Fan and Ring as sub-steps. Because the tweens are not awaited themselves, those waits are
 * what keeps the stages in order. running_ stays set until the result is handed on, which blocks a
 * second start.
 */
#include "game/LevelCompleteAnimation.hpp"

#include <cmath>

#include "engine/core/GameObject.hpp"
#include "engine/core/World.hpp"
#include "engine/tween/Tween.hpp"
#include "game/Card.hpp"
#include "game/CardLogic.hpp"
#include "game/Deck.hpp"
#include "game/GameManager.hpp"
#include "game/Table.hpp"
#include "game/TableTimings.hpp"

namespace game {

namespace t = timing;
using engine::Tween;
using engine::Vec2;

void LevelCompleteAnimation::Awake() { MakeHolders(); }

// Called from both Awake and SetPoints, whichever comes first; the check on the first holder makes
// later calls do nothing.
void LevelCompleteAnimation::MakeHolders()
{
    if (holders_[0]) return;
    for (std::size_t i = 0; i < holders_.size(); ++i) {
        auto* h = table_.cardLayer->CreateChild("RotationHolder" + std::to_string(i + 1));
        h->transform().SetAnchors({0, 0}, {0, 0});
        h->transform().SetSize({0, 0});
        holders_[i] = h;
    }
}

// The points are read when a stage begins, so a call during the animation affects the moves that
// have not started yet.
void LevelCompleteAnimation::SetPoints(Vec2 decksMiddle, Vec2 screenMiddle, Vec2 packPlace)
{
    decksMiddle_ = decksMiddle;
    screenMiddle_ = screenMiddle;
    packPlace_ = packPlace;
    MakeHolders();
    // The rings spin about the centre of the table.
    for (auto* h : holders_) h->transform().SetLocalPosition(screenMiddle);
}

void LevelCompleteAnimation::StartAnimation()
{
    if (running_ || !isActiveAndEnabled()) return;
    running_ = true;
    StartRoutine(Sequence());
}

void LevelCompleteAnimation::Pulse()
{
    // Haptics count as enabled when the setting has not been stored.
    if (table_.prefs.GetInt(keys::kHapticEnabled, 1) == 1)
        table_.services.haptics->PlayConstant(t::kWinPulseAmplitude, t::kWinPulseFrequency,
                                              std::chrono::duration<float>(t::kWinPulse).count());
}

void LevelCompleteAnimation::moveCardsToPosition(const Cards& cards, Vec2 position, engine::Duration time)
{
    for (Card* c : cards) Tween::LocalMove(c->gameObject(), position, time);
}

void LevelCompleteAnimation::rotateCardsExceptTopCard(const Cards& cards, float rotation, engine::Duration time)
{
    // Writing i + 1 < size keeps an empty pile out of the loop; size - 1 would wrap round to a
    // huge unsigned number.
    for (std::size_t i = 0; i + 1 < cards.size(); ++i) Tween::Rotate(cards[i]->gameObject(), rotation, time);
}

void LevelCompleteAnimation::setCardsActive(const Cards& cards, bool active)
{
    for (Card* c : cards) c->gameObject().SetActive(active);
}

void LevelCompleteAnimation::setCardsAsLastSibling(const Cards& cards)
{
    for (Card* c : cards) c->gameObject().SetAsLastSibling();
}

// The top card is left out, so it stays in place while the others turn with their holder.
void LevelCompleteAnimation::setCardsParent(const Cards& cards, engine::GameObject& parent)
{
    for (std::size_t i = 0; i + 1 < cards.size(); ++i) cards[i]->gameObject().SetParent(&parent, true);
}

// The spin leaves the holders half a turn round, so they are set upright before the next
// celebration.
void LevelCompleteAnimation::reset()
{
    for (auto* h : holders_) h->transform().SetLocalRotation(0);
}

// Opens or closes the hand of four top cards. It turns the face object inside the card and not the
// card itself, so it can run while the cards are still moving to the gathering point.
engine::Routine LevelCompleteAnimation::Fan(const std::array<Card*, 4>& tops, bool open)
{
    // Foundation 1 .. 4: turn and shift of the face inside the card.
    static constexpr float kTurn[4] = {-12, -6, 4, 12};
    // The outer cards mirror each other: foundation 1 turns by -12 and shifts by 25, foundation 4
    // turns by 12 and shifts by -25. Closing brings both values back to 0.
    static constexpr float kShift[4] = {25, 9, -7, -25};
    const auto time = t::kWinFanTurn;
    if (open) {
        for (Card* c : tops) c->gameObject().SetAsLastSibling();
    }
    for (std::size_t i = 0; i < tops.size(); ++i) {
        if (!tops[i]) continue;
        auto& front = tops[i]->frontObject();
        if (open) tops[i]->backObject().SetActive(false);
        Tween::Rotate(front, open ? kTurn[i] : 0.0f, time);
        Tween::LocalMoveX(front, open ? kShift[i] : 0.0f, time);
    }
    co_await engine::WaitForSecondsRealtime(t::kWinFanHold);
    if (!open)
        for (Card* c : tops)
            if (c) c->SetBackgroundImg();  // the hidden part shows again as the card's state says
}

// Spreads all cards but the last evenly round a circle. A full suit of 13 leaves 12 cards at steps
// of -30 degrees. The moves are relative, so the cards must already lie together at the centre
// when this runs. With framePerCard they leave one per frame, otherwise all at once.
engine::Routine LevelCompleteAnimation::Ring(const Cards& cards, float radius, engine::Duration time, float offset,
                                             bool framePerCard)
{
    const std::size_t n = cards.empty() ? 0 : cards.size() - 1;
    const float step = n ? -360.0f / static_cast<float>(n) : 0;
    float a = -offset;
    for (std::size_t i = 0; i < n; ++i) {
        auto& go = cards[i]->gameObject();
        // The card takes its final angle at once and then flies outward. For radius 327 and offset
        // 40, the first card has a = -40: it is set to 230 degrees and moves by about (250, 210),
        // right and down.
        go.transform().SetLocalRotation(a + 270.0f);
        const float rad = a * engine::kDegToRad;
        // y grows downward here, so the ring's sine is flipped to keep its turn.
        Tween::LocalMove(go, Vec2{std::cos(rad) * radius, -std::sin(rad) * radius}, time).SetRelative();
        a += step;
        if (framePerCard) co_await engine::NextFrame();
    }
    co_await engine::WaitForSecondsRealtime(time);
}

// The blocker is held for the whole routine, so taps stay off the table until the result is handed
// on.
engine::Routine LevelCompleteAnimation::Sequence()
{
    BlockerHold hold(table_);
    reset();
    CardLogic& logic = *table_.logic;
    std::array<Cards, 4> f;
    std::array<Card*, 4> tops{};
    Cards all;
    for (std::size_t i = 0; i < 4; ++i) {
        // The piles are copied, so the stages keep working on the same cards even if a pile's own
        // list changes during the waits.
        f[i] = logic.AceDeckArray[i]->CardsArray;
        tops[i] = f[i].empty() ? nullptr : f[i].back();
    }
    co_await engine::WaitForSecondsRealtime(t::kWinStart);

    Pulse();
    for (auto& cards : f) {
        setCardsAsLastSibling(cards);
        setCardsActive(cards, true);
        all.insert(all.end(), cards.begin(), cards.end());
    }
    moveCardsToPosition(all, decksMiddle_, t::kWinGather);
    co_await Fan(tops, true);
    co_await engine::WaitForSecondsRealtime(t::kWinAfterFan);

    moveCardsToPosition(all, screenMiddle_, t::kWinToCentre);
    co_await engine::WaitForSecondsRealtime(t::kWinToCentre);

    const auto ring = t::kWinRing;
    // The rings go from the outside in, each radius 50 smaller than the one before, so that they
    // lie inside one another.
    co_await Ring(f[0], 327, ring, 40, true);
    co_await engine::WaitForSecondsRealtime(t::kWinAfterRing1);
    co_await Ring(f[1], 277, ring, 0, false);
    co_await engine::WaitForSecondsRealtime(t::kWinAfterRing2);
    co_await Ring(f[2], 227, ring, 20, true);
    co_await engine::WaitForSecondsRealtime(t::kWinAfterRing3);
    co_await Ring(f[3], 177, ring, 0, false);
    co_await engine::WaitForSecondsRealtime(t::kWinAfterRing4);

    Pulse();
    // The cards have to hang under their holders before the spin starts, since turning a holder
    // moves just its children.
    for (std::size_t i = 0; i < 4; ++i) setCardsParent(f[i], *holders_[i]);
    static constexpr float kSpin[4] = {180, -180, 180, -180};
    const auto spin = t::kWinSpin;
    // The innermost ring starts first and the outermost after three stagger steps. Neighbouring
    // rings turn in opposite directions.
    for (int i = 3; i >= 0; --i)
        Tween::Rotate(*holders_[static_cast<std::size_t>(i)], kSpin[i], spin, engine::RotateMode::FastBeyond360)
            .SetDelay(t::kWinSpinStagger * (3 - i));
    co_await engine::WaitForSecondsRealtime(t::kWinAfterSpin);

    // Back to the card layer first: screenMiddle_ is in that layer's units and would mean another
    // place under a holder.
    for (auto& cards : f) setCardsParent(cards, *table_.cardLayer);
    for (Card* c : tops)
        if (c) c->gameObject().SetAsLastSibling();
    const auto collapse = t::kWinCollapseMove;
    const auto turn = t::kWinCollapseTurn;
    moveCardsToPosition(f[3], screenMiddle_, collapse);
    co_await engine::WaitForSecondsRealtime(t::kWinCollapseGap);
    // Each suit straightens one gap after it began to move in. With i = 3 the last suit turns
    // upright while the third moves; with i = 1 the second turns while the first moves, and the
    // first suit's turn follows the loop.
    for (int i = 3; i >= 1; --i) {
        rotateCardsExceptTopCard(f[static_cast<std::size_t>(i)], 0, turn);
        moveCardsToPosition(f[static_cast<std::size_t>(i - 1)], screenMiddle_, collapse);
        co_await engine::WaitForSecondsRealtime(t::kWinCollapseGap);
    }
    rotateCardsExceptTopCard(f[0], 0, turn);
    co_await engine::WaitForSecondsRealtime(t::kWinAfterCollapse);

    co_await Fan(tops, false);
    co_await engine::WaitForSecondsRealtime(t::kWinAfterUnfan);

    // From here one card stands for the whole pile. The others are hidden first, so they do not
    // show behind it when it turns.
    for (std::size_t i = 0; i < 3; ++i) setCardsActive(f[i], false);
    for (std::size_t i = 0; i + 1 < f[3].size(); ++i) f[3][i]->gameObject().SetActive(false);
    co_await engine::NextFrame();

    if (Card* last = tops[3]) {
        auto& go = last->gameObject();
        const auto half = t::kWinFlipHalf;
        Tween::RotateY(go, 90, half, engine::RotateMode::FastBeyond360)
            .SetEase(engine::Ease::Linear)
            .OnComplete([last, &go, half] {
                // At 90 degrees the card is edge-on, so the change to its back cannot be seen. The
                // second half of the turn starts from here to keep the two in order.
                last->RestoreBackView();
                Tween::RotateY(go, 180, half, engine::RotateMode::FastBeyond360).SetEase(engine::Ease::Linear);
            });
        co_await engine::WaitForSecondsRealtime(t::kWinAfterFlip);
        Tween::LocalMove(go, packPlace_, t::kWinToStock);
        co_await engine::WaitForSecondsRealtime(t::kWinToStock);
        // The turns were for show; the card object goes back to zero rotation so that it lies
        // straight when it is used again.
        go.transform().SetLocalRotationY(0);
        go.transform().SetLocalRotation(0);
    }

    // Handing on, once per win.
    ++handedOn_;
    auto& tournaments = *table_.services.tournaments;
    // An active tournament receives the time and step count first, and the session then submits
    // through its other path. Exactly one of the two submit calls runs per win.
    if (tournaments.isTournamentActive()) {
        tournaments.gameCompleted(table_.session->getTimeCount(), table_.session->getStepCount());
        table_.session->SubmitGameWonInBG();
    } else {
        table_.session->SubmitGameWon();
    }
    running_ = false;
}

}  // namespace game
