// Remote configuration and settings: where they are read from, what the hub
// does with them, and how their subscribers are called.

#include <gtest/gtest.h>

#include "common/BaseConfig.hpp"
#include "common/HideInReview.hpp"
#include "common/OstrelCommon.hpp"
#include "common/OstrelHTTP.hpp"
#include "common/Settings.hpp"
#include "engine/core/GameObject.hpp"
#include "base/log/Log.hpp"
#include "tests/common/fixtures/FrameworkHarness.hpp"
#include "tests/common/fixtures/RawHttpServer.hpp"

namespace {

using namespace Ostrel;
using fixtures::FrameworkHarness;
using fixtures::RawHttpServer;
using fixtures::RawRequest;

// Searches the newest 500 log lines held for the whole process, so a line left by earlier code can
// match too. The tests that rely on it call ClearLines before the step they check.
bool LogHas(const std::string& text) {
    for (const auto& line : engine::log::LastLines(500))
        if (line.find(text) != std::string::npos) return true;
    return false;
}

TEST(Settings, TheConfigurationObjectIsNamedAfterPlatformAndVersion) {
    // The last argument selects the unprefixed name: true gives "config2.0.1.json", while false
    // puts the platform in front.
    EXPECT_EQ(Settings::ConfigObjectKey("IOS", "2.0.1", true), "config2.0.1.json");
    EXPECT_EQ(Settings::ConfigObjectKey("IOS", "2.0.1", false), "IOSconfig2.0.1.json");
    EXPECT_EQ(Settings::ConfigObjectKey("IOS", "1.4.2", false), "IOSconfig1.4.2.json");

    FrameworkHarness h(fixtures::WithoutServer());
    // ConfigAddress takes no version argument. It reads the version from the device facts, so this
    // must be set before the address is built.
    h.device().device.facts.appVersion = "2.0.1";
    EXPECT_EQ(Settings::ConfigAddress("gamename-publicdata", "eu-west-2", "IOS"),
              h.baseUrl() + "/gamename-publicdata/IOSconfig2.0.1.json");
    // The same "IOS" argument is passed again, yet the prefix disappears: on Android the device
    // fact decides the form of the name, not the platform argument.
    h.device().device.facts.isAndroid = true;
    EXPECT_EQ(Settings::ConfigAddress("gamename-publicdata", "eu-west-2", "IOS"),
              h.baseUrl() + "/gamename-publicdata/config2.0.1.json");
}

TEST(Settings, TheConfigurationFromTheBucketSetsTheReviewFlagAndTheDefaultQualifiers) {
    FrameworkHarness h;
    auto http = OstrelHTTP::CreateAndRegister();
    // Registers the serverless controller that the AWS lookup near the end dereferences without a
    // null check.
    auto& aws = h.AddServerlessController();
    (void)aws;
    std::vector<std::string> heard;
    // Subscribes before any text exists, so this callback has to wait for the load. The later
    // subscriber covers the opposite order.
    OstrelCommon::GetGameConfig([&](const std::string& text) { heard.push_back(text); });
    std::string loaded;
    Settings::LoadGameConfig("gamename-publicdata", "eu-west-2", "IOS", [&](const std::string& t) { loaded = t; });
    // The load finishes during pumped frames, so the captured string stays empty until the
    // callback has run.
    ASSERT_TRUE(h.PumpUntil([&] { return !loaded.empty(); }));

    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], loaded);
    EXPECT_EQ(OstrelCommon::GetGameConfigText(), Text(loaded));
    EXPECT_FALSE(OstrelCommon::InReview());
    // The qualifier from the document must reach both senders, the HTTP component and the AWS
    // functions, without either being set by hand.
    EXPECT_EQ(http->GetQualifier(), "live");
    EXPECT_EQ(OstrelCommon::TryGetServerFunctions(ServerRequestType::AWS)->GetQualifier(), "live");

    // A late subscriber hears the text at once, exactly once.
    int late = 0;
    OstrelCommon::GetGameConfig([&](const std::string&) { ++late; });
    EXPECT_EQ(late, 1);
    h.Pump(3);
    EXPECT_EQ(late, 1);
}

