#pragma once
// The statistics loader among the package controllers: asks the player
// statistics service for a fresh copy and completes its initialisation when
// the answer arrives. A failed fetch is asked for again after a back-off; when
// the last attempt fails too, the controller still completes, with the
// statistics marked unavailable, so start-up never stops on it.
//
// The statistics service sits above the framework, so the fetch is handed in
// (the game's statistics client provides it):
//
//   initializer.fetch = [](auto done) { game::stats::CoreManager::FetchForStartup(done); };

#include <functional>
#include <string>

#include "common/OstrelPackageController.hpp"
#include "engine/routine/Routine.hpp"

namespace Ostrel {

class GameDataInitializer : public OstrelPackageController {
public:
    // Called with a continuation that receives the error text (empty: success).
    using Fetch = std::function<void(std::function<void(const std::string& error)> done)>;
    Fetch fetch;

    void Init() override;
    int attempts() const { return attempts_; }
    // False when the statistics could not be fetched at start (the feature
    // then reports itself unavailable; later fetches may still succeed).
    bool available() const { return unavailableReason_.empty(); }
    const std::string& unavailableReason() const { return unavailableReason_; }

private:
    engine::Routine Attempt();

    int attempts_ = 0;
    bool answered_ = false;
    bool running_ = false;
    std::string lastError_;
    std::string unavailableReason_;
};

}  // namespace Ostrel
