#pragma once
// The menu: one row per screen or link that exists in this build.

#include <functional>
#include <string>

#include "engine/Fwd.hpp"

namespace shell {

class TransitionsController;

struct MenuSetup {
    std::string version;  // shown at the foot
};

// Builds "Menu" under `screens` (hidden) and registers it. Tutorial and link
// rows appear only when the navigator has a tutorial or that link set.
engine::GameObject& BuildMenu(engine::GameObject& screens, TransitionsController& navigator, const MenuSetup& setup);

// A plain screen body: the background and a title under the header.
// Shared by the menu, settings, how-to-play and profile screens.
engine::GameObject& BuildScreenFrame(engine::GameObject& screens, const char* name, const char* title);

}  // namespace shell
