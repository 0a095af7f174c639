/*
 * Turns key presses into shell actions and tells the automation driver what the shell is showing
 * or waiting for. Key events arrive through the listener connected in Awake: back goes to Back(),
 * and H may call the hint callback. Both first ask Blocked(), which reads the live state of the
 * popups, the offline popup, the table and the loading screen. Attach() hands the driver callbacks
 * that read Screen(), Popups() and Busy() afresh at each query, so no copy of that state is kept
 * here.
 */
#include "shell/ShellInput.hpp"

#include "common/loading/OstrelLoading.hpp"
#include "engine/automation/Registry.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/core/World.hpp"
#include "engine/input/EventSystem.hpp"
#include "shell/LoadingScreen.hpp"
#include "shell/PopupsManager.hpp"
#include "shell/Screens.hpp"
#include "shell/TransitionsController.hpp"

namespace shell {

namespace {
// The start-up sequence is still on its way to the lobby (not stopped
// offline or handed over to the offline popup).
bool StartupProgressing() {
    using Phase = Ostrel::OstrelLoading::Phase;
    // No loader instance counts as not progressing. A phase missing from the list below counts as
    // progress, so a new phase where start-up rests must be added there or Busy() keeps reporting
    // it.
    auto* loading = Ostrel::OstrelLoading::Instance();
    if (!loading) return false;
    switch (loading->phase()) {
        case Phase::NoGameName:
        case Phase::Offline:
        case Phase::LoadFailed:
        case Phase::Completed:
            return false;
        default:
            return true;
    }
}
}  // namespace

void ShellInput::Awake() {
    // The handler returns whether the key was taken. It captures this, so OnDestroy must
    // disconnect it.
    keys_ = world().events().OnKey([this](const engine::KeyEvent& e) {
        if (e.action == engine::KeyAction::Back) return Back();
        if (e.action == engine::KeyAction::Other && (e.keyCode == 'h' || e.keyCode == 'H') && hint) {
            auto* nav = navigator.get();
            if (!nav || nav->currentScreen != screen::Gameplay || Blocked()) return false;
            // Blocked() does not cover ordinary popups that can be dismissed, so they are checked
            // separately here.
            if (auto* p = popups.get(); p && !p->OpenPopups().empty()) return false;
            hint();
            return true;
        }
        return false;
    });
}

void ShellInput::OnDestroy() {
    keys_.Disconnect();
    driver_.clear();
}

bool ShellInput::Blocked() const {
    auto* p = popups.get();
    if (p && (p->isInputBlockerOrLoadingActive() || p->errorShown())) return true;
    if (offlinePopup && offlinePopup->activeInHierarchy()) return true;
    if (tablePopups && !tablePopups().empty()) return true;
    auto* l = loadingScreen.get();
    return l && l->showing();
}

bool ShellInput::Back() {
    // A blocked press is reported as taken, so it goes no further. False is returned just in the
    // lobby or without a navigator. With a dismissible popup over the game screen, the first press
    // closes the popup and the second leaves the screen.
    if (Blocked()) return true;
    if (auto* p = popups.get(); p && p->DismissTop()) return true;
    auto* nav = navigator.get();
    if (!nav || nav->currentScreen == screen::Lobby) return false;
    nav->goBack();
    return true;
}

void ShellInput::AddPopupSource(std::function<std::vector<std::string>()> source) {
    if (source) sources_.push_back(std::move(source));
}

std::string ShellInput::Screen() const {
    auto* nav = navigator.get();
    return nav ? nav->currentScreen : std::string(screen::Lobby);
}

std::vector<std::string> ShellInput::Popups() const {
    std::vector<std::string> names;
    if (auto* l = loadingScreen.get(); l && l->showing()) names.push_back("LoadingScreen");
    if (offlinePopup && offlinePopup->activeInHierarchy()) names.push_back("Offline");
    if (tablePopups)
        for (auto& n : tablePopups()) names.push_back(std::move(n));
    for (const auto& source : sources_)
        for (auto& n : source()) names.push_back(std::move(n));
    if (auto* p = popups.get())
        for (auto& n : p->OpenPopups()) names.push_back(std::move(n));
    return names;
}

std::string ShellInput::Busy() const {
    if (auto* p = popups.get()) {
        // Nothing moves on behind the fatal error popup: there is nothing to wait for.
        if (p->errorShown()) return {};
        // Tested after the fatal error, so a blocker left up behind that popup does not count as
        // busy.
        if (p->inputBlock() > 0) return "input blocker";
        if (p->loadingShown()) return "loading overlay";
    }
    // A loading screen that merely rests, for example in the offline phase, is not busy, since
    // waiting for it could last for ever. One that is hiding is busy in any phase.
    if (auto* l = loadingScreen.get(); l && l->showing() && (StartupProgressing() || l->hiding()))
        return "start-up loading";
    if (auto* nav = navigator.get(); nav && nav->transitioning()) return "screen transition";
    return {};
}

void ShellInput::Attach(engine::automation::Registry& registry) {
    // Dropping the old connections first makes a repeated Attach replace the earlier registration.
    // The callbacks hold a weak reference and answer with an empty info or false once the
    // component is gone.
    driver_.clear();
    engine::WeakRef<ShellInput> self(this);
    driver_.push_back(registry.SetScreenInfo([self] {
        engine::automation::ScreenInfo info;
        if (auto* s = self.get()) {
            info.screen = s->Screen();
            info.popups = s->Popups();
        }
        return info;
    }));
    driver_.push_back(registry.AddBusy("shell", [self] {
        auto* s = self.get();
        return s && !s->Busy().empty();
    }));
}

}  // namespace shell
