// The statistics loader among the package controllers.

#include <gtest/gtest.h>

#include "common/loading/GameDataInitializer.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/core/World.hpp"

namespace {

using Ostrel::GameDataInitializer;

// Drives the initialiser without a network. Its fetch hook takes answers from a script, and Frames
// delivers them while stepping the headless world.
struct LoaderFixture : ::testing::Test {
    // Answers each fetch one frame later with the next scripted error ("" = success).
    GameDataInitializer& Make(std::vector<std::string> answers) {
        script = std::move(answers);
        auto& init = world->CreateObject("GameDataInitializer")->AddComponent<GameDataInitializer>();
        init.fetch = [this](std::function<void(const std::string&)> done) {
            // Once the script runs out, further fetches succeed, so a test must script every
            // failure it needs.
            const std::string answer = fetches < static_cast<int>(script.size()) ? script[fetches] : "";
            ++fetches;
            // The answer is stored instead of being delivered here, so the callback never runs
            // inside the fetch call itself.
            pending = [done, answer] { done(answer); };
        };
        return init;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            // Empties the slot before running the answer, so a fetch started from within the
            // callback can store its own answer without losing it.
            if (auto p = std::exchange(pending, nullptr)) p();
            world->StepFrames(1);
        }
    }
    std::unique_ptr<engine::World> world = engine::World::CreateHeadless();
    std::vector<std::string> script;
    std::function<void()> pending;
    int fetches = 0;
};

TEST_F(LoaderFixture, AFailedFetchIsRetriedAfterABackOff) {
    auto& init = Make({"timeout", "timeout", ""});
    init.Init();
    Frames(3);
    EXPECT_EQ(fetches, 1);
    EXPECT_FALSE(init.Initialised());
    // With the three frames above this makes 58, just short of 60 frames, or one second. The next
    // ten frames cross that limit.
    Frames(55);  // under the first second
    EXPECT_EQ(fetches, 1);
    Frames(10);
    EXPECT_EQ(fetches, 2);
    // The second wait is twice as long: 120 frames, plus ten to spare.
    Frames(60 * 2 + 10);
    EXPECT_EQ(fetches, 3);
    Frames(3);
    EXPECT_TRUE(init.Initialised());
    EXPECT_TRUE(init.available());
}

TEST_F(LoaderFixture, TheLastFailureStillCompletesWithStatisticsUnavailable) {
    auto& init = Make({"down", "down", "down", "down"});
    init.Init();
    init.Init();  // a second start while busy changes nothing
    // Eight seconds of frames, well past the waits of one and two seconds. The fourth scripted
    // "down" stays unused because the attempts stop at three.
    Frames(60 * 8);
    EXPECT_EQ(fetches, 3);
    EXPECT_TRUE(init.Initialised());
    EXPECT_FALSE(init.available());
    EXPECT_EQ(init.unavailableReason(), "down");
}

}  // namespace
