/*
 * Drives the error, alert and query popups and the row of pulsing squares. The popups get their
 * texts through weak references and tolerate a label that is gone. The error popup and the alert
 * activate themselves when opened, while the query only takes its message and handlers and is
 * shown by its caller. The alert and the squares run tweens, which are stopped before the same
 * objects are animated again.
 */
#include "shell/Popups.hpp"

#include "engine/core/GameObject.hpp"
#include "engine/core/World.hpp"
#include "engine/tween/TweenManager.hpp"
#include "engine/ui/Button.hpp"
#include "engine/ui/Text.hpp"
#include "shell/ShellTimings.hpp"

namespace shell {

void ErrorPopup::ShowError(const std::string& errorFunction, const std::string& errorMessage) {
    if (auto* t = errorName.get()) t->SetText(errorFunction);
    if (auto* t = errorDetail.get()) t->SetText(errorMessage);
    gameObject().SetActive(true);
    gameObject().SetAsLastSibling();
}

void ErrorPopup::CloseApplication() { world().Quit(); }

bool ErrorPopup::shown() const { return gameObject().activeInHierarchy(); }

void AlertPopup::OpenPopup(const std::string& alert) {
    if (auto* t = alertText.get()) t->SetText(alert);
    engine::GameObject& target = panel ? *panel.get() : gameObject();
    gameObject().SetActive(true);
    // A closing animation may still be running on the panel. It is stopped first, so that two
    // tweens do not pull at the same scale.
    world().tweens().Kill(target);
    target.transform().SetLocalScale(0.0f);
    open_ = true;
    engine::Tween::Scale(target, 1.0f, timing::kAlertOpen).SetEase(engine::Ease::OutBack);
}

void AlertPopup::Close() {
    // The flag drops as soon as closing starts, so a second tap during the shrinking does nothing.
    if (!open_) return;
    open_ = false;
    engine::GameObject& target = panel ? *panel.get() : gameObject();
    world().tweens().Kill(target);
    engine::WeakRef<engine::GameObject> self(&gameObject());
    engine::Tween::Scale(target, 0.0f, timing::kAlertClose).SetEase(engine::Ease::InBack).OnComplete([self] {
        if (auto* g = self.get()) g->SetActive(false);
    });
}

void QueryPopup::Set(const std::string& message, std::function<void()> OnYes, std::function<void()> OnClose) {
    if (auto* t = messageText.get()) t->SetText(message);
    if (auto* b = yesButton.get()) {
        // The last question's handlers must go first, or its answer would run again with this one.
        // An empty function leaves its button without a handler.
        b->onClick.RemoveAllListeners();
        if (OnYes) b->onClick.AddListener(std::move(OnYes));
    }
    if (auto* b = noButton.get()) {
        b->onClick.RemoveAllListeners();
        if (OnClose) b->onClick.AddListener(std::move(OnClose));
    }
}

void WaitingAnimation::OnEnable() {
    const std::size_t n = _squares.size();
    for (std::size_t i = 0; i < n; ++i) {
        engine::GameObject* square = _squares[i].get();
        if (!square) continue;
        square->transform().SetLocalScale(startScale);
        // Later squares wait longer, which makes the wave: with five squares the delays are 0,
        // 1/7, 2/7, 3/7 and 4/7.
        const double delay = static_cast<double>(i) / static_cast<double>(n + 2);
        // Grows once, then goes back and forth between its resting scale and 1.
        auto seq = engine::Tween::Sequence(world());
        seq.SetLink(*square);
        seq.AppendInterval(delay);
        seq.Append(engine::Tween::Scale(*square, 1.0f, timing::kWaitingGrow));
        engine::WeakRef<engine::GameObject> ref(square);
        const float rest = startScale;
        seq.AppendCallback([this, ref, rest] {
            if (auto* s = ref.get())
                tweens_.push_back(
                    engine::Tween::Scale(*s, rest, timing::kWaitingGrow).SetLoops(-1, engine::LoopType::Yoyo));
        });
        tweens_.push_back(seq);
    }
}

void WaitingAnimation::OnDisable() {
    // The back and forth tweens loop without end, so they have to be killed here; the next
    // OnEnable starts from an empty list.
    for (auto& t : tweens_) t.Kill();
    tweens_.clear();
}

}  // namespace shell
