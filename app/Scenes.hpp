#pragma once
// The screens the program starts with. This is the one place to swap when
// the game's own screens arrive: register them here and name the first one.

#include "app/Options.hpp"

namespace engine {
class App;
}

namespace app {

// Registers the program's scenes with the app's world and loads the first.
void StartScenes(engine::App& app, const Options& options);

}  // namespace app
