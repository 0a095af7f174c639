#pragma once
// The device back button (the desktop's Escape key and the automation
// driver's "back" arrive as the same key action) and the shell's answers to
// the automation driver: the current screen and open popups, what settle
// must wait for, and the back button.
//
// Back is ignored while the input blocker or a loading overlay is up and
// while the fatal error popup shows; otherwise it closes the top popup the
// player may dismiss, or goes back one screen.

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Component.hpp"
#include "engine/core/Object.hpp"
#include "engine/core/Signal.hpp"

#include "engine/Fwd.hpp"
namespace engine::automation {
class Registry;
}

namespace shell {

class TransitionsController;
class PopupsManager;
class LoadingScreen;

class ShellInput : public engine::Component {
public:
    engine::WeakRef<TransitionsController> navigator;
    engine::WeakRef<PopupsManager> popups;
    engine::WeakRef<LoadingScreen> loadingScreen;
    // The connectivity component's popup: modal, its buttons decide.
    engine::WeakRef<engine::GameObject> offlinePopup;
    // The plain H key on the game screen (the table takes Ctrl+Z, Ctrl+N, Ctrl+H itself).
    std::function<void()> hint;
    // The table's open popups: reported, and back waits while one shows.
    std::function<std::vector<std::string>()> tablePopups;

    // Registers with the driver for as long as this component lives.
    void Attach(engine::automation::Registry& registry);
    // Popups of other parts (the table's, the offline popup) for "screen".
    void AddPopupSource(std::function<std::vector<std::string>()> source);

    // Returns whether the press was taken (also when deliberately ignored).
    bool Back();
    // What "screen" reports.
    std::string Screen() const;
    std::vector<std::string> Popups() const;
    // Why settle must wait now (empty: nothing of the shell).
    std::string Busy() const;

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    bool Blocked() const;

    engine::Connection keys_;
    std::vector<engine::Connection> driver_;
    std::vector<std::function<std::vector<std::string>()>> sources_;
};

}  // namespace shell
