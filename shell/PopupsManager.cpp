/*
 * Shows, stacks and hides the shell's popups. Win, lose, how-to-play and summary slide in from the
 * right and out to the left through one pair of methods; the loading overlay and the query are
 * simply switched on and off, and the alert and the error popup open themselves. A popup moves to
 * the front by becoming the last sibling, with the error popup raised again after a slide or the
 * loading overlay. A single dismiss callback is kept for the sliding popups and runs once the
 * popup is gone.
 */
#include "shell/PopupsManager.hpp"

#include "common/OstrelCommon.hpp"
#include "common/OstrelEvents.hpp"
#include "common/storage/Debug.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/core/World.hpp"
#include "engine/input/PointerEvents.hpp"
#include "engine/tween/TweenManager.hpp"
#include "engine/ui/Button.hpp"
#include "engine/ui/CanvasGroup.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/Text.hpp"
#include "game/InputBlocker.hpp"
#include "game/stats/CoreManager.hpp"
#include "game/stats/GameplaySummary.hpp"
#include "shell/Layout.hpp"
#include "shell/Popups.hpp"
#include "shell/ShellTimings.hpp"
#include "shell/Ui.hpp"

namespace shell {

namespace {

constexpr const char* kTag = "PopupsManager";

// Looks at the whole hierarchy, so a popup under an inactive parent does not count as shown. An
// empty reference counts as hidden.
bool Shown(const PopupsManager::Ref& ref) { return ref && ref->activeInHierarchy(); }

}  // namespace

void PopupsManager::Awake() {
    // The framework's overlay calls around server requests land here.
    showLoading_ = Ostrel::OstrelCommon::OnShowLoading().Subscribe([this] { showLoading(); });
    hideLoading_ = Ostrel::OstrelCommon::OnHideLoading().Subscribe([this] { hideLoading(); });
    engine::WeakRef<PopupsManager> self(this);
    // CoreManager keeps this function beyond the call, so it holds the manager weakly. The two
    // subscriptions above capture the manager directly and rely on OnDestroy to disconnect them.
    game::stats::CoreManager::SetErrorPopup([self](const std::string& fn, const std::string& message) {
        if (auto* p = self.get()) p->showError(fn, message);
    });
}

void PopupsManager::OnDestroy() {
    showLoading_.Disconnect();
    hideLoading_.Disconnect();
    // The error hook is shared, so only the manager that is the current instance clears it.
    // Another one going away must not remove the hook of its successor.
    if (instance == this) game::stats::CoreManager::SetErrorPopup({});
}

void PopupsManager::showLoading() {
    if (auto* o = loadingOverlay.get()) {
        o->SetActive(true);
        o->SetAsLastSibling();
        // The error popup stays above everything.
        if (auto* e = errorPopup.get(); e && e->shown()) e->gameObject().SetAsLastSibling();
    }
}

// Calls to showLoading are not counted: after two of them, one hideLoading takes the overlay away.
void PopupsManager::hideLoading() {
    if (auto* o = loadingOverlay.get()) o->SetActive(false);
}

bool PopupsManager::loadingShown() const { return Shown(loadingOverlay); }

void PopupsManager::showError(const std::string& errorFunction, const std::string& errorMessage) {
    if (auto* e = errorPopup.get()) e->ShowError(errorFunction, errorMessage);
    // The event is recorded whether or not there was a popup to show the error in.
    Ostrel::OstrelEvents::RecordEventFromCurrentLocation("Error_Popup_Shown", std::nullopt, errorFunction,
                                                         std::nullopt, errorMessage);
}

bool PopupsManager::errorShown() const {
    auto* e = errorPopup.get();
    return e && e->shown();
}

void PopupsManager::showInputBlocker() {
    if (auto* b = inputBlocker.get()) b->showInputBlocker();
}

void PopupsManager::hideInputBlocker() {
    if (auto* b = inputBlocker.get()) b->hideInputBlocker();
}

void PopupsManager::refreshInputBlocker() {
    if (auto* b = inputBlocker.get()) b->refreshInputBlocker();
}

int PopupsManager::inputBlock() const {
    auto* b = inputBlocker.get();
    return b ? b->holds() : 0;
}

bool PopupsManager::isInputBlockerOrLoadingActive() const {
    auto* b = inputBlocker.get();
    return (b && b->active()) || loadingShown();
}

// The slide needs both children, BG to fade and Content to move. A popup without them is still
// shown and hidden by the callers, only at once and without animation.
bool PopupsManager::Animatable(engine::GameObject& popup) const {
    if (popup.Find("BG") && popup.Find("Content")) return true;
    Ostrel::Debug::Log("popup " + popup.name() + " has no BG or Content: it cannot slide", Ostrel::LogLevel::Error,
                       kTag);
    return false;
}

void PopupsManager::showAnimatedPopup(engine::GameObject& popup) {
    if (!Animatable(popup)) {
        popup.SetActive(true);
        return;
    }
    engine::GameObject* bg = popup.Find("BG");
    engine::GameObject* content = popup.Find("Content");
    // A slide from an earlier show or hide may still be running. It is stopped so that it cannot
    // pull the content away from the new one.
    world().tweens().Kill(*bg);
    world().tweens().Kill(*content);
    auto* backdrop = bg->GetComponent<engine::ui::Image>();
    if (backdrop) backdrop->SetAlpha(0);
    // The start position and the clear backdrop are set before the popup becomes active, so it
    // never flashes up in its final place.
    content->transform().SetAnchoredPosition({referenceWidth, 0});
    popup.SetActive(true);
    popup.SetAsLastSibling();
    if (auto* e = errorPopup.get(); e && e->shown()) e->gameObject().SetAsLastSibling();
    const auto d = timing::kPopupSlide;
    if (backdrop) engine::Tween::Fade(*backdrop, timing::kPopupBackdropAlpha, d);
    engine::Tween::AnchoredMove(*content, {0, 0}, d);
}

void PopupsManager::hideAnimatedPopup(engine::GameObject& popup) {
    if (!Animatable(popup)) {
        popup.SetActive(false);
        // The callback is taken out of the field before it runs. So it runs once, and it may show
        // another popup with a callback of its own without that one being wiped afterwards.
        if (auto dismiss = std::exchange(onPopupDismiss, nullptr)) dismiss();
        return;
    }
    engine::GameObject* bg = popup.Find("BG");
    engine::GameObject* content = popup.Find("Content");
    const auto d = timing::kPopupSlide;
    if (auto* backdrop = bg->GetComponent<engine::ui::Image>()) engine::Tween::Fade(*backdrop, 0.0f, d);
    engine::WeakRef<engine::GameObject> ref(&popup);
    engine::WeakRef<PopupsManager> self(this);
    // The popup stays active until the slide ends and is listed by OpenPopups until then. The
    // references are weak because the popup or the manager can be gone by that time.
    engine::Tween::AnchoredMove(*content, {-referenceWidth, 0}, d).OnComplete([ref, self] {
        if (auto* p = ref.get()) p->SetActive(false);
        if (auto* m = self.get())
            if (auto dismiss = std::exchange(m->onPopupDismiss, nullptr)) dismiss();
    });
}

void PopupsManager::showYouWin(std::function<void()> onDismiss) {
    onPopupDismiss = std::move(onDismiss);
    if (auto* p = youWin.get()) showAnimatedPopup(*p);
}

void PopupsManager::showYouLose(std::function<void()> onDismiss) {
    onPopupDismiss = std::move(onDismiss);
    if (auto* p = youLose.get()) showAnimatedPopup(*p);
}

void PopupsManager::hideYouWin() {
    // A popup that is not active is left alone, so a stray hide does not use up a dismiss callback
    // waiting for another popup.
    if (auto* p = youWin.get(); p && p->activeSelf()) hideAnimatedPopup(*p);
}

void PopupsManager::hideYouLose() {
    if (auto* p = youLose.get(); p && p->activeSelf()) hideAnimatedPopup(*p);
}

void PopupsManager::showHowToPlay() {
    if (auto* p = howToPlay.get()) showAnimatedPopup(*p);
}

void PopupsManager::hideHowToPlay() {
    if (auto* p = howToPlay.get(); p && p->activeSelf()) hideAnimatedPopup(*p);
}

void PopupsManager::showGameplaySummary(bool won, std::int64_t time, int moves,
                                        const std::optional<game::stats::Core>& stats,
                                        const std::string& congratulation) {
    auto* popup = summary.get();
    if (!popup) return;
    // The texts are filled in before the popup shows. A loss passes an empty congratulation, which
    // replaces the one left from an earlier win.
    if (auto* s = gameplaySummary.get()) {
        s->setInfo(won, time, moves, stats);
        s->setCongratulation(won ? congratulation : std::string());
    }
    // The buttons follow the kind of result.
    if (engine::GameObject* buttons = popup->Find("Content/Panel/Buttons")) {
        if (auto* g = buttons->Find("WonButtons")) g->SetActive(won);
        if (auto* g = buttons->Find("LostButtons")) g->SetActive(!won);
    }
    showAnimatedPopup(*popup);
}

void PopupsManager::hideGameplaySummary() {
    auto* popup = summary.get();
    if (!popup || !popup->activeSelf()) return;
    // The summary is told about closing at the start of the slide, not when the popup has left the
    // screen.
    if (auto* s = gameplaySummary.get()) s->close();
    hideAnimatedPopup(*popup);
}

void PopupsManager::MessagePopup(const std::string&, std::function<void()>, std::function<void()>) {}

void PopupsManager::showAlert(const std::string& message) {
    if (auto* a = alertPopup.get()) {
        a->OpenPopup(message);
        a->gameObject().SetAsLastSibling();
    }
}

void PopupsManager::showQuery(const std::string& message, std::function<void()> onYes, std::function<void()> onNo) {
    auto* q = queryPopup.get();
    if (!q) return;
    engine::WeakRef<PopupsManager> self(this);
    q->Set(
        message,
        [self, onYes = std::move(onYes)] {
            // The question is hidden before the answer runs, so hiding cannot undo what the answer
            // puts on screen.
            if (auto* m = self.get()) m->hideQuery();
            if (onYes) onYes();
        },
        [self, onNo = std::move(onNo)] {
            if (auto* m = self.get()) m->hideQuery();
            if (onNo) onNo();
        });
    q->gameObject().SetActive(true);
    q->gameObject().SetAsLastSibling();
}

void PopupsManager::hideQuery() {
    if (auto* q = queryPopup.get()) q->gameObject().SetActive(false);
}

// Lists the open popups in a fixed order, not in the order they are stacked. An alert drops out as
// soon as it starts to close.
std::vector<std::string> PopupsManager::OpenPopups() const {
    std::vector<std::string> names;
    auto add = [&](const Ref& r, const char* name) {
        if (Shown(r)) names.push_back(name);
    };
    add(youWin, kYouWin);
    add(youLose, kYouLose);
    add(howToPlay, kHowToPlay);
    add(summary, kSummary);
    if (auto* a = alertPopup.get(); a && a->open()) names.push_back(kAlert);
    if (auto* q = queryPopup.get(); q && q->gameObject().activeInHierarchy()) names.push_back(kQuery);
    for (const FeaturePopup& f : featurePopups_)
        if (Shown(f.popup)) names.push_back(f.name);
    if (loadingShown()) names.push_back(kLoading);
    if (errorShown()) names.push_back(kError);
    return names;
}

// Closes at most one popup per call and reports whether it did. The order is fixed: query, alert,
// feature popups from the last registered to the first, how-to-play, then the summary. A feature
// popup without a close function is passed over. The win, lose, loading and error popups are not
// handled here, so they do not make the result true.
bool PopupsManager::DismissTop() {
    if (auto* q = queryPopup.get(); q && q->gameObject().activeInHierarchy()) {
        hideQuery();
        return true;
    }
    if (auto* a = alertPopup.get(); a && a->open()) {
        a->Close();
        return true;
    }
    for (auto it = featurePopups_.rbegin(); it != featurePopups_.rend(); ++it)
        if (Shown(it->popup) && it->close) {
            it->close();
            return true;
        }
    if (Shown(howToPlay)) {
        hideHowToPlay();
        return true;
    }
    // The give-up question closes like "keep playing"; a result after a
    // win waits for its own buttons.
    if (Shown(summary)) {
        if (auto* s = gameplaySummary.get(); s && !s->hasWon()) {
            hideGameplaySummary();
            return true;
        }
    }
    return false;
}

// Only a weak reference is kept, so a popup that was destroyed later just counts as not shown. The
// order of registration matters: DismissTop tries the newest first.
void PopupsManager::RegisterPopup(std::string name, engine::GameObject* popup, std::function<void()> close) {
    featurePopups_.push_back(FeaturePopup{std::move(name), Ref(popup), std::move(close)});
}

}  // namespace shell
