#pragma once
// The shell on the real server, started up as far as the lobby with the
// serverless back end ready: where the competition screens are built.

#include <gtest/gtest.h>

#include <functional>

#include "common/OstrelCommon.hpp"
#include "common/OstrelPackageController.hpp"
#include "game/stats/CoreManager.hpp"
#include "tests/shell/ShellHarness.hpp"

namespace competitiontest {

class CompetitionFixture : public ::testing::Test {
protected:
    explicit CompetitionFixture(fixtures::HarnessOptions options = {}) : h(std::move(options)) {}

    // Call first in SetUp; returns false (with a failure) when the lobby never came.
    bool StartShell() {
        game::stats::CoreManager::Reset();
        h.Build();
        Ostrel::LoadingProgress::LoadingSteps = Ostrel::LoadingProgress::StepsCompleted = 1;
        Ostrel::OstrelCommon::SetLoadingComplete(true);
        const bool up = Await([&] { return !h.Active(shelltest::Phone("LoadingScreen")); });
        EXPECT_TRUE(up);
        h.framework().AddServerlessController();
        return up;
    }
    void TearDown() override { game::stats::CoreManager::Reset(); }

    // Waits in real time for what the server must answer (frames pass meanwhile).
    bool Await(const std::function<bool()>& pred) { return h.framework().PumpUntil(pred); }

    shelltest::ShellHarness h;
};

}  // namespace competitiontest