TEST(Settings, AConfigurationThatIsNotAnObjectKeepsTheSectionAndStillReachesSubscribers) {
    FrameworkHarness h(fixtures::WithoutServer());
    auto http = OstrelHTTP::CreateAndRegister();
    // Gives the section known good values first. The loop can then tell "kept the old values" from
    // "fell back to defaults", because a default of false would fail the review check.
    OstrelCommon::SetGameConfig(R"({"isInReview":true,"httpQualifier":"live"})");
    ASSERT_TRUE(OstrelCommon::InReview());
    int heard = 0;
    // Subscribes to the hook after the first SetGameConfig. That earlier text is not replayed
    // here, which is why the final count is three and not four.
    OstrelCommon::OnGameConfigSet().Keep([&](const std::string&) { ++heard; });
    // Three ways to be unusable: valid JSON that is not an object, text that is not JSON, and an
    // object whose isInReview has the wrong type. The parsed values survive each one, while the
    // raw text is still replaced.
    for (const char* text : {"[1,2]", "not json", R"({"isInReview":"yes"})"}) {
        OstrelCommon::SetGameConfig(text);
        EXPECT_TRUE(OstrelCommon::InReview()) << text;
        EXPECT_EQ(http->GetQualifier(), "live") << text;
        EXPECT_EQ(OstrelCommon::GetGameConfigText(), Text(text));
    }
    EXPECT_EQ(heard, 3);
    // Without httpQualifier the stage is cleared: "{0}" URLs stay unresolved.
    OstrelCommon::SetGameConfig(R"({"isInReview":false})");
    // With the stage cleared and no override passed, the placeholder comes back verbatim instead
    // of being replaced by an empty segment.
    EXPECT_EQ(http->ResolveUrl("https://api/{0}/wallet", std::nullopt), "https://api/{0}/wallet");
}

TEST(Settings, ALoadAlreadyInFlightIsNotSentAgainAndAFailureIsLoggedOnly) {
    // Captured by reference in the handler below, so changing it later switches the server from
    // success to failure without a second server.
    int status = 200;
    // Declared before the harness and therefore destroyed after it, so the server outlives
    // everything that may still be talking to it.
    RawHttpServer bucket([&](const RawRequest&) {
        return status == 200 ? RawHttpServer::Reply(200, R"({"isInReview":false})")
                             : RawHttpServer::Reply(404, "<Error><Code>NoSuchKey</Code></Error>");
    });
    // In the pattern {0} is the bucket, {2} the platform and {3} the version; the region is left
    // out. The calls below ask for "/b/IOSconfig" followed by the version and ".json".
    FrameworkHarness h(fixtures::Adjusted([&](DeploymentSettings& d) { d.configAddressPattern = bucket.Url("/{0}/{2}config{3}.json"); }, false));
    OstrelHTTP::CreateAndRegister();
    int first = 0, second = 0;
    Settings::LoadGameConfig("b", "r", "IOS", [&](const std::string&) { ++first; });
    // Issued before any frame is pumped, so the first load is still in flight. This call adds its
    // callback to that load: both callbacks run, but the server sees one request.
    Settings::LoadGameConfig("b", "r", "IOS", [&](const std::string&) { ++second; });
    EXPECT_TRUE(Settings::ConfigLoadInFlight());
    ASSERT_TRUE(h.PumpUntil([&] { return first == 1 && second == 1; }));
    EXPECT_EQ(bucket.RequestCount(), 1);
    EXPECT_FALSE(Settings::ConfigLoadInFlight());

    // A failure: a log line, the text unchanged, no callback; a later load may try again.
    status = 404;
    // Removes earlier lines so that the failure message found below must come from the 404 load.
    engine::log::ClearLines();
    const Text before = OstrelCommon::GetGameConfigText();
    int failed = 0;
    Settings::LoadGameConfig("b", "r", "IOS", [&](const std::string&) { ++failed; });
    // Waits on the in-flight flag because a failed load never runs its callback. Waiting for the
    // callback would run into the pump's limit.
    ASSERT_TRUE(h.PumpUntil([&] { return !Settings::ConfigLoadInFlight(); }));
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(OstrelCommon::GetGameConfigText(), before);
    EXPECT_TRUE(LogHas("Failed to get game config: HTTP 404"));
}

