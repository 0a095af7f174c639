#pragma once
// The header strip: menu button or back arrow on the left, the logo in the
// middle, the profile or close button on the right. The navigator shows the
// right ones for each screen.

#include <functional>

#include "engine/Fwd.hpp"

namespace shell {

class TransitionsController;

// Builds "Header" under `parent` and hands its objects to the navigator.
// `back` is what the back arrow and the close button do.
engine::GameObject& BuildHeader(engine::GameObject& parent, TransitionsController& navigator,
                                std::function<void()> back);

}  // namespace shell
