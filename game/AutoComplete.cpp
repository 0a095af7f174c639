/*
 * Plays the remaining hinted moves one after another in a coroutine, and builds and animates the
 * two-button offer that starts it. The offer's first button calls CompleteGame, which spends the
 * availability flag, stops an earlier run and starts Run; Run then asks the hint manager for one
 * hint at a time until a stop condition holds. IsAutoCompleteActive tells other code that a run is
 * in progress. Build must come before an animated Hide, because it creates the buttons that
 * shrink.
 */
#include "game/AutoComplete.hpp"

#include "engine/core/GameObject.hpp"
#include "engine/core/World.hpp"
#include "engine/tween/Tween.hpp"
#include "engine/tween/TweenManager.hpp"
#include "engine/ui/Button.hpp"
#include "engine/ui/CanvasGroup.hpp"
#include "game/CardLogic.hpp"
#include "game/HintManager.hpp"
#include "game/Table.hpp"
#include "game/TablePopups.hpp"
#include "game/TableTimings.hpp"

namespace game {

namespace t = timing;

AutoCompleteManager::AutoCompleteManager(Table& table) : HintSetTransitionTime(t::kHintSetTransitionTime), table_(table)
{
}

void AutoCompleteManager::CompleteGame()
{
    if (!_isCanComplete || !isActiveAndEnabled()) return;
    // The call spends the flag, so a second press does nothing until
    // ActivateAutoCompleteAvailability sets it again.
    _isCanComplete = false;
    StopAutoComplete();
    run_ = StartRoutine(Run());
}

void AutoCompleteManager::StopAutoComplete()
{
    if (run_.running()) StopRoutine(run_);
    run_ = {};
    // A routine stopped from outside does not reach its own exit in Run, so the flag has to be
    // cleared here too.
    IsAutoCompleteActive = false;
}

void AutoCompleteManager::OnDisable() { IsAutoCompleteActive = false; }

engine::Routine AutoCompleteManager::Run()
{
    HintManager& hints = *table_.hints;
    IsAutoCompleteActive = true;
    hints.UpdateAvailableForAutoCompleteCards();
    for (;;) {
        if (hints.Hints.empty() || hints.AutoCompleteHints.empty() || table_.logic->won()) {
            IsAutoCompleteActive = false;
            hints.UpdateAvailableForDragCards(false);
            co_return;
        }
        hints.Hint(HintSetTransitionTime, true, nullptr);
        // This pause makes a pass last at least one frame, even when IsHintProcess is already
        // false and the wait below ends at once. The stop conditions are then tested afresh.
        co_await engine::NextFrame();
        co_await engine::WaitWhile([&hints] { return hints.IsHintProcess; });
    }
}

// --- the offer ---------------------------------------------------------------

void AutoCompletePopup::Build()
{
    auto& tr = gameObject().transform();
    tr.SetAnchors({0, 1}, {1, 1});
    tr.SetPivot({0.5f, 1});
    tr.SetSizeDelta({0, 150});
    tr.SetAnchoredPosition({0, -200});
    Table& table = table_;
    const float w = 1080;
    // With a width of 1080 the buttons span 70 to 520 and 560 to 1010: a gap of 40 and equal
    // margins of 70.
    auto* yes = ui_build::MakeButton(gameObject(), "AutoComplete", {w * 0.5f - 470, 0, 450, 130}, "Auto-complete",
                                     0xe07a1fff, [&table] {
                                         if (table.autoComplete) table.autoComplete->CompleteGame();
                                         table.popups->Hide(PopupId::AutoComplete);
                                     });
    auto* no = ui_build::MakeButton(gameObject(), "IllDoIt", {w * 0.5f + 20, 0, 450, 130}, "I'll do it", 0x3b4a6bff,
                                    [&table] { table.popups->Hide(PopupId::AutoComplete); });
    autoCompleteBtn = &yes->gameObject();
    illDoItBtn = &no->gameObject();
}

void AutoCompletePopup::OnEnable()
{
    // Build sets both button pointers together, so this one test covers an enable that comes
    // before it.
    if (!autoCompleteBtn) return;
    if (table_.bottomButtons)
        if (auto* group = table_.bottomButtons->GetComponent<engine::ui::CanvasGroup>())
            engine::Tween::Fade(*group, t::kOfferDimmedAlpha, t::kOfferFade);
    autoCompleteBtn->transform().SetLocalScale(0.0f);
    illDoItBtn->transform().SetLocalScale(0.0f);
    engine::Tween::Scale(*autoCompleteBtn, 1.0f, t::kOfferButtonGrow);
    engine::Tween::Scale(*illDoItBtn, 1.0f, t::kOfferButtonGrow).SetDelay(t::kOfferSecondButtonDelay);
}

void AutoCompletePopup::Hide(bool animated)
{
    if (!gameObject().activeSelf()) return;
    if (!animated) {
        gameObject().SetActive(false);
        if (table_.bottomButtons)
            if (auto* group = table_.bottomButtons->GetComponent<engine::ui::CanvasGroup>()) group->SetAlpha(1);
        return;
    }
    engine::Tween::Scale(*autoCompleteBtn, 0.0f, t::kOfferButtonShrink);
    engine::GameObject* self = &gameObject();
    // Both shrinks take the same time, so switching the popup off when this one ends does not cut
    // the other short.
    engine::Tween::Scale(*illDoItBtn, 0.0f, t::kOfferButtonShrink).OnComplete([self] { self->SetActive(false); });
    if (table_.bottomButtons)
        if (auto* group = table_.bottomButtons->GetComponent<engine::ui::CanvasGroup>())
            engine::Tween::Fade(*group, 1.0f, t::kOfferFade);
}

}  // namespace game
