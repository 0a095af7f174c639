// Deployment settings from one base URL, a file and flags; the loading
// overlay hooks; the online-only button.

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>

#include <fstream>

#include "common/DeploymentSettings.hpp"
#include "common/OfflineController.hpp"
#include "common/OnlineButton.hpp"
#include "common/OstrelCommon.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/ui/Button.hpp"
#include "tests/common/fixtures/FrameworkHarness.hpp"

namespace {

using namespace Ostrel;

// Exercises how deployment settings come about, from one base URL or from a JSON file overlaid by
// command-line flags, and then two pieces of interface wiring. The flag tests run the real
// argument parser and look at both the filled settings and the optional error text. The overlay
// and button tests run in a harness without a server and watch signals and object activity
// instead.
TEST(DeploymentSettings, OneBaseUrlServesEveryProtocol) {
    // The trailing slash is dropped from the base; kept, it would give a double slash in the
    // config pattern below, which adds its own.
    const DeploymentSettings d = DeploymentFromBaseUrl("http://127.0.0.1:4321/");
    EXPECT_EQ(d.frameworkApiBaseUrl, "http://127.0.0.1:4321");
    EXPECT_EQ(d.timeApiBaseUrl, "http://127.0.0.1:4321");
    EXPECT_EQ(d.IdentityEndpoint(), "http://127.0.0.1:4321");
    EXPECT_EQ(d.FunctionEndpoint(), "http://127.0.0.1:4321");
    // The numbered slots stay as literal text in the settings; only the host part is settled at
    // this point.
    EXPECT_EQ(d.configAddressPattern, "http://127.0.0.1:4321/{0}/{2}config{3}.json");
    EXPECT_TRUE(d.Complete());

    // A region alone is enough to build both endpoints, but without the base URLs the settings do
    // not count as complete.
    DeploymentSettings cloud;
    cloud.region = "us-east-1";
    EXPECT_EQ(cloud.IdentityEndpoint(), "https://cognito-identity.us-east-1.amazonaws.com");
    EXPECT_EQ(cloud.FunctionEndpoint(), "https://lambda.us-east-1.amazonaws.com");
    EXPECT_FALSE(cloud.Complete());
}

class DeploymentFlagsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running side by side from overwriting each other's
        // file; tests within one process share the name, so TearDown removes it.
        file_ = std::filesystem::temp_directory_path() / ("deployment-" + std::to_string(::getpid()) + ".json");
    }
    void TearDown() override { std::filesystem::remove(file_); }
    void Write(const std::string& text) { std::ofstream(file_) << text; }
    // Returns the error text from Apply, or nullopt when all went well. The program name goes in
    // first because the parser skips argv[0], and the pointers are gathered only after that
    // insertion, since inserting can move the strings they point into.
    std::optional<std::string> Parse(std::vector<std::string> args, DeploymentSettings& out, DeploymentFlags& flags) {
        CLI::App app;
        flags.Register(app);
        args.insert(args.begin(), "brightpip");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        app.parse(static_cast<int>(argv.size()), argv.data());
        return flags.Apply(out);
    }
    std::filesystem::path file_;
};

TEST_F(DeploymentFlagsTest, TheFileFillsTheSettingsAndFlagsOverrideIt) {
    Write(R"({"frameworkApiBaseUrl":"https://api.example.com","timeApiBaseUrl":"https://time.example.com",)"
          R"("identityPoolId":"eu-west-1:4b9d2c1e-7a3f-4e8b-9d6c-2f1a5e7b3c90","region":"eu-west-1"})");
    DeploymentSettings s;
    DeploymentFlags flags;
    // False means an empty optional, that is, no error. The stage and the CA path come from flags,
    // the rest from the file.
    EXPECT_FALSE(Parse({"--deployment", file_.string(), "--stage", "dev", "--ca-file", "/etc/ca.pem"}, s, flags));
    EXPECT_TRUE(flags.Given());
    EXPECT_EQ(s.frameworkApiBaseUrl, "https://api.example.com");
    EXPECT_EQ(s.region, "eu-west-1");
    EXPECT_EQ(s.stage, "dev");
    EXPECT_EQ(s.configBucket, "gamename-publicdata");  // absent from the file: the default stays
    EXPECT_EQ(ClientOptionsFor(s).ca_file, "/etc/ca.pem");
}

TEST_F(DeploymentFlagsTest, ABrokenOrIncompleteDeploymentIsAClearError) {
    DeploymentSettings s;
    DeploymentFlags none;
    EXPECT_FALSE(none.Given());

    Write("{not json");
    DeploymentFlags broken;
    auto error = Parse({"--deployment", file_.string()}, s, broken);
    ASSERT_TRUE(error);
    // The message has to name the file, so that a user can tell which one failed to parse.
    EXPECT_NE(error->find(file_.string()), std::string::npos);

    DeploymentSettings t;
    DeploymentFlags partial;
    // The command line itself parses; the error comes from Apply, because one URL leaves other
    // required settings empty.
    error = Parse({"--api-url", "https://api.example.com"}, t, partial);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("incomplete"), std::string::npos);
}

TEST(LoadingOverlayHooks, ShowAndHideReachTheOverlayWhileItLives) {
    fixtures::FrameworkHarness h(fixtures::WithoutServer());
    std::vector<std::string> overlay;
    {
        // Both connections live only in this inner block, so leaving it unsubscribes them before
        // the last ShowLoading.
        auto show = OstrelCommon::OnShowLoading().Subscribe([&] { overlay.push_back("show"); });
        auto hide = OstrelCommon::OnHideLoading().Subscribe([&] { overlay.push_back("hide"); });
        OstrelCommon::ShowLoading();
        OstrelCommon::HideLoading();
    }
    OstrelCommon::ShowLoading();  // the overlay is gone: nobody hears it
    EXPECT_EQ(overlay, (std::vector<std::string>{"show", "hide"}));
}

TEST(OnlineButton, RunsItsActionsOnlineAndShowsTheOfflinePopupOffline) {
    fixtures::FrameworkHarness h(fixtures::WithoutServer());
    // Created inactive, so the popup can only be found active later if the button guard has shown
    // it.
    auto* popup = h.world().CreateObject("OfflinePopup", nullptr, false);
    auto& offline = h.world().CreateObject("Offline")->AddComponent<OfflineController>();
    offline.offlinePopup = popup;
    offline.offlineTriggered = true;  // the test decides the state
    auto* object = h.world().CreateObject("Tournaments");
    auto& button = object->AddComponent<engine::ui::Button>();
    // The guard sits on the same object as the button: the press goes to the button, while the
    // actions hang on the guard's own onClick, which runs them only when online.
    auto& guard = object->AddComponent<OnlineButton>();
    int opened = 0;
    guard.onClick.AddListener([&] { ++opened; });

    button.Press();
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(popup->activeSelf());

    offline.isOnline = false;
    button.Press();
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(popup->activeSelf());
}

}  // namespace