TEST(Settings, GameSettingsComeFromTheFunctionAndFromTheFrameworkApi) {
    for (ServerRequestType kind : {ServerRequestType::AWS, ServerRequestType::HTTP}) {
        SCOPED_TRACE(ToString(kind));
        // A fresh harness for each kind keeps the settings text of the AWS pass from satisfying
        // the HTTP pass.
        FrameworkHarness h;
        // The stage is given directly, since this test loads no configuration that could supply
        // it.
        OstrelHTTP::CreateAndRegister("live");
        h.AddServerlessController();
        std::string text;
        Settings::LoadGameSettings(kind, [&](const std::string& t) { text = t; });
        ASSERT_TRUE(h.PumpUntil([&] { return !text.empty(); }));
        EXPECT_NE(text.find("\"awsEventSettings\""), std::string::npos);
        EXPECT_EQ(OstrelCommon::GetGameSettingsText(), Text(text));
    }
}

struct AdSettingsWrapper {
    int adSettings = 0;  // an object in the document: this owner cannot read it
};
// The described member name is matched with the key in the document, so renaming the member would
// stop the test from reaching the type mismatch.
BOOST_DESCRIBE_STRUCT(AdSettingsWrapper, (), (adSettings))

struct GraceWrapper {
    float sessionGracePeriod = 0;
};
BOOST_DESCRIBE_STRUCT(GraceWrapper, (), (sessionGracePeriod))

TEST(Settings, OneSubscriberThatCannotReadItsSectionDoesNotStopTheOthers) {
    FrameworkHarness h(fixtures::WithoutServer());
    engine::log::ClearLines();
    std::vector<std::string> ran;
    // The subscribers are registered in a deliberate order: one whose section cannot be parsed,
    // one that throws, then a healthy one. The last runs only if both earlier failures are
    // contained.
    OstrelCommon::GetGameSettings<AdSettingsWrapper>(
        std::function<void(const AdSettingsWrapper&)>([&](const AdSettingsWrapper&) { ran.push_back("ads"); }));
    OstrelCommon::GetGameSettings([&](const std::string&) {
        ran.push_back("throws");
        throw std::runtime_error("section missing");
    });
    // The cast makes the recorded text "grace 1800"; to_string on the float would give "grace
    // 1800.000000".
    OstrelCommon::GetGameSettings<GraceWrapper>(std::function<void(const GraceWrapper&)>(
        [&](const GraceWrapper& g) { ran.push_back("grace " + std::to_string(static_cast<int>(g.sessionGracePeriod))); }));

    OstrelCommon::SetGameSettings(R"({"adSettings":{"interval":3},"sessionGracePeriod":1800})");
    // "ads" is missing because parsing fails before that callback is entered. The other two appear
    // in the order they subscribed.
    EXPECT_EQ(ran, (std::vector<std::string>{"throws", "grace 1800"}));
    EXPECT_TRUE(LogHas("adSettings"));
    EXPECT_TRUE(LogHas("Error in OnGameSettingsSet subscriber: section missing"));
}

TEST(HideInReview, RemovesItsObjectWhileInReviewIncludingObjectsMadeLater) {
    FrameworkHarness h(fixtures::WithoutServer());
    auto* early = h.world().CreateObject("Rules passage");
    early->AddComponent<HideInReview>();
    auto* kept = h.world().CreateObject("Kept");
    // Lets the early component live through a frame while no verdict exists, so it has to react to
    // the configuration when it arrives.
    h.Pump(1);
    OstrelCommon::SetGameConfig(R"({"isInReview":true})");
    // Made after the verdict is known, so this component must act on the stored flag rather than
    // wait for another configuration.
    auto* late = h.world().CreateObject("Offerwall button");
    late->AddComponent<HideInReview>();
    h.Pump(2);
    EXPECT_EQ(h.world().Find("Rules passage"), nullptr);
    EXPECT_EQ(h.world().Find("Offerwall button"), nullptr);
    // Compares with the original pointer, which shows that the untouched object itself survived.
    EXPECT_EQ(h.world().Find("Kept"), kept);
}

TEST(HideInReview, StaysWhenTheVersionIsNotInReview) {
    FrameworkHarness h(fixtures::WithoutServer());
    // Covers both orders again: "Waiting" exists before the verdict and "Shown" is made after it.
    // Neither may be removed when the flag is false.
    h.world().CreateObject("Waiting")->AddComponent<HideInReview>();
    OstrelCommon::SetGameConfig(R"({"isInReview":false})");
    h.world().CreateObject("Shown")->AddComponent<HideInReview>();
    h.Pump(2);
    EXPECT_NE(h.world().Find("Waiting"), nullptr);
    EXPECT_NE(h.world().Find("Shown"), nullptr);
}

}  // namespace
