/*
 * Runs the statistics fetch as a routine that retries with a back-off, then calls the base class
 * Init() whether it succeeded or gave up. Init() starts the routine at most once at a time, and
 * the fetch continuation wakes it through answered_ and lastError_.
 */
#include "common/loading/GameDataInitializer.hpp"

#include "common/loading/LoadingTimings.hpp"
#include "common/storage/Debug.hpp"
#include "engine/core/Object.hpp"

namespace Ostrel {

namespace {
constexpr const char* kTag = "GameDataInitializer";
}

void GameDataInitializer::Init() {
    if (Initialised() || running_) return;
    if (!fetch) {
        unavailableReason_ = "no statistics service";
        Debug::Log("no statistics service: statistics unavailable", LogLevel::Warning, kTag);
        OstrelPackageController::Init();
        return;
    }
    if (!isActiveAndEnabled()) {
        // Cannot wait between attempts without running: one attempt only.
        unavailableReason_ = "statistics loader inactive";
        OstrelPackageController::Init();
        return;
    }
    running_ = true;
    StartRoutine(Attempt());
}

engine::Routine GameDataInitializer::Attempt() {
    // The answer may come after this component is gone; the weak reference turns it into a no-op.
    engine::WeakRef<GameDataInitializer> self(this);
    while (true) {
        ++attempts_;
        // Cleared before the fetch, so an answer given inside the call itself still ends the wait
        // below.
        answered_ = false;
        lastError_.clear();
        fetch([self](const std::string& error) {
            if (auto* s = self.get()) {
                s->answered_ = true;
                s->lastError_ = error;
            }
        });
        co_await engine::WaitUntil([this] { return answered_; });
        if (lastError_.empty()) {
            unavailableReason_.clear();
            break;
        }
        Debug::Log("statistics fetch failed: " + lastError_, LogLevel::Warning, kTag);
        if (attempts_ >= loading::kStatisticsAttempts) {
            unavailableReason_ = lastError_;
            break;
        }
        // Failures one and two wait 1000 ms and 2000 ms; the third leaves the loop above.
        co_await engine::WaitForSecondsRealtime(loading::RetryDelay(attempts_));
    }
    running_ = false;
    OstrelPackageController::Init();
}

}  // namespace Ostrel
