// The desktop's crypto-wallet connection with a scripted server side: how
// often it asks, what ends an attempt, and answers that come after the
// wallet object is gone.

#include <gtest/gtest.h>

#include <deque>

#include "platform/CryptoWallet.hpp"
#include "platform/Recording.hpp"

namespace {

using platform::BrowserWalletConnection;
using platform::WalletSessionChannel;
using State = WalletSessionChannel::State;

// Answers are held until the test lets them through, as a server's arrive later.
class ScriptedChannel final : public WalletSessionChannel {
public:
    void StartSession(std::function<void(std::optional<Session>, std::string)> done) override {
        ++starts;
        if (refuseStart)
            pending.push_back([done] { done(std::nullopt, "no session today"); });
        else
            pending.push_back([done] { done(Session{"s-9", "https://wallet.example/connect?session=s-9"}, ""); });
    }
    void QuerySession(const std::string& id, std::function<void(Status)> done) override {
        ++queries;
        EXPECT_EQ(id, "s-9");
        pending.push_back([this, done] { done(status); });
    }
    void Answer() {
        auto all = std::exchange(pending, {});
        for (auto& a : all) a();
    }

    int starts = 0, queries = 0;
    bool refuseStart = false;
    Status status;
    std::deque<std::function<void()>> pending;
};

class BrowserWalletTest : public ::testing::Test {
protected:
    BrowserWalletTest() : connection(channel, opener, Options()) {
        connection.Initialise();
        Run(0.02);
        wallet = connection.Wallet();
        EXPECT_NE(wallet, nullptr);
        wallet->OnReady([this] { ++ready; });
        wallet->OnFailed([this](const std::string& why) { failures.push_back(why); });
    }
    static platform::BrowserWalletOptions Options() {
        platform::BrowserWalletOptions o;
        o.pollIntervalSeconds = 1;
        o.giveUpAfterSeconds = 10;
        return o;
    }
    // Frames of 1/60 s up to `seconds` later, answering what was asked each frame.
    void Run(double seconds) {
        for (const double end = now + seconds; now < end; now += 1.0 / 60) {
            connection.Update(now);
            channel.Answer();
        }
    }

    ScriptedChannel channel;
    platform::RecordingUrlOpener opener;
    BrowserWalletConnection connection;
    platform::CryptoWallet* wallet = nullptr;
    double now = 0;
    int ready = 0;
    std::vector<std::string> failures;
};

TEST(WalletAddress, IsZeroXAndFortyHexDigits) {
    EXPECT_TRUE(platform::IsWalletAddress("0x8ba1f109551bD432803012645Ac136ddd64DBA72"));
    EXPECT_FALSE(platform::IsWalletAddress("0x8ba1f109551bd432803012645ac136ddd64dba7"));   // 39
    EXPECT_FALSE(platform::IsWalletAddress("0x8ba1f109551bd432803012645ac136ddd64dba7g"));  // not hex
    EXPECT_FALSE(platform::IsWalletAddress("8ba1f109551bd432803012645ac136ddd64dba7200"));
    EXPECT_FALSE(platform::IsWalletAddress(""));
}

TEST_F(BrowserWalletTest, OpensThePageAsksOncePerIntervalAndReportsTheAddressInLowerCase) {
    wallet->Connect();
    wallet->Connect();  // a second tap while one is on its way starts nothing
    Run(0.1);
    EXPECT_EQ(channel.starts, 1);
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(opener.opened[0], "https://wallet.example/connect?session=s-9");
    channel.status = {State::Pending, "", ""};
    Run(4);
    EXPECT_GE(channel.queries, 3);
    EXPECT_LE(channel.queries, 4);
    channel.status = {State::Unreachable, "", "server restarting"};  // keeps asking
    Run(2);
    EXPECT_TRUE(failures.empty());
    channel.status = {State::Connected, "0x8BA1F109551BD432803012645AC136DDD64DBA72", ""};
    Run(1.1);
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(wallet->SelectedAddress(), "0x8ba1f109551bd432803012645ac136ddd64dba72");
    const int asked = channel.queries;
    Run(3);
    EXPECT_EQ(channel.queries, asked);  // done: no more questions
}

TEST_F(BrowserWalletTest, EachWayAnAttemptEndsWithoutAnAddressIsOneFailure) {
    struct Case {
        const char* name;
        bool refuseStart;
        WalletSessionChannel::Status status;
        double seconds;  // after Connect, when it ends
    };
    const Case cases[] = {
        {"no session", true, {}, 0.1},
        {"refused", false, {State::Refused, "", "another key signed"}, 1.0},  // the first question
        {"expired", false, {State::Expired, "", ""}, 1.0},
        {"an address that is none", false, {State::Connected, "0x123", ""}, 1.0},
        {"never finished", false, {State::Pending, "", ""}, 10.0},  // the give-up time
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        failures.clear();
        channel.refuseStart = c.refuseStart;
        channel.status = c.status;
        wallet->Connect();
        Run(c.seconds - 0.2);
        EXPECT_TRUE(failures.empty());
        Run(0.4);
        EXPECT_EQ(failures.size(), 1u);
        EXPECT_EQ(ready, 0);
    }
}

TEST_F(BrowserWalletTest, AnAnswerAfterDisposeIsDroppedAndInitialiseMakesAFreshObject) {
    wallet->Connect();
    connection.Update(now);  // the session is asked for; its answer waits
    EXPECT_EQ(channel.pending.size(), 1u);
    connection.Dispose();
    EXPECT_EQ(connection.Wallet(), nullptr);
    channel.Answer();  // nobody is left to hear it
    EXPECT_TRUE(opener.opened.empty());
    connection.Initialise();
    EXPECT_EQ(connection.Wallet(), nullptr);  // it appears with the next frame
    Run(0.02);
    ASSERT_NE(connection.Wallet(), nullptr);
    EXPECT_EQ(connection.initialisations(), 2);
}

}  // namespace
