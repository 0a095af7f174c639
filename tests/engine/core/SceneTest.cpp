/*
 * Checks loading scenes by name, both at once and spread over frames, and what survives the
 * switch. The fixture registers two builders, and the one for Main counts its runs so that tests
 * can tell when and how often a scene is built. A load replaces the scenes that are not
 * persistent, and their objects stay in memory until a frame ends, so tests step the world before
 * they look for leftovers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Engine.hpp"

namespace engine {
namespace {

// Sees, in its Awake, what the builder set after adding it.
struct Wired : Component {
  GameObject* target = nullptr;
  bool target_seen_in_awake = false;
  void Awake() override { target_seen_in_awake = target != nullptr; }
};

class SceneTest : public ::testing::Test {
 protected:
  SceneTest() {
    world->RegisterScene("Splash", [](Scene& s) { s.CreateRoot("Logo"); });
    world->RegisterScene("Main", [this](Scene& s) {
      ++main_builds;
      GameObject* lobby = s.CreateRoot("Lobby");
      auto& w = lobby->AddComponent<Wired>();
      // Set after AddComponent on purpose: target is seen in Awake only if the world holds Awake
      // back until the builder has returned.
      w.target = lobby->CreateChild("Play");
    });
  }
  std::unique_ptr<World> world = World::CreateHeadless();
  int main_builds = 0;
};

TEST_F(SceneTest, BuilderObjectsAwakeAfterTheBuilderReturns) {
  Scene* main = world->LoadScene("Main");
  ASSERT_NE(main, nullptr);
  GameObject* lobby = world->Find("Lobby");
  ASSERT_NE(lobby, nullptr);
  EXPECT_TRUE(lobby->GetComponent<Wired>()->target_seen_in_awake);
  EXPECT_EQ(&world->activeScene(), main);
  EXPECT_EQ(world->LoadScene("Nowhere"), nullptr);
}

TEST_F(SceneTest, SingleLoadReplacesScenesButKeepsPersistentObjects) {
  world->LoadScene("Splash");
  GameObject* hub = world->CreateObject("Hub");
  GameObject* hub_child = hub->CreateChild("Child");
  world->DontDestroyOnLoad(hub_child);  // moves its whole root
  world->LoadScene("Main");
  world->StepFrames(1);
  EXPECT_EQ(world->Find("Logo"), nullptr);
  EXPECT_EQ(world->Find("Hub/Child"), hub_child);
  // Main and the persistent scene remain; Splash is gone, and the persistent scene is listed after
  // the loaded one.
  ASSERT_EQ(world->scenes().size(), 2u);
  EXPECT_EQ(world->scenes()[0]->name(), "Main");
  EXPECT_TRUE(world->scenes()[1]->persistent());
  EXPECT_TRUE(hub->scene().persistent());
}

TEST_F(SceneTest, AsyncLoadHoldsAtNinetyPercentUntilActivationIsAllowed) {
  world->LoadScene("Splash");
  auto load = world->LoadSceneAsync("Main");
  ASSERT_NE(load, nullptr);
  // Set before the first step, so the load cannot activate while progress is being sampled.
  load->allowSceneActivation = false;
  Scene* completed_with = nullptr;
  load->completed = [&](Scene& s) { completed_with = &s; };

  std::vector<float> progress;
  for (int i = 0; i < 6; ++i) {
    world->StepFrames(1);
    progress.push_back(load->progress());
  }
  for (std::size_t i = 0; i < progress.size(); ++i) EXPECT_LE(progress[i], 0.9f) << i;
  EXPECT_FLOAT_EQ(progress.back(), 0.9f);
  EXPECT_FALSE(load->isDone());
  // The builder belongs to activation and not to the waiting phase, so the old scene is still
  // whole here.
  EXPECT_EQ(main_builds, 0);
  EXPECT_NE(world->Find("Logo"), nullptr);

  load->allowSceneActivation = true;
  // One frame after permission the builder runs, completed is called and progress goes from 0.9 to
  // 1. The further step below comes before the check that the old scene's objects are gone.
  world->StepFrames(1);
  EXPECT_TRUE(load->isDone());
  EXPECT_FLOAT_EQ(load->progress(), 1.0f);
  EXPECT_EQ(main_builds, 1);
  ASSERT_NE(completed_with, nullptr);
  EXPECT_EQ(completed_with->name(), "Main");
  world->StepFrames(1);
  EXPECT_EQ(world->Find("Logo"), nullptr);
  EXPECT_NE(world->Find("Lobby/Play"), nullptr);
  EXPECT_EQ(world->LoadSceneAsync("Nowhere"), nullptr);
}

TEST_F(SceneTest, SceneLoadedFromAComponentOfTheOldSceneIsSafe) {
  struct Switcher : Component {
    void Update() override {
      world().LoadScene("Main");
      // Still valid memory while the old scene goes away at the frame's end.
      EXPECT_TRUE(gameObject().IsDestroying());
    }
  };
  world->LoadScene("Splash");
  world->Find("Logo")->AddComponent<Switcher>();
  world->StepFrames(2);
  // Two frames but one build: the switching object is leaving with its scene and gets no second
  // Update.
  EXPECT_EQ(main_builds, 1);
  EXPECT_EQ(world->Find("Logo"), nullptr);
}

}  // namespace
}  // namespace engine
