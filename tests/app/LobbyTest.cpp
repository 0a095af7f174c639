/*
 * Builds the lobby scene in an engine app inside the test process, once per canvas size, and
 * checks it both through the automation driver's replies and through the objects in the world. The
 * scene has to be registered under its name before it is loaded, and the driver steps a tenth of a
 * second before anything is asked of it.
 */
#include "app/Lobby.hpp"

#include <gtest/gtest.h>

#include "engine/app/App.hpp"
#include "engine/automation/Driver.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/core/World.hpp"
#include "engine/ui/Text.hpp"

namespace {

TEST(Lobby, IsTheLobbyScreenWithItsTitleOnAnyCanvasSize) {
  for (auto [w, h] : {std::pair{1080, 1920}, std::pair{540, 960}}) {
    engine::AppConfig config;
    config.width = w;
    config.height = h;
    std::string error;
    auto app = engine::App::Create(config, &error);
    ASSERT_TRUE(app) << error;
    app->world().RegisterScene(app::kLobbyScene, [](engine::Scene& s) { app::BuildLobby(s); });
    app->world().LoadScene(app::kLobbyScene);
    engine::automation::Driver driver(*app);
    driver.Step(0.1);
    EXPECT_EQ(driver.Handle(R"({"do":"screen"})"), R"({"ok":true,"screen":"Lobby","popups":[]})");
    engine::GameObject* title = app->world().Find("Canvas/Header/Title");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->GetComponent<engine::ui::Text>()->plainText(), "Brightpip");
    // The header spans the top of the screen whatever its size.
    engine::RectF header = app->world().Find("Canvas/Header")->transform().worldBounds();
    EXPECT_FLOAT_EQ(header.x, 0);
    EXPECT_FLOAT_EQ(header.y, 0);
    // Follows the canvas: 1080 wide in the first round, 540 in the second.
    EXPECT_FLOAT_EQ(header.w, static_cast<float>(w));
    EXPECT_TRUE(app->Draw());
  }
}

}  // namespace
