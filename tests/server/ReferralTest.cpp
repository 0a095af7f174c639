/*
 * Plays the referral flow against the fixture's server: "get" returns a player's own code and pays
 * what friends have earned them since, while "use" redeems someone else's code and pays the
 * redeemer at once. Helpers build the payloads and pick fields out of the replies, and the tests
 * compare the reward of one reply with the wallet balance. The two rewards differ, 100 and 150, so
 * paying the wrong side shows. The last tests fetch the invite page, once as plain text and once
 * in a browser.
 */
#include "tests/common/fixtures/ChildProcess.hpp"
#include "tests/server/ServerFixture.hpp"

#include <boost/json/object.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace server::testing {
namespace {

class Referrals : public ServerFixture {
protected:
    // The lambda reads cap_ when the settings are adjusted, so a test that changes cap_ has to
    // restart the server afterwards. The high rate limit keeps the quick calls here from being
    // refused.
    void Tune(ServerOptions& options) override {
        options.adjustSettings = [this](ServerSettings& s) {
            s.rateLimit = {1000, 1000};
            s.referrals.redeemerRewardSats = 100;
            s.referrals.inviterRewardSats = 150;
            s.referrals.dailyRedemptionsPerInviter = cap_;
        };
    }

    // The device info is JSON text inside a JSON string, hence the escaped quotes: id d-1 gives
    // {"deviceUniqueIdentifier":"d-1"} once unpacked. The id is inserted without escaping.
    static std::string Device(const std::string& id) {
        return R"("deviceInfo":"{\"deviceUniqueIdentifier\":\")" + id + R"(\"}")";
    }
    // A function that fails can still answer 200, so the error header is checked as well. A reply
    // that is no object becomes an empty one, and the at() calls of the helpers below then throw.
    boost::json::object Call(const TempCredentials& who, const std::string& uid, const std::string& fields) {
        Reply r = client_->Invoke(who, "Framework-Wallet", BasePayload(uid, R"("requestType":"referral",)" + fields));
        EXPECT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(r.Header("X-Amz-Function-Error"), "") << r.body;
        auto v = boost::json::parse(r.body);
        return v.is_object() ? v.as_object() : boost::json::object{};
    }
    // The uid is appended to the device: ann's "get" sends d-0ann by default, whereas her "use"
    // sends d-ann. One player therefore appears on two devices unless a test says otherwise.
    boost::json::object Get(const TempCredentials& who, const std::string& uid, const std::string& device = "d-0") {
        return Call(who, uid, R"("referralRequestType":"get",)" + Device(device + uid));
    }
    boost::json::object Use(const TempCredentials& who, const std::string& uid, const std::string& code,
                            const std::string& device = "d-") {
        return Call(who, uid, R"("referralRequestType":"use","code":")" + code + "\"," + Device(device + uid));
    }
    static std::int64_t Reward(const boost::json::object& o) { return o.at("referralReward").as_int64(); }
    static std::int64_t Balance(const boost::json::object& o) { return o.at("currentWalletAmount").as_int64(); }
    static std::string Code(const boost::json::object& o) { return std::string(o.at("code").as_string()); }

    std::int64_t cap_ = 20;
};

TEST_F(Referrals, ANewPlayerRedeemsOnceAndTheInviterIsPaidOnceAtTheNextStart) {
    TempCredentials ann = Player("ann");
    TempCredentials bob = Player("bob");
    auto first = Get(ann, "ann");
    const std::string code = Code(first);
    ASSERT_EQ(code.size(), 8u);
    // The alphabet leaves out I, O, 0 and 1.
    EXPECT_EQ(code.find_first_not_of("ABCDEFGHJKLMNPQRSTUVWXYZ23456789"), std::string::npos);
    EXPECT_EQ(Reward(first), 0);
    EXPECT_EQ(Code(Get(ann, "ann")), code);  // the same code for ever
    EXPECT_EQ(first.at("context").as_string(), "sats");
    EXPECT_TRUE(first.contains("winConfig"));  // the wallet fields ride along

    // A code typed in lower case with spaces around it must still be accepted.
    std::string typed;
    // tolower needs a value in the unsigned char range; a negative char would be undefined
    // behaviour.
    for (char c : code) typed += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto used = Use(bob, "bob", " " + typed + " ");
    EXPECT_EQ(Reward(used), 100);
    EXPECT_EQ(Balance(used), 100);
    // The same referral arrives again (link and store referrer): nothing more.
    auto again = Use(bob, "bob", code);
    EXPECT_EQ(Reward(again), 0);
    EXPECT_EQ(Balance(again), 100);

    // The inviter's share waits until her own "get", which claims it. The two calls after this one
    // find nothing left, and the balance stays at 150.
    auto paid = Get(ann, "ann");
    EXPECT_EQ(Reward(paid), 150);
    EXPECT_EQ(paid.at("newReferralCount").as_int64(), 1);
    EXPECT_EQ(Balance(paid), 150);
    EXPECT_EQ(Reward(Get(ann, "ann")), 0);
    EXPECT_EQ(Balance(Get(ann, "ann")), 150);
}

