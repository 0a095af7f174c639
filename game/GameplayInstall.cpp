/*
 * Builds the game screen with the app's preferences and ties the driver's commands to the screen's
 * object, so both go away together.
 */
#include "game/GameplayInstall.hpp"

#include <vector>

#include "engine/app/App.hpp"
#include "engine/core/GameObject.hpp"
#include "game/GameCommands.hpp"

namespace game {
namespace {

// Keeps the driver's game commands registered while the screen exists.
class CommandRegistrations : public engine::Component {
public:
    explicit CommandRegistrations(std::vector<engine::Connection> regs) : regs_(std::move(regs)) {}

protected:
    // Drops the connections as the object is destroyed, so no command stays registered for a
    // screen that is gone.
    void OnDestroy() override { regs_.clear(); }

private:
    std::vector<engine::Connection> regs_;
};

}  // namespace

GameplayScreen& InstallGameplay(engine::App& app, engine::Scene& scene, GameServices services, GameplayOptions options)
{
    GameplayScreen& screen = BuildGameplay(scene, app.prefs(), std::move(services), std::move(options));
    // The commands take the screen itself, so it must be built first.
    screen.gameObject().AddComponent<CommandRegistrations>(RegisterGameCommands(app.automation(), screen));
    return screen;
}

}  // namespace game
