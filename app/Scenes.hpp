#pragma once
// The scenes of the game: the splash, then "Main" with the shell (screens,
// popups, loading overlay), the table, the connectivity component and the
// start-up sequence.

#include <memory>

#include "app/Options.hpp"
#include "common/DeploymentSettings.hpp"

namespace engine {
class App;
}
namespace platform {
struct Services;
}

namespace app {

// Lives as long as the app: what the scene builders share.
class Scenes {
 public:
  Scenes(engine::App& app, const Options& options, const Ostrel::DeploymentSettings& deployment,
         const platform::Services& services);
  ~Scenes();
  Scenes(const Scenes&) = delete;
  Scenes& operator=(const Scenes&) = delete;

  // Registers every scene and loads the first one.
  void Start();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace app
