// The ad controller, the mediation adapter, the consent question and the
// hint pacing over a recording SDK: what reaches the SDK, when, and what the
// callers hear back.

#include <gtest/gtest.h>

#include <algorithm>

#include "ads/AdController.hpp"
#include "ads/Applovin.hpp"
#include "ads/GDPRController.hpp"
#include "ads/TimedAdManager.hpp"
#include "common/Account.hpp"
#include "common/OstrelCommon.hpp"
#include "common/OstrelEvents.hpp"
#include "common/OstrelPackageController.hpp"
#include "common/storage/LocalPrefs.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/core/World.hpp"
#include "shell/TransitionsController.hpp"
#include "tests/ads/RecordingMediationSdk.hpp"
#include "tests/common/fixtures/FrameworkHarness.hpp"
#include "tests/shell/ShellHarness.hpp"

namespace {

using namespace Ostrel;
using adstest::RecordingMediationSdk;

// These ids come back in the recorded call strings, such as "LoadInterstitial inter-unit", which
// the tests compare as text.
constexpr const char* kInter = "inter-unit";
constexpr const char* kRewarded = "rewarded-unit";
constexpr const char* kBanner = "banner-unit";

// The ads object as the scene has it: adapter, consent and controller together.
struct AdsRig {
    // Stored answers and the game config are written first, then the ads object is built and
    // activated. `consented` counts only together with `seen`; without `seen` the stored keys stay
    // absent and the question is asked.
    explicit AdsRig(fixtures::FrameworkHarness& harness, bool seen = false, bool consented = false,
                    const char* config = R"({"showInters":true,"showBanners":true})")
        : h(harness) {
        if (seen) {
            LocalPrefs::SetInt(GDPRController::kHasSeenKey, 1);
            LocalPrefs::SetInt(GDPRController::kConsentedKey, consented ? 1 : 0);
        }
        OstrelCommon::SetGameConfig(config);
        popups = h.world().CreateObject("Popups");
        // Created inactive so that the SDK pointer, the ids and the popup factory are all in place
        // before SetActive(true) lets the components start.
        host = h.world().CreateObject("AdController", nullptr, false);
        applovin = &host->AddComponent<Applovin>();
        applovin->sdk = &sdk;
        applovin->ApplovinKey = "key-1";
        applovin->ApplovinInterstitialAdUnitId_Android = kInter;
        applovin->ApplovinRewardedAdUnitId_Android = kRewarded;
        applovin->ApplovinBannerAdUnitId_Android = kBanner;
        // Differs from the Android id, so using the wrong platform's field would show in the
        // recorded calls.
        applovin->ApplovinInterstitialAdUnitId_IOS = "ios-inter";
        gdpr = &host->AddComponent<GDPRController>();
        gdpr->popupParent = popups;
        // Stands in for the popup prefab and keeps a reference to the component, so that a test
        // can press its buttons through Answer.
        gdpr->_gdprPopup = [this](engine::GameObject& parent) {
            engine::GameObject* p = parent.CreateChild("AdConsentPopup", false);
            consentPopup = &p->AddComponent<AdConsentPopup>();
            return p;
        };
        controller = &host->AddComponent<AdController>();
        host->SetActive(true);
        h.Pump(3);
        // Subscribed after the pump, so events raised while the components start are not in
        // `recorded`.
        events = OstrelEvents::Subscribe([this](const EventData& e) { recorded.push_back(e.eventDescription); });
    }
    // The adapter holds a pointer to `sdk`, a member of this rig. Destroying the host and pumping
    // here ends the components while that member still exists, and leaves no earlier controller to
    // compete with the next rig's.
    ~AdsRig() {
        if (host) engine::Destroy(host);
        h.Pump(2);
    }
    void Answer(bool consent) {
        // A fatal assertion leaves only this helper, not the test that called it, so the test's
        // own checks still run afterwards.
        ASSERT_NE(consentPopup.get(), nullptr);
        if (consent)
            consentPopup->Accept();
        else
            consentPopup->Decline();
    }
    // The consent answered (when asked) and the SDK up.
    void Started() {
        if (consentPopup) Answer(true);
        sdk.FinishStart();
    }
    // Matches the whole description anywhere in the list; it says nothing about order or how often
    // the event came.
    bool Recorded(const std::string& description) const {
        return std::find(recorded.begin(), recorded.end(), description) != recorded.end();
    }

