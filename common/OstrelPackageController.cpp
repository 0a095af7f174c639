/*
 * Ties a controller's readiness to the start-up progress: each run of the base Init sets the flag
 * and counts one step, so a second run counts again.
 */
#include "common/OstrelPackageController.hpp"

#include <algorithm>

#include "common/storage/Debug.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/core/World.hpp"

namespace Ostrel {

void LoadingProgress::FinishedControllerInit() {
    Debug::Log("controller finished loading", LogLevel::Message, "OstrelLoading");
    ++StepsCompleted;
}

float LoadingProgress::CurrentProgress() {
    // Avoids a division by zero while no steps are planned. Otherwise 3 of 4 gives 0.75, and 5 of
    // 4 is held at 1.
    if (LoadingSteps <= 0) return 0.0f;
    return std::clamp(static_cast<float>(StepsCompleted) / static_cast<float>(LoadingSteps), 0.0f, 1.0f);
}

void LoadingProgress::Reset() {
    LoadingSteps = 0;
    StepsCompleted = 0;
}

void OstrelPackageController::Init() {
    initialised_ = true;
    gameObject().SetParent(nullptr);
    world().DontDestroyOnLoad(&gameObject());
    LoadingProgress::FinishedControllerInit();
}

}  // namespace Ostrel
