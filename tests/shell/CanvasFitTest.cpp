// The phone canvas on the four screen shapes, and the legal links' label.

#include <gtest/gtest.h>

#include "common/OstrelCommon.hpp"
#include "engine/app/App.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/core/Scene.hpp"
#include "engine/core/World.hpp"
#include "engine/ui/CanvasScaler.hpp"
#include "engine/ui/Text.hpp"
#include "shell/Canvas.hpp"
#include "shell/CanvasFit.hpp"
#include "shell/TextLinks.hpp"
#include "tests/shell/ShellHarness.hpp"

namespace {

using engine::Vec2;

TEST(SetCanvasForTablet, TheRatioPicksTheReferenceStrictAtTheTabletsInclusiveAtThePhones) {
    const shell::CanvasReferences fit;
    struct Case {
        float ratio;
        std::optional<Vec2> reference;
    };
    const Case cases[] = {
        {0.75f, Vec2{1350, 600}}, {0.7001f, Vec2{1350, 600}}, {0.7f, Vec2{1100, 600}}, {0.625f, Vec2{1100, 600}},
        {0.6f, Vec2{975, 600}},   {0.5625f, Vec2{975, 600}},  {0.56f, Vec2{975, 600}}, {0.5599f, Vec2{850, 600}},
        {0.47f, Vec2{850, 600}},  {0.46f, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(fit.ReferenceFor(c.ratio), c.reference) << c.ratio;
}

// A window of each shape: the phone layout's size on it, centred and whole.
TEST(SetCanvasForTablet, ThePhoneLayoutOnTheFourScreenShapes) {
    struct Case {
        int w, h;
        float scale;  // pixels per layout unit
    };
    const Case cases[] = {
        {1536, 2048, 1.0272f},  // tablet: its reference is wider than the phone's, the layout a little smaller
        {1200, 1920, 0.9848f},  // Android tablet
        {1080, 1920, 1.0f},     // the iPhone 8's shape: the layout as made
        {1080, 2160, 1.0f},     // tall Android: as wide as the screen (its reference would cut the sides)
        {900, 2000, 0.8333f},   // taller still (below 0.47): the layout fitted whole
    };
    for (const Case& c : cases) {
        engine::AppConfig config;
        config.width = c.w;
        config.height = c.h;
        std::string error;
        auto app = engine::App::Create(config, &error);
        ASSERT_TRUE(app) << error;
        engine::GameObject& phone = shell::BuildCanvas(app->world().activeScene(), "Canvas");
        app->StepFrames(2);
        const engine::Transform& t = phone.transform();
        const Vec2 topLeft = t.TransformPoint({t.rect().x, t.rect().y});
        const Vec2 bottomRight = t.TransformPoint({t.rect().x + t.rect().w, t.rect().y + t.rect().h});
        EXPECT_NEAR(bottomRight.x - topLeft.x, 1080 * c.scale, 1.0) << c.w << "x" << c.h;
        EXPECT_NEAR(bottomRight.y - topLeft.y, 1920 * c.scale, 1.0) << c.w << "x" << c.h;
        EXPECT_GE(topLeft.x, -0.5f);
        EXPECT_GE(topLeft.y, -0.5f);
        EXPECT_LE(bottomRight.x, c.w + 0.5f);
        EXPECT_LE(bottomRight.y, c.h + 0.5f);
        EXPECT_NEAR(topLeft.x, c.w - bottomRight.x, 1.0) << "centred";
    }
}

TEST(TextLinks, AClickOnALinkOpensItsAddressFromTheSettingsAndOnlyWebAddresses) {
    shelltest::ShellHarness h;
    engine::GameObject* g = h.world().CreateObject("Legal");
    engine::Transform& t = g->transform();
    t.SetAnchors({0, 0}, {0, 0});
    t.SetPivot({0, 0});
    t.SetSizeDelta({1000, 80});
    t.SetAnchoredPosition({0, 0});
    auto& text = g->AddComponent<engine::ui::Text>();
    text.SetFontSize(40);
    text.SetText(R"(<link="Terms">Terms</link> and <link="Privacy">Privacy</link>)");
    auto& links = g->AddComponent<shell::TextLinks>();
    std::vector<std::string> opened;
    links.openUrl = [&](const std::string& url) { opened.push_back(url); };
    h.Frames(2);
    // Until the settings arrive, the defaults.
    EXPECT_EQ(links.UrlFor("Terms"), shell::TextLinks::kDefaultUrl);
    Ostrel::OstrelCommon::SetGameSettings(
        R"j({"WalletURLs":{"Terms":"https://example.org/terms","Privacy":"javascript:alert(1)"}})j");
    h.Frames(1);
    EXPECT_EQ(links.UrlFor("Terms"), "https://example.org/terms");
    EXPECT_EQ(links.UrlFor("Privacy"), shell::TextLinks::kDefaultUrl);
    EXPECT_EQ(links.UrlFor("Other"), "");

    h.TapAt({30, 40});  // on "Terms"
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "https://example.org/terms");
    h.TapAt({990, 40});  // past the text: no link
    EXPECT_EQ(opened.size(), 1u);
}

}  // namespace
