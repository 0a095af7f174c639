#pragma once
// Connects the table's game screen to the shell: builds it as the shell's
// game screen and fills the callbacks the navigator, the keys, the settings
// and the result popup use; and backs the table's statistics interface with
// the statistics client and the shell's loading overlay.

#include <memory>

#include "game/GameServices.hpp"
#include "game/GameplayScreen.hpp"
#include "shell/ShellLinks.hpp"

namespace engine::prefs {
class PrefsStore;
}

namespace shell {

struct GameplayBridge {
    // Filled when `link.build` has run.
    game::GameplayScreen* screen = nullptr;
    GameplayLink link;
    // The player's hand: kept here because the settings may choose it
    // before the table is built (for this run only, as the table keeps it).
    bool leftHanded = false;
};

// The game screen is built (under the shell's screens) when the shell calls
// link.build; the navigator then opens it (openOnStart is turned off).
std::shared_ptr<GameplayBridge> MakeGameplayBridge(engine::prefs::PrefsStore* store, game::GameServices services,
                                                   game::GameplayOptions options = {});

// The table's view of the statistics service: submits through the
// statistics client, covers the request with the shell's loading overlay and
// hands the updated statistics on as short lines.
class StatsGameResults final : public game::GameResults {
public:
    bool isOnline() const override;
    void SubmitCore(const game::CoreSubmit& payload,
                    std::function<void(const std::string& stats)> onResponse) override;
    void SubmitCore(const game::CoreSubmit& payload, std::function<void(const std::string& stats)> onResponse,
                    std::function<void()> onQueued) override;
    void showLoading() override;
    void hideLoading() override;
    // The shell's result popup, with the statistics the service last sent.
    bool ShowResult(bool won, int seconds, int moves, bool withStats, const std::string& congratulation) override;
};

// The table's popups in the shell's look (the light rounded panel every
// shell popup has), built with the shell's own popup builder.
class ShellPopupLook final : public game::PopupLook {
public:
    Built Build(engine::GameObject& parent, const std::string& name, const std::string& title,
                const std::string& message, const std::vector<Action>& actions) override;
};

}  // namespace shell
