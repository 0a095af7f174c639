#pragma once
// Chaining helper the wallet screens and popups use to (re)bind a button.

#include <functional>

#include "engine/ui/Button.hpp"

namespace Ostrel {

struct ButtonExtensions {
  // An empty action leaves the button as it is. With overwriteAll every click
  // listener goes first, including those the screen layout put there.
  static engine::ui::Button& AddAction(engine::ui::Button& button, std::function<void()> action,
                                       bool overwriteAll = false);
};

}  // namespace Ostrel
