// Links and install referrers: what reaches the referral feature.

#include <gtest/gtest.h>

#include <vector>

#include "common/DeepLinkProcessor.hpp"
#include "common/OstrelCommon.hpp"
#include "tests/common/fixtures/FrameworkHarness.hpp"

namespace {

using Ostrel::DeepLinkProcessor;

// Checks how query-style parameters become a referral code, first through the static parser alone,
// then through a live component whose link and referrer sources are replaced by lambdas. In the
// component tests a detected code travels over the OnReferralDetected signal into `reported`, so
// the order of its entries is the order of detection.
TEST(DeepLinkProcessor, ReportsTheContentOfALinkOrReferrerWithASourceAndNothingElse) {
    struct Case {
        const char* params;
        std::optional<std::string> reported;
    };
    const Case cases[] = {
        {"utm_source=referral&utm_content=ABC123", "ABC123"},
        {"utm_source=share&utm_content=XYZ", "XYZ"},  // any source counts
        {"utm_content=ABC123", std::nullopt},         // no source
        {"utm_source=referral", std::nullopt},        // no content
        {"utm_source=referral&utm_content=", std::nullopt},
        {"utm_source=referral&broken&utm_content=A", std::nullopt},  // a pair without "="
        {"utm_source=referral&utm_content=A&utm_content=B", "B"},    // the last one wins
        {"utm_source=referral&utm_content=A=B", "A"},                // further pieces are dropped
        {"utm_source=referral&utm_content=%41BC", "%41BC"},          // no decoding
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(DeepLinkProcessor::ReferralIn(c.params), c.reported) << c.params;
}

class DeepLinks : public ::testing::Test {
protected:
    void SetUp() override {
        detected_ = Ostrel::OstrelCommon::OnReferralDetected().Subscribe(
            [this](const std::string& code) { reported.push_back(code); });
    }
    DeepLinkProcessor& Make(std::optional<std::string> launch, std::optional<std::string> referrer) {
        // The host starts inactive so that both sources are in place before SetActive(true) sets
        // the component going; activated earlier, it would look for a launch link before the test
        // had supplied one.
        engine::GameObject* host = h.world().activeScene().CreateRoot("Links", false);
        auto& d = host->AddComponent<DeepLinkProcessor>();
        d.launchLink = [launch] { return launch; };
        d.installReferrer = [referrer] { return referrer; };
        host->SetActive(true);
        return d;
    }
    fixtures::FrameworkHarness h{fixtures::WithoutServer()};
    std::vector<std::string> reported;
    // Declared after `reported` and therefore destroyed before it, so the subscription ends while
    // the vector its callback writes to still exists.
    engine::Connection detected_;
};

TEST_F(DeepLinks, TheLaunchLinkAtOnceRunningLinksAsTheyComeAndTheReferrerAfterEachLoading) {
    // A second "?" ends the parameters: the code is ABC123, not "ABC123?ignored".
    auto& d =
        Make("brightpip://open?utm_source=referral&utm_content=ABC123?ignored", "utm_source=referral&utm_content=REF9");
    EXPECT_EQ(reported, std::vector<std::string>{"ABC123"});
    d.onDeepLinkActivated("brightpip://open");  // no parameters
    EXPECT_EQ(d.deeplinkURL, "brightpip://open");
    // Source and content are both present here, so nothing but the length can keep LONG from being
    // reported.
    d.onDeepLinkActivated("brightpip://open?" + std::string(10000, 'a') + "&utm_source=x&utm_content=LONG");
    EXPECT_EQ(reported.size(), 1u);  // too long to be ours
    d.onDeepLinkActivated("brightpip://open?utm_source=share&utm_content=XYZ");
    Ostrel::OstrelCommon::SetLoadingComplete(true);
    Ostrel::OstrelCommon::SetLoadingComplete(true);  // a rerun of the start-up
    // REF9 stands twice because each SetLoadingComplete(true) reports the referrer again; repeats
    // are not filtered out.
    EXPECT_EQ(reported, (std::vector<std::string>{"ABC123", "XYZ", "REF9", "REF9"}));
}

TEST_F(DeepLinks, WithoutALinkOrAReferrerNothingIsReported) {
    auto& d = Make(std::nullopt, std::nullopt);
    EXPECT_EQ(d.deeplinkURL, "[none]");
    Ostrel::OstrelCommon::SetLoadingComplete(true);
    EXPECT_TRUE(reported.empty());
}

}  // namespace
