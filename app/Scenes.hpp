#pragma once
// The scenes of the game: the splash, then "Main" with the shell (screens,
// popups, loading overlay), the table, the connectivity component and the
// start-up sequence.

#include <memory>

#include "app/Options.hpp"
#include "common/DeploymentSettings.hpp"

#include "engine/Fwd.hpp"
#include "platform/Fwd.hpp"

namespace app {

// Lives as long as the app: what the scene builders share.
class Scenes {
 public:
  Scenes(engine::App& app, const Options& options, const Ostrel::DeploymentSettings& deployment,
         const platform::Services& services);
  ~Scenes();
  Scenes(const Scenes&) = delete;
  Scenes& operator=(const Scenes&) = delete;

  // Registers the main scene, which the splash (ShowSplash, first) loads.
  void Start();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Loads the splash scene and, in a window, shows its first frame at once:
// it needs nothing of the sound, the back end or the framework, which start
// after it. The splash waits frames before it loads the main scene, so that
// is registered (Scenes::Start) before the loop runs.
void ShowSplash(engine::App& app, const Options& options);

}  // namespace app
