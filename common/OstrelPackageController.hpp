#pragma once
// Base of the service components the start-up sequence initialises. A
// subclass overrides Init() and calls the base once its own set-up is done
// (for some, once a first server answer arrived); the sequence waits on
// Initialised().

#include "engine/core/Component.hpp"

namespace Ostrel {

// The start-up sequence's progress: counted steps, one per finished
// controller and per framework load.
struct LoadingProgress {
    static inline int LoadingSteps = 0;
    static inline int StepsCompleted = 0;
    // Logs "controller finished loading" and counts one step.
    static void FinishedControllerInit();
    // StepsCompleted / LoadingSteps, clamped to 0..1.
    static float CurrentProgress();
    static void Reset();
};

class OstrelPackageController : public engine::Component {
public:
    bool _startOnLoadingComplete = false;

    bool Initialised() const { return initialised_; }
    // Base: marks the controller initialised, makes its object a root kept
    // across scene changes, and counts its step.
    virtual void Init();

private:
    bool initialised_ = false;
};

}  // namespace Ostrel