TEST_F(Referrals, RefusedRedemptionsAnswerNoRewardAndPayNobody) {
    // The server reads the cap at start. With two redemptions a day, bob and cat use up ann's, and
    // dan meets the cap.
    cap_ = 2;
    RestartServer();
    TempCredentials ann = Player("ann");
    // This registers shared-ann, while ann's cases below send d-ann, so a matching device cannot
    // be why her own code is refused.
    const std::string annCode = Code(Get(ann, "ann", "shared-"));
    TempCredentials bob = Player("bob");
    const std::string bobCode = Code(Get(bob, "bob"));
    // bob redeems ann's code: from then on ann cannot redeem bob's.
    ASSERT_EQ(Reward(Use(bob, "bob", annCode)), 100);

    // One finished game, even a lost one, is what makes this player too old to redeem.
    TempCredentials veteran = Player("veteran");
    ASSERT_EQ(client_
                  ->Invoke(veteran, "Vozeruzaz-Core",
                           BasePayload("veteran", R"("requestType":"submit","gameWon":false,"moves":3,"gameTime":20)"))
                  .status,
              200);
    TempCredentials twin = Player("twin");
    TempCredentials cat = Player("cat");
    TempCredentials dan = Player("dan");
    ASSERT_EQ(Reward(Use(cat, "cat", annCode)), 100);  // the second of ann's two a day

    struct Case {
        const char* what;
        TempCredentials who;
        std::string uid, code, device;
    };
    // No case with bob's code may succeed, so his daily allowance stays whole and the cap cannot
    // be what refuses them.
    const Case cases[] = {
        {"own code", ann, "ann", annCode, "d-ann"},
        {"a cycle", ann, "ann", bobCode, "d-ann"},
        {"no such code", dan, "dan", "ZZZZZZZZ", "d-dan"},
        {"not a code", dan, "dan", "' OR 1=1", "d-dan"},
        {"an old player", veteran, "veteran", bobCode, "d-veteran"},
        {"the inviter's device", twin, "twin", bobCode, "d-0bob"},  // what bob's "get" sent
        {"a second code", cat, "cat", bobCode, "d-cat"},
        {"over the inviter's daily cap", dan, "dan", annCode, "d-dan"},
    };
    for (const Case& c : cases) {
        // Calls directly because Use would append the uid, and the twin case needs bob's device id
        // exactly.
        auto r = Call(c.who, c.uid, R"("referralRequestType":"use","code":")" + c.code + "\"," + Device(c.device));
        EXPECT_EQ(Reward(r), 0) << c.what;
    }
    // Cat keeps the 100 from the accepted redemption. Ann is not listed since her "get" would pay
    // her for bob and cat.
    for (const auto& [who, uid, balance] : {std::tuple{veteran, "veteran", 0}, std::tuple{twin, "twin", 0},
                                            std::tuple{dan, "dan", 0}, std::tuple{cat, "cat", 100}})
        EXPECT_EQ(Balance(Get(who, uid)), balance) << uid;
    // bob's code paid nobody: bob has nothing to claim.
    EXPECT_EQ(Reward(Get(bob, "bob")), 0);
}

TEST_F(Referrals, OverlappingStartsOfTheInviterPayEachFriendOnce) {
    TempCredentials ann = Player("ann");
    const std::string code = Code(Get(ann, "ann"));
    for (const char* uid : {"f1", "f2", "f3"}) {
        TempCredentials f = Player(uid);
        ASSERT_EQ(Reward(Use(f, uid, code)), 100) << uid;
    }
    constexpr int kStarts = 8;
    // A start that gets no 200 leaves its -1 behind, which the check after the join catches. Each
    // thread writes only its own element, so no lock is needed.
    std::vector<std::int64_t> paid(kStarts, -1);
    std::vector<std::thread> threads;
    for (int i = 0; i < kStarts; ++i)
        threads.emplace_back([&, i] {
            // Each thread has its own client, so the requests can truly overlap.
            SignedClient own(url_);
            Reply r = own.Invoke(ann, "Framework-Wallet",
                                 BasePayload("ann", R"("requestType":"referral","referralRequestType":"get")"));
            if (r.status == 200) paid[i] = boost::json::parse(r.body).at("referralReward").as_int64();
        });
    for (auto& t : threads) t.join();
    std::int64_t total = 0;
    for (std::int64_t p : paid) {
        ASSERT_GE(p, 0);
        total += p;
    }
    // How the payment is split does not matter: one start may get 450 or three may get 150 each.
    // Only the sum is fixed.
    EXPECT_EQ(total, 3 * 150);
    EXPECT_EQ(Balance(Get(ann, "ann")), 3 * 150);
}

