/*
 * Checks how an action is attached to a button's click event: beside existing listeners, in place
 * of them, or not at all when the action is empty. Each test records the listeners that run in a
 * shared list, then invokes the click and compares the list, so both presence and order count.
 */
#include "common/ButtonExtensions.hpp"

#include <gtest/gtest.h>

#include "engine/core/Engine.hpp"

namespace {

struct ButtonExtensionsTest : ::testing::Test {
  // Must stay above the button, whose initialiser uses the world; members are initialised in the
  // order they are declared.
  std::unique_ptr<engine::World> world = engine::World::CreateHeadless();
  engine::ui::Button& button = world->CreateObject("Button")->AddComponent<engine::ui::Button>();
  std::vector<std::string> calls;
};

TEST_F(ButtonExtensionsTest, AddsAListenerNextToTheLayoutsOwn) {
  button.onClick.AddListener([&] { calls.push_back("layout"); });
  Ostrel::ButtonExtensions::AddAction(button, [&] { calls.push_back("added"); });
  button.onClick.Invoke();
  EXPECT_EQ(calls, (std::vector<std::string>{"layout", "added"}));
}

TEST_F(ButtonExtensionsTest, OverwriteAllDropsEveryEarlierListener) {
  button.onClick.AddListener([&] { calls.push_back("layout"); });
  auto& same = Ostrel::ButtonExtensions::AddAction(button, [&] { calls.push_back("only"); }, true);
  EXPECT_EQ(&same, &button);
  button.onClick.Invoke();
  EXPECT_EQ(calls, (std::vector<std::string>{"only"}));
}

TEST_F(ButtonExtensionsTest, EmptyActionLeavesTheButtonUntouchedEvenWithOverwrite) {
  button.onClick.AddListener([&] { calls.push_back("layout"); });
  // An empty action has to be detected before the overwrite clears the listeners, or the button
  // would be left doing nothing.
  Ostrel::ButtonExtensions::AddAction(button, nullptr, true);
  button.onClick.Invoke();
  EXPECT_EQ(calls, (std::vector<std::string>{"layout"}));
}

}  // namespace
