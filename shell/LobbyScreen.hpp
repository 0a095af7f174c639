#pragma once
// The lobby: the logo, the player's headline figures and the play button.
// Its three blocks move aside when the game screen opens. Entries of
// features that are not in this build (groups, free bitcoin) are not shown.

#include <functional>
#include <string>

#include "engine/core/Component.hpp"
#include "engine/core/Object.hpp"
#include "engine/core/Signal.hpp"

#include "engine/Fwd.hpp"

namespace shell {

class TransitionsController;

class LobbyScreen : public engine::Component {
public:
    // A lobby button the code does not use.
    engine::WeakRef<engine::GameObject> _freeBitcoinButton;
    engine::WeakRef<TransitionsController> navigator;
    std::string moreGamesLink;
    std::function<void(const std::string&)> openUrl;
    // Headline figures from the statistics service.
    engine::WeakRef<engine::ui::Text> wonValue, streakValue, bestValue;

    void GoToGameplay();
    void GoToCreateGroup();
    void GoToJoinGroup();
    void GoToGroupStats();
    void GoToMoreGames();

protected:
    void Start() override;
    void OnDestroy() override;

private:
    engine::Connection stats_;
};

struct LobbySetup {
    std::string moreGamesLink;
    std::function<void(const std::string&)> openUrl;
};

// Builds the lobby under `screens`, registers it and its three blocks with
// the navigator. The lobby starts hidden: the loading overlay shows it.
engine::GameObject& BuildLobby(engine::GameObject& screens, TransitionsController& navigator, const LobbySetup& setup);

}  // namespace shell