TEST_F(Referrals, TheInvitePageCarriesTheCodeAndTheLinkThatOpensTheGameAndNothingElse) {
    TempCredentials ann = Player("ann");
    const std::string code = Code(Get(ann, "ann"));
    Reply page = client_->Get("/invite/" + code);
    ASSERT_EQ(page.status, 200);
    EXPECT_NE(page.Header("Content-Type").find("text/html"), std::string::npos);
    // The link stands in an HTML attribute, so its & is written as &amp;.
    EXPECT_NE(page.body.find("brightpip://open?utm_source=referral&amp;utm_content=" + code), std::string::npos);
    EXPECT_EQ(page.body.find("<script"), std::string::npos);
    // Anything that is no code makes no page: nothing typed reaches the markup.
    for (const char* bad : {"%3Cscript%3E", "ABC", "ABCD\"EFG", "..%2F..%2Fetc"})
        EXPECT_EQ(client_->Get(std::string("/invite/") + bad).status, 404) << bad;
}

// The page in a real browser: it loads and its button opens the game with the code.
TEST_F(Referrals, TheInvitePageWorksInARealBrowser) {
    TempCredentials ann = Player("ann");
    const std::string code = Code(Get(ann, "ann"));
    const auto profile = FreshFolder("chromium");
    testchild::Options options{{"chromium", "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                                "--user-data-dir=" + profile.string()}};
    // Chromium does not start as root with its sandbox on.
    if (::geteuid() == 0) options.argv.push_back("--no-sandbox");
    options.argv.push_back("--dump-dom");
    options.argv.push_back(url_ + "/invite/" + code);
    int out[2];
    // Close-on-exec keeps stray copies of the pipe out of the browser. The parent also closes its
    // write end after the start, or the read loop would not see the end of the output.
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    options.out = out[1];
    options.err = testchild::kNull;
    const pid_t browser = testchild::Start(std::move(options));
    ::close(out[1]);
    // The page as the browser dumps it, within a minute; then it is stopped by its pid whatever happened.
    std::string dom;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Polling in steps of 200 ms lets the loop check the deadline even when the browser prints
    // nothing.
    for (char buffer[4096]; browser > 0 && std::chrono::steady_clock::now() < until;) {
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) continue;
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        dom.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    // A browser that did not start counts as ended, which keeps waitpid and kill away from a pid
    // that is not a child; kill with -1 would signal every process it may reach.
    int status = -1;
    bool ended = browser <= 0;
    const auto grace = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // WNOHANG returns at once, so the grace time holds. Once the child is reaped, ended stops any
    // second wait for it.
    while (!ended && !(ended = ::waitpid(browser, &status, WNOHANG) == browser) &&
           std::chrono::steady_clock::now() < grace)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Waiting after the kill leaves no zombie, and the status of a killed process is not 0, so the
    // test still fails below.
    if (!ended) {
        ::kill(browser, SIGKILL);
        ::waitpid(browser, &status, 0);
    }
    // Cleaned up before the assertions, which leave the test on failure, and after the browser has
    // gone, so nothing writes to the folder any more.
    std::filesystem::remove_all(profile);
    ASSERT_GT(browser, 0) << "chromium did not start (scripts/bootstrap installs it)";
    ASSERT_EQ(status, 0) << "chromium failed; is it installed? (scripts/bootstrap installs it)";
    // The dump is the browser's own markup written from the loaded page, so & appears as &amp;
    // again.
    EXPECT_NE(dom.find("id=\"code\">" + code + "</code>"), std::string::npos) << dom;
    EXPECT_NE(dom.find("href=\"brightpip://open?utm_source=referral&amp;utm_content=" + code + "\""), std::string::npos)
        << dom;
    EXPECT_NE(dom.find("Open in Brightpip"), std::string::npos);
}

}  // namespace
}  // namespace server::testing
