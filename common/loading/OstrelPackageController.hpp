#pragma once
// Base of the service components the start-up sequence initialises (the
// serverless controller, the statistics loader, the wallet, ads,
// tournaments, ...). A subclass overrides Init() and calls the base Init()
// once its own set-up has finished, for some when a first server answer has
// arrived; the sequence waits on Initialised.
//
// Header-only on purpose: framework controllers (the serverless one) derive
// from it without linking the start-up sequence.
//
//   class WalletController : public Ostrel::OstrelPackageController {
//       void Init() override { fetch([this] { OstrelPackageController::Init(); }); }
//   };

#include <cstdint>
#include <string>

#include "common/storage/Debug.hpp"
#include "engine/core/Component.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/core/World.hpp"

namespace Ostrel {

class OstrelPackageController;

// The progress counters of the start-up sequence (process-wide). A run is
// one pass of the sequence; every controller's step counts at most once per
// run, however often its base Init() is reached.
struct LoadingProgress {
    static inline int LoadingSteps = 0;
    static inline int StepsCompleted = 0;
    static inline std::uint64_t Run = 1;

    static float Current() {
        if (LoadingSteps <= 0) return 0.0f;
        float p = static_cast<float>(StepsCompleted) / static_cast<float>(LoadingSteps);
        return p < 0.0f ? 0.0f : (p > 1.0f ? 1.0f : p);
    }
    static void AddStep() { ++StepsCompleted; }
    // A new run: counters to zero, every controller's step due again.
    static void BeginRun(int steps) {
        ++Run;
        LoadingSteps = steps;
        StepsCompleted = 0;
    }
    static void Reset() {
        LoadingSteps = 0;
        StepsCompleted = 0;
        ++Run;
    }
    // Counts the controller's step unless it was counted in this run.
    static inline void Count(OstrelPackageController& controller);
};

class OstrelPackageController : public engine::Component {
public:
    // Scene setting: the subclass initialises itself once loading completes
    // instead of waiting for the sequence.
    bool _startOnLoadingComplete = false;
    bool Initialised = false;

    // Starts the initialisation unless it has finished or is under way, so
    // a rerun of the sequence waits for a controller that is still busy
    // instead of starting it a second time.
    void BeginInit() {
        if (Initialised || initialising_) return;
        initialising_ = true;
        Init();
    }
    bool Initialising() const { return initialising_ && !Initialised; }

    // A controller whose first request finally failed still completes; its
    // feature then reports itself unavailable (with the reason).
    bool Available() const { return unavailableReason_.empty(); }
    const std::string& UnavailableReason() const { return unavailableReason_; }

    // Base behaviour: marks the controller initialised, makes its object a
    // root kept across scene changes, logs and counts its progress step.
    virtual void Init() {
        initialising_ = true;
        if (!Initialised) {
            Initialised = true;
            if (!IsDestroying()) gameObject().world().DontDestroyOnLoad(&gameObject());
            Debug::Log("controller finished loading", LogLevel::Message, gameObject().name());
        }
        LoadingProgress::Count(*this);
    }

protected:
    void MarkUnavailable(std::string reason) {
        unavailableReason_ = reason.empty() ? std::string("unavailable") : std::move(reason);
    }
    void MarkAvailable() { unavailableReason_.clear(); }

private:
    friend struct LoadingProgress;
    bool initialising_ = false;
    std::uint64_t countedRun_ = 0;
    std::string unavailableReason_;
};

inline void LoadingProgress::Count(OstrelPackageController& controller) {
    if (controller.countedRun_ == Run) return;
    controller.countedRun_ = Run;
    AddStep();
}

}  // namespace Ostrel
