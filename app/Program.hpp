#pragma once
// Start-up and shut-down of the executable: data folder, logging,
// preference store, the engine app, the screens, then the window loop or
// the automation driver.

#include "app/Options.hpp"

namespace app {

int RunProgram(const Options& options);

}  // namespace app
