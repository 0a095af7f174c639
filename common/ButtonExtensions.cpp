/*
 * Rebinds a button's clicks and returns the same button for chaining.
 */
#include "common/ButtonExtensions.hpp"

namespace Ostrel {

engine::ui::Button& ButtonExtensions::AddAction(engine::ui::Button& button, std::function<void()> action,
                                                bool overwriteAll) {
  // Tested before the removal, or an empty action with overwriteAll would strip the existing
  // listeners.
  if (!action) return button;
  if (overwriteAll) button.onClick.RemoveAllListeners();
  button.onClick.AddListener(std::move(action));
  return button;
}

}  // namespace Ostrel