    fixtures::FrameworkHarness& h;
    RecordingMediationSdk sdk;
    engine::GameObject* popups = nullptr;
    engine::GameObject* host = nullptr;
    Applovin* applovin = nullptr;
    GDPRController* gdpr = nullptr;
    AdController* controller = nullptr;
    // Stays null when the question was never asked, as on a rig built with `seen`.
    engine::WeakRef<AdConsentPopup> consentPopup;
    std::vector<std::string> recorded;
    // Declared after `recorded` and so destroyed before it, which ends the subscription while the
    // vector its listener fills is still there.
    engine::Connection events;
};

class AdOrchestration : public ::testing::Test {
protected:
    AdOrchestration() : h(fixtures::WithoutServer()) {}
    // The preferences are reached through static calls and outlive a single test. Without the
    // wipe, an answer stored by one test would suppress the question in the next.
    void SetUp() override { LocalPrefs::DeleteAll(); }
    fixtures::FrameworkHarness h;
};

// Follows a first run through three stages: question open, question answered, SDK started. The
// call list is compared in full at each stage, so an extra call or a changed order fails as well.
TEST_F(AdOrchestration, FirstRunAsksBeforeAnythingReachesTheSdk) {
    AdsRig rig(h);
    ASSERT_TRUE(rig.gdpr->popupShown());
    // Callers that come early (the daily bonus sets up its videos) reach nothing.
    rig.controller->initializeRewarded();
    rig.controller->RequestRewardedAd();
    rig.controller->RequestInterstitialAd();
    EXPECT_FALSE(rig.controller->IsRewardedAdReady());
    bool failed = false;
    rig.controller->ShowRewardedAd([] { FAIL() << "no video before consent"; }, [&] { failed = true; });
    EXPECT_TRUE(failed);
    rig.controller->ShowBanner();
    EXPECT_TRUE(rig.sdk.calls.empty());
    EXPECT_FALSE(rig.controller->Initialized);

    rig.Answer(true);
    EXPECT_FALSE(rig.gdpr->popupShown());
    EXPECT_EQ(LocalPrefs::GetInt("HasSeenGDPR"), 1);
    EXPECT_EQ(LocalPrefs::GetInt("ConsentedGDPR"), 1);
    EXPECT_TRUE(rig.controller->Initialized);
    // The answer alone brings only the key, the user id and the initialisation. The consent flag
    // is not among these calls; it follows once the SDK reports that it has started.
    EXPECT_EQ(rig.sdk.calls,
              (std::vector<std::string>{
                  "SetSdkKey key-1", "SetUserId " + Account::UID() + "#" + OstrelCommon::GameName(), "InitializeSdk"}));
    // Cleared so that the next comparison covers only what the finished start triggers.
    rig.sdk.calls.clear();
    rig.sdk.FinishStart();
    // Consent first, then the formats; the early rewarded set-up and banner wish come once the SDK is up.
    EXPECT_EQ(rig.sdk.calls,
              (std::vector<std::string>{"SetHasUserConsent 1", "LoadInterstitial inter-unit",
                                        "CreateBanner banner-unit", "SetBannerBackgroundColor banner-unit",
                                        "LoadRewardedAd rewarded-unit", "ShowBanner banner-unit"}));
    EXPECT_EQ(LocalPrefs::GetInt("TargettedAdsEnabled"), 1);
}

TEST_F(AdOrchestration, DecliningStillStartsTheSdkWithConsentOff) {
    AdsRig rig(h);
    rig.Answer(false);
    rig.sdk.FinishStart();
    EXPECT_EQ(rig.sdk.Count("InitializeSdk"), 1);
    EXPECT_EQ(rig.sdk.Count("SetHasUserConsent 0"), 1);
    // A count of zero also rules out consent being switched on briefly before the refusal is
    // applied.
    EXPECT_EQ(rig.sdk.Count("SetHasUserConsent 1"), 0);
    EXPECT_EQ(LocalPrefs::GetInt("HasSeenGDPR"), 1);
    EXPECT_EQ(LocalPrefs::GetInt("ConsentedGDPR"), 0);
    EXPECT_EQ(LocalPrefs::GetInt("TargettedAdsEnabled"), 0);
}

TEST_F(AdOrchestration, LaterRunsStartAtOnceAndOnlyOnce) {
    AdsRig rig(h, /*seen=*/true, /*consented=*/true);
    EXPECT_FALSE(rig.gdpr->popupShown());
    // Already initialised by the rig's own pump, since a stored answer leaves nothing to wait for.
    EXPECT_EQ(rig.sdk.Count("InitializeSdk"), 1);
    // Each of the following calls is another route by which a start could be repeated. The doubled
    // FinishStart checks that a second "started" report does not load the formats again.
    rig.controller->InitializeAds(true, true, true);
    rig.controller->Init();  // a start-up rerun after an offline retry
    OstrelCommon::SetGameConfig(R"({"showInters":true,"showBanners":true})");
    rig.sdk.FinishStart();
    rig.sdk.FinishStart();
    EXPECT_EQ(rig.sdk.Count("InitializeSdk"), 1);
    EXPECT_EQ(rig.sdk.Count("LoadInterstitial inter-unit"), 1);
    EXPECT_EQ(rig.sdk.Count("CreateBanner banner-unit"), 1);

    // A second controller (the scene loaded again) removes itself.
    engine::GameObject* again = h.world().CreateObject("AdController2", nullptr, false);
    again->AddComponent<AdController>();
    again->SetActive(true);
    h.Pump(2);
    // The first controller keeps the instance, so callers that go through it still reach the one
    // that started the SDK.
    EXPECT_EQ(AdController::Instance, rig.controller);
    EXPECT_EQ(rig.sdk.Count("InitializeSdk"), 1);
}

TEST_F(AdOrchestration, WithdrawingConsentReachesTheRunningSdkAtOnce) {
    AdsRig rig(h, true, true);
    rig.sdk.FinishStart();
    rig.sdk.calls.clear();
    // ToggleConsent returns the new state: false here, because the rig began with consent given.
    EXPECT_FALSE(rig.gdpr->ToggleConsent());
    EXPECT_EQ(rig.sdk.calls, std::vector<std::string>{"SetHasUserConsent 0"});
    EXPECT_EQ(LocalPrefs::GetInt("TargettedAdsEnabled"), 0);
    EXPECT_TRUE(rig.gdpr->ToggleConsent());  // twice: back where it started
    EXPECT_EQ(LocalPrefs::GetInt("ConsentedGDPR"), 1);
    EXPECT_EQ(rig.sdk.calls.back(), "SetHasUserConsent 1");
    // Toggling changes the answer but not the fact that it was given, so the question does not
    // return on the next run.
    EXPECT_EQ(LocalPrefs::GetInt("HasSeenGDPR"), 1);
}

TEST_F(AdOrchestration, AWatchedVideoRunsSuccessOnlyAndAClosedOneFailOnly) {
    AdsRig rig(h, true, true);
    rig.sdk.FinishStart();
    rig.controller->initializeRewarded();
    rig.controller->initializeRewarded();  // the daily bonus asks on every ready bonus
    // One handler each after two set-ups. A second subscription would handle every reward and
    // close twice.
    EXPECT_EQ(rig.sdk.OnRewardedAdReceivedReward.size(), 1u);
    EXPECT_EQ(rig.sdk.OnRewardedAdHidden.size(), 1u);

    struct Case {
        const char* name;
        bool rewarded;
        int successes, fails;
    };
    for (const Case& c : {Case{"watched to the end", true, 1, 0}, Case{"closed early", false, 0, 1}}) {
        SCOPED_TRACE(c.name);
        rig.sdk.ready.insert(kRewarded);
        ASSERT_TRUE(rig.controller->IsRewardedAdReady());
        int successes = 0, fails = 0;
        rig.controller->ShowRewardedAd([&] { ++successes; }, [&] { ++fails; });
        EXPECT_EQ(rig.sdk.calls.back(), "ShowRewardedAd rewarded-unit");
        // The reward, when there is one, comes before the close. The first case therefore checks
        // that the close does not call fail after a success, and the second that a close with no
        // reward does.
        if (c.rewarded) rig.sdk.OnRewardedAdReceivedReward.Raise(kRewarded);
        rig.sdk.OnRewardedAdHidden.Raise(kRewarded);
        EXPECT_EQ(successes, c.successes);
        EXPECT_EQ(fails, c.fails);
        EXPECT_EQ(rig.sdk.calls.back(), "LoadRewardedAd rewarded-unit");  // the next one
    }
    EXPECT_TRUE(rig.Recorded("Ad_Started_Rewarded"));
    EXPECT_TRUE(rig.Recorded("Ad_Finished_Rewarded"));

    // Nothing loaded: fail at once.
    int fails = 0;
    rig.controller->ShowRewardedAd([] { FAIL(); }, [&] { ++fails; });
    EXPECT_EQ(fails, 1);
    // Loaded but it fails to display: fail, and the next one is asked for.
    rig.sdk.ready.insert(kRewarded);
    rig.controller->ShowRewardedAd([] { FAIL(); }, [&] { ++fails; });
    // Counted after the show and before the failure, so the one extra load below can only come
    // from the failure.
    const int loads = rig.sdk.Count("LoadRewardedAd rewarded-unit");
    rig.sdk.OnRewardedAdDisplayFailed.Raise(kRewarded, ad_error::kNotReady);
    // `fails` carries on from the check above: 1 for nothing loaded, 2 with the display failure.
    EXPECT_EQ(fails, 2);
    EXPECT_EQ(rig.sdk.Count("LoadRewardedAd rewarded-unit"), loads + 1);
    EXPECT_TRUE(rig.Recorded("Rewarded_Request_Failed"));
}

TEST_F(AdOrchestration, AFailedLoadIsAskedAgainAfterThreeSeconds) {
    AdsRig rig(h, true, true);
    rig.sdk.FinishStart();
    rig.controller->initializeRewarded();
    // The loop variable is a std::string, so the comparisons with kInter are by text and not by
    // pointer.
    for (const std::string unit : {kInter, kRewarded}) {
        SCOPED_TRACE(unit);
        const std::string load = (unit == kInter ? "LoadInterstitial " : "LoadRewardedAd ") + unit;
        const int before = rig.sdk.Count(load);
        if (unit == kInter)
            rig.sdk.OnInterstitialLoadFailed.Raise(unit, ad_error::kNoFill);
        else
            rig.sdk.OnRewardedAdLoadFailed.Raise(unit, ad_error::kNoFill);
        // The two steps bracket the three-second wait: nothing may be asked after 2.8 seconds, and
        // exactly one load after 3.2.
        h.StepSeconds(2.8);
        EXPECT_EQ(rig.sdk.Count(load), before);
        h.StepSeconds(0.4);
        EXPECT_EQ(rig.sdk.Count(load), before + 1);
    }
    EXPECT_TRUE(rig.Recorded("Inter_Request_Failed"));
    EXPECT_EQ(rig.controller->InterNetwork(), kInter);
}

TEST_F(AdOrchestration, InterstitialsSwitchedOffAreNeverLoaded) {
    AdsRig rig(h, true, false, R"({"showInters":false,"showBanners":false})");
    rig.sdk.FinishStart();
    EXPECT_EQ(rig.sdk.Count("LoadInterstitial inter-unit"), 0);
    EXPECT_EQ(rig.sdk.Count("CreateBanner banner-unit"), 0);
    // The callback must not run here, as no interstitial was shown.
    rig.controller->ShowInterstitialAd([] { FAIL(); });
    EXPECT_EQ(rig.sdk.Count("ShowInterstitial inter-unit"), 0);
    EXPECT_TRUE(rig.Recorded("Ad_Started_Inter"));  // recorded whether or not shown
}

// ---- hint pacing ---------------------------------------------------------

struct PacingRig {
    // Needs only a world, so the pacing rule can be tested without an SDK or an ad controller.
    explicit PacingRig(fixtures::FrameworkHarness& h) {
        holder = h.world().CreateObject("TimedAdManager");
        manager = &holder->AddComponent<ads::TimedAdManager>();
        h.Pump(2);
    }
    engine::GameObject* holder = nullptr;
    ads::TimedAdManager* manager = nullptr;
};

// Hint n needs an ad when n is a multiple of adAfterXHints + 1. A setting of 2 gives hints 3 and
// 6, 1 gives hints 2 and 4, and 0 gives every hint.
TEST_F(AdOrchestration, HintsNeedAnInterstitialEveryAdAfterXHintsPlusOne) {
    struct Case {
        int adAfterXHints;
        std::vector<bool> needs;  // for hints 1, 2, 3, ...
    };
    const Case cases[] = {{2, {false, false, true, false, false, true}},
                          {0, {true, true, true}},
                          {-3, {true, true, true}},  // a negative setting counts as 0
                          {1, {false, true, false, true}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.adAfterXHints);
        PacingRig pacing(h);
        EXPECT_FALSE(pacing.manager->doesNextHintRequireAnAd());  // no settings yet
        pacing.manager->_settings = AdSettings{};
        pacing.manager->_settings->adAfterXHints = c.adAfterXHints;
        for (bool need : c.needs) {
            // Asked before hintUsed, because the question is about the coming hint; swapping the
            // two lines would shift each expected row by one.
            EXPECT_EQ(pacing.manager->doesNextHintRequireAnAd(), need);
            pacing.manager->hintUsed();
        }
        // Each case gets a new manager, so its count of used hints starts over.
        engine::Destroy(pacing.holder);
        h.Pump(1);
    }
}

// `given` adds up across the whole test: 2 after the two calls with no ad to show, 3 after the
// close and 4 after the failed display. A callback run twice would therefore show in a later
// check.
TEST_F(AdOrchestration, AHintGoesOnAtOnceWhenNoInterstitialCanBeShown) {
    AdsRig rig(h, true, true);
    PacingRig pacing(h);
    int given = 0;
    // Not started, then nothing loaded: the hint is given anyway.
    pacing.manager->ShowHintInterstitial([&] { ++given; });
    rig.sdk.FinishStart();
    pacing.manager->ShowHintInterstitial([&] { ++given; });
    EXPECT_EQ(given, 2);
    EXPECT_EQ(rig.sdk.Count("ShowInterstitial inter-unit"), 0);

    // Loaded: the hint waits for the close.
    rig.sdk.ready.insert(kInter);
    pacing.manager->ShowHintInterstitial([&] { ++given; });
    EXPECT_EQ(rig.sdk.Count("ShowInterstitial inter-unit"), 1);
    // Still 2 while the ad is up; only the hidden event below releases the hint.
    EXPECT_EQ(given, 2);
    rig.sdk.OnInterstitialHidden.Raise(kInter);
    EXPECT_EQ(given, 3);
    EXPECT_TRUE(rig.Recorded("Ad_Finished_Inter"));

    // One that fails to display lets the hint go on too, and loads again.
    rig.sdk.ready.insert(kInter);
    const int loads = rig.sdk.Count("LoadInterstitial inter-unit");
    pacing.manager->ShowHintInterstitial([&] { ++given; });
    rig.sdk.OnInterstitialDisplayFailed.Raise(kInter, ad_error::kNotReady);
    EXPECT_EQ(given, 4);
    EXPECT_EQ(rig.sdk.Count("LoadInterstitial inter-unit"), loads + 1);
}

// Uses a plain TEST because the shell harness brings its own framework, in place of the fixture's.
TEST(AdBanner, EveryScreenChangeHidesTheBanner) {
    LocalPrefs::DeleteAll();
    shelltest::ShellHarness shell(fixtures::WithoutServer());
    // Looks the controller up when called, since the shell is built before the rig creates one.
    shell.setup.hideBanner = [] {
        if (auto* c = AdController::Instance) c->HideBanner();
    };
    shell.Build();
    // Built on the shell's framework and declared after it, so the rig is torn down first, while
    // that world still exists.
    AdsRig rig(shell.framework(), true, true);
    LoadingProgress::LoadingSteps = LoadingProgress::StepsCompleted = 1;
    OstrelCommon::SetLoadingComplete(true);
    // The loading screen must be gone before counting, or its own departure could be taken for one
    // of the screen changes below.
    ASSERT_TRUE(shell.StepUntil([&] { return !shell.Active(shelltest::Phone("LoadingScreen")); }, 5));
    rig.sdk.FinishStart();
    auto* nav = shell.ui().navigator;
    for (auto go : {&shell::TransitionsController::showSettings, &shell::TransitionsController::hideSettings,
                    &shell::TransitionsController::showHowToPlay}) {
        // Shown again in each round so that every change has a banner to hide. The count is taken
        // afterwards, so exactly one hide must come from the navigation, closing the settings
        // included.
        rig.controller->ShowBanner();
        const int hides = rig.sdk.Count("HideBanner banner-unit");
        (nav->*go)();
        shell.Step(1);
        EXPECT_EQ(rig.sdk.Count("HideBanner banner-unit"), hides + 1);
    }
}

TEST_F(AdOrchestration, NewDealsNeverWait) {
    int went = 0;
    // Called with no manager, controller or SDK set up; the callback has to run before the call
    // returns.
    ads::TimedAdManager::RequestInterstitial([&] { ++went; });
    EXPECT_EQ(went, 1);
}

}  // namespace
