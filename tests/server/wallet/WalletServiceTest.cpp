/*
 * Tests the wallet's rules for sats: paid wins, ad revenue that raises the win limit, withdrawals,
 * payouts and the jackpot. The Wallet tests send signed requests to a running server, move its
 * clock past intervals and daily limits, and compare the replies with ledger entries read from the
 * database. The WalletPayouts tests skip HTTP and drive WalletService over a temporary SQLite file
 * with a scripted provider, since they need failed and unknown outcomes on demand. Where threads
 * race for one balance, each sends a body of its own, so that the server cannot take it for a
 * repeat.
 */
#include "server/Ledger.hpp"
#include "server/SqliteStorage.hpp"
#include "server/wallet/WalletService.hpp"
#include "tests/server/ServerFixture.hpp"

#include <thread>

namespace server::testing {
namespace {

using boost::json::parse;

// The wallet over signed HTTP against a real server.
class Wallet : public ServerFixture {
protected:
    // paidWinsForAll_ is read when the settings lambda runs, so a derived fixture has to set it
    // before it calls Wallet::SetUp.
    void Tune(ServerOptions& options) override {
        options.adjustSettings = [this](ServerSettings& s) {
            s.rateLimit = {1e6, 1e6};
            s.wallet.paidWinsWithoutNft = paidWinsForAll_;
            s.wallet.amountPerWin = 3;
            s.wallet.winIntervalSeconds = 30;
            // Three wins of 3 sats fill this cap, so a test reaches it in a few requests.
            s.wallet.dailyWinCapSats = 9;
            s.wallet.withdrawMinSats = 10;
            s.wallet.dailyWithdrawLimitSats = 500;
            s.ads.formats["rewarded"] = {1, 12};
        };
    }
    // Signed by the server's clock, which the tests move.
    Reply Call(const TempCredentials& who, const std::string& uid, const std::string& fields, SignOverrides o = {}) {
        // A signing time given by the caller is kept; that is how the replay test produces the
        // very same signed bytes twice.
        if (!o.signingTime) o.signingTime = clock_->NowSeconds();
        return client_->PostApi(who, "/live/wallet", BasePayload(uid, fields), o);
    }
    // Fresh credentials of the same identity, after the clock passed the old ones' expiry.
    TempCredentials Renew(const TempCredentials& who) {
        // Only the identity id is sent. It stays the same, so the player bound to it earlier can
        // go on with the new keys.
        Reply creds = client_->IdentityCall("AWSCognitoIdentityService.GetCredentialsForIdentity",
                                            R"({"IdentityId":")" + who.identityId + R"("})");
        EXPECT_EQ(creds.status, 200) << creds.body;
        auto c = parse(creds.body).at("Credentials").as_object();
        return TempCredentials{who.identityId,
                               {c.at("AccessKeyId").as_string().c_str(), c.at("SecretKey").as_string().c_str(),
                                c.at("SessionToken").as_string().c_str()},
                               c.at("Expiration").to_number<std::int64_t>()};
    }
    boost::json::object Ok(const Reply& r) {
        EXPECT_EQ(r.status, 200) << r.body;
        return r.body.empty() ? boost::json::object() : parse(r.body).as_object();
    }
    // Read through a signed get, so it is the balance the player would be shown and not a value
    // taken from storage.
    std::int64_t Balance(const TempCredentials& who, const std::string& uid) {
        return Ok(Call(who, uid, R"("requestType":"get")")).at("currentWalletAmount").as_int64();
    }
    // Support's way in, beside the running server.
    void Credit(const std::string& uid, std::int64_t sats) {
        auto storage = OpenStorage();
        ASSERT_TRUE(storage) << storage.error();
        // Each credit gets a key of its own, so two credits of the same amount stay two postings;
        // an outcome other than Posted fails the test.
        auto r = Ledger(**storage, clock_->NowMs()).Credit(uid, sats, "test", "test:" + RandomKey());
        ASSERT_TRUE(r && r->outcome == PostingOutcome::Posted);
    }
    // Counts postings, not sats, and reads the table directly. A test can so tell one credit from
    // several that happen to leave the right balance.
    std::int64_t EntriesInto(const std::string& account) {
        auto db = OpenDatabase();
        auto stmt = db->Prepare("SELECT COUNT(*) FROM ledger_entries WHERE to_account = ?1");
        (*stmt)->Bind(1, account);
        (*stmt)->Step();
        return (*stmt)->Int(0);
    }
    // A counter for the whole process, not a random value: it gives 1, 2, 3 and so on, and being
    // atomic it never hands two threads the same number.
    static std::string RandomKey() {
        static std::atomic<int> n{0};
        return std::to_string(++n);
    }
    // Makes bodies that differ only in a battery level, and so in their signatures even within one
    // second. Device(1) and Device(10) give 0.1 and 0.10, equal as numbers but different as bytes.
    // The inner quotes are escaped because deviceInfo is JSON text inside a JSON string.
    static std::string Device(int n) { return R"("deviceInfo":"{\"batteryLevel\":0.)" + std::to_string(n) + R"(}")"; }
    // The gamertag is pasted into the JSON as it stands, so a caller that wants a quote in it must
    // pass it already escaped, as the table of bad destinations does.
    static std::string Withdraw(std::int64_t amount, const std::string& to = "player.one") {
        return R"("requestType":"withdraw","amount":)" + std::to_string(amount) + R"(,"gamertag":")" + to + "\"";
    }
    bool paidWinsForAll_ = true;
};

TEST_F(Wallet, GetAnswersWithTheWalletRecordAndNoVerifiedNft) {
    TempCredentials who = Player("p-get");
    Credit("p-get", 250);
    auto w = Ok(Call(who, "p-get", R"("requestType":"get","deviceInfo":"{}")"));
    EXPECT_TRUE(w.at("active").as_bool());
    EXPECT_EQ(w.at("currentWalletAmount").as_int64(), 250);
    EXPECT_EQ(w.at("withdrawMin").as_int64(), 10);
    EXPECT_TRUE(w.at("zebedeeSupported").as_bool());
    EXPECT_EQ(w.at("winConfig").at("amountPerWin").as_int64(), 3);
    // Nothing has been won yet, so the full daily cap of 9 is open; the 250 credited sats do not
    // count against it.
    EXPECT_EQ(w.at("winConfig").at("winnableAmount").as_int64(), 9);
    EXPECT_GT(w.at("serverTime").as_int64(), 0);
    EXPECT_FALSE(w.at("nft").at("validNFTConnected").as_bool());
    EXPECT_TRUE(w.at("nft").at("validNFTs").as_array().empty());
}

TEST_F(Wallet, ServerTimeGrowsWithEveryReplyEvenWhenTheClockStepsBack) {
    TempCredentials who = Player("p-time");
    std::int64_t last = 0;
    // Successes and refusals are mixed on purpose: a second add inside the interval, a withdrawal
    // of 0 and an unknown type must each carry a serverTime larger than the reply before.
    const std::string requests[] = {R"("requestType":"get")",      R"("requestType":"add")",
                                    R"("requestType":"add")",      Withdraw(0),
                                    R"("requestType":"nonsense")", R"("requestType":"get")"};
    for (int round = 0; round < 2; ++round) {
        for (const std::string& fields : requests) {
            Reply r = Call(who, "p-time", fields);
            const std::int64_t t = parse(r.body).at("serverTime").as_int64();
            EXPECT_GT(t, last) << fields << " -> " << r.body;
            last = t;
        }
        // In the next round the clock runs two minutes behind the last reply, so serverTime can
        // keep growing only if the server does not simply repeat the clock.
        clock_->Advance(-std::chrono::minutes(2));  // within the signature's allowed skew
    }
}

TEST_F(Wallet, AddCreditsTheServersAmountOncePerIntervalWithinTheDailyCap) {
    TempCredentials who = Player("p-add");
    // The client's amount is a wish; the server pays its own.
    auto first = Ok(Call(who, "p-add", R"("requestType":"add","amountToAdd":100000)"));
    EXPECT_EQ(first.at("currentWalletAmount").as_int64(), 3);
    EXPECT_GT(first.at("winConfig").at("nextWinTime").as_int64(), clock_->NowMs());

    // Hardly any time has passed since the paid win, so the 30 s interval refuses this one. The
    // reply still carries the balance, a message and how long to wait.
    Reply early = Call(who, "p-add", R"("requestType":"add","amountToAdd":3)");
    EXPECT_EQ(early.status, 429) << early.body;
    EXPECT_FALSE(early.Header("Retry-After").empty());
    EXPECT_EQ(parse(early.body).at("currentWalletAmount").as_int64(), 3);
    EXPECT_FALSE(parse(early.body).at("message").as_string().empty());

    // Each pass steps 31 s, one past the interval, and wins again: 6 sats, then 9, which is the
    // daily cap.
    for (int i = 0; i < 2; ++i) {
        clock_->Advance(std::chrono::seconds(31));
        EXPECT_EQ(Ok(Call(who, "p-add", R"("requestType":"add","amountToAdd":3)")).at("currentWalletAmount"),
                  6 + 3 * i);
    }
    clock_->Advance(std::chrono::seconds(31));
    // The interval has passed once more, so this 429 comes from the daily cap, and the message has
    // to say so.
    Reply capped = Call(who, "p-add", R"("requestType":"add","amountToAdd":3)");
    EXPECT_EQ(capped.status, 429);
    EXPECT_NE(std::string(parse(capped.body).at("message").as_string()).find("tomorrow"), std::string::npos);
    EXPECT_EQ(parse(capped.body).at("winConfig").at("canPlayFeature").as_bool(), false);
    EXPECT_EQ(Balance(who, "p-add"), 9);
    EXPECT_EQ(EntriesInto(accounts::Player("p-add")), 3);
}

TEST_F(Wallet, ConcurrentAddsCreditOnce) {
    TempCredentials who = Player("p-race");
    constexpr int kCallers = 12;
    std::vector<std::thread> threads;
    std::atomic<int> granted{0}, refused{0};
    // Each request its own (a device record differs), so none is a replay of another.
    for (int i = 0; i < kCallers; ++i)
        threads.emplace_back([&, i] {
            SignedClient own(url_);
            Reply r = own.PostApi(who, "/live/wallet", BasePayload("p-race", Device(i) + R"(,"requestType":"add")"));
            if (r.status == 200) granted++;
            if (r.status == 429) refused++;
        });
    for (auto& t : threads) t.join();
    // The first win opens a 30 s interval and the others fall inside it, so exactly one is granted
    // in whatever order the threads arrive.
    EXPECT_EQ(granted.load(), 1);
    EXPECT_EQ(refused.load(), kCallers - 1);
    EXPECT_EQ(Balance(who, "p-race"), 3);
}

TEST_F(Wallet, AReplayedRequestIsAnsweredWithoutASecondEntry) {
    TempCredentials who = Player("p-replay");
    Credit("p-replay", 100);
    SignOverrides sameMoment;
    sameMoment.signingTime = clock_->NowSeconds();
    // Byte for byte the same signed request, twice.
    auto paid = Ok(Call(who, "p-replay", Withdraw(40), sameMoment));
    // The repeat gets the first answer again, 40 withdrawn and 60 left; a second debit would have
    // left 20.
    auto again = Ok(Call(who, "p-replay", Withdraw(40), sameMoment));
    EXPECT_EQ(paid.at("withdrawalAmount").as_int64(), 40);
    EXPECT_EQ(again.at("withdrawalAmount").as_int64(), 40);
    EXPECT_EQ(again.at("currentWalletAmount").as_int64(), 60);
    EXPECT_EQ(EntriesInto(accounts::kPendingPayouts), 1);

    clock_->Advance(std::chrono::seconds(31));
    SignOverrides addMoment;
    addMoment.signingTime = clock_->NowSeconds();
    EXPECT_EQ(Call(who, "p-replay", R"("requestType":"add")", addMoment).status, 200);
    clock_->Advance(std::chrono::seconds(31));  // the next win is due, but this request was used
    // Unlike the repeated withdrawal, an add sent again once the next win is due gets 409: the
    // signed request is spent, and a new win needs a new request. The balance is 60 and one win of
    // 3.
    EXPECT_EQ(Call(who, "p-replay", R"("requestType":"add")", addMoment).status, 409);
    EXPECT_EQ(Balance(who, "p-replay"), 63);
}

TEST_F(Wallet, ChangeLimitTakesOnlyRevenueTheAdServiceRecordedNeverCreditsAndIsRateLimited) {
    TempCredentials who = Player("p-ads");
    auto winnable = [&] {
        return Ok(Call(who, "p-ads", R"("requestType":"get")")).at("winConfig").at("winnableAmount").as_int64();
    };
    // The revenue is pasted in without quotes, so it arrives as a JSON number.
    auto report = [&](const char* name, const char* revenue) {
        return Call(who, "p-ads",
                    std::string(R"("requestType":"changeLimit","eventData":{"name":")") + name + R"(","adRevenue":)" +
                        revenue + "}");
    };
    // A rewarded impression the ad service showed this player: 12 $ eCPM, 0.012 $.
    auto showRewarded = [&] {
        SignOverrides o;
        o.signingTime = clock_->NowSeconds();
        auto ad =
            parse(client_
                      ->Invoke(who, "Vozeruzaz-Ads",
                               BasePayload("p-ads", R"("requestType":"adRequest","adUnit":"rv","format":"rewarded")"),
                               "live", o)
                      .body);
        // The id links the two calls: adRequest hands it out, and adImpression names it to say
        // that the ad was shown, which is when the reply states the revenue.
        const std::string id(ad.at("impressionId").as_string());
        Reply shown = client_->Invoke(
            who, "Vozeruzaz-Ads", BasePayload("p-ads", R"("requestType":"adImpression","impressionId":")" + id + "\""),
            "live", o);
        EXPECT_EQ(parse(shown.body).at("revenue").as_double(), 0.012) << shown.body;
    };
    struct Case {
        std::string fields;
        int status;
    };
    // An unknown event name, revenue that is not a number and a missing eventData are each
    // refused, with the balance still in the reply.
    const Case refused[] = {
        {R"("requestType":"changeLimit","eventData":{"name":"Jackpot","adRevenue":0.01})", 400},
        {R"("requestType":"changeLimit","eventData":{"name":"RV_Watched","adRevenue":"lots"})", 400},
        {R"("requestType":"changeLimit")", 400},
    };
    for (const Case& c : refused) {
        Reply r = Call(who, "p-ads", c.fields);
        EXPECT_EQ(r.status, c.status) << c.fields << ": " << r.body;
        EXPECT_EQ(parse(r.body).at("currentWalletAmount").as_int64(), 0) << c.fields;
    }
    // Reported revenue without an impression behind it raises nothing.
    EXPECT_EQ(report("RV_Watched", "0.05").status, 200);
    EXPECT_EQ(winnable(), 9);

    // A shown impression counts what it earned, however much is claimed (9 + 12).
    showRewarded();
    EXPECT_EQ(report("Inter_Watched", "0.05").status, 200);  // another format: not this impression
    EXPECT_EQ(winnable(), 9);
    // The two reports before this raised nothing, and they do not start the 5 s wait either, or
    // this one would get 429.
    EXPECT_EQ(report("RV_Watched", "1000000.0").status, 200);
    EXPECT_EQ(winnable(), 21);
    showRewarded();
    EXPECT_EQ(report("RV_Watched", "0.01").status, 429);  // within 5 s of the last
    clock_->Advance(std::chrono::seconds(6));
    // 0.012 $ raised the limit by 12 sats; at the same rate the 0.004 $ claimed here raises it by
    // 4, from 21 to 25, although the impression earned more.
    EXPECT_EQ(report("RV_Watched", "0.004").status, 200);  // less than recorded: the report is the ceiling
    EXPECT_EQ(winnable(), 25);
    clock_->Advance(std::chrono::seconds(6));
    EXPECT_EQ(report("RV_Watched", "0.05").status, 200);  // that impression was counted already
    EXPECT_EQ(winnable(), 25);
    // changeLimit moves only what may be won later. The limit went from 9 to 25 without a single
    // posting to the player.
    EXPECT_EQ(EntriesInto(accounts::Player("p-ads")), 0);
}

TEST_F(Wallet, WithdrawPaysWhatTheBalanceAndTheDailyLimitAllow) {
    TempCredentials who = Player("p-pay");
    Credit("p-pay", 700);
    auto paid = Ok(Call(who, "p-pay", Withdraw(300, "Player.One")));
    EXPECT_EQ(paid.at("withdrawalAmount").as_int64(), 300);
    EXPECT_EQ(paid.at("currentWalletAmount").as_int64(), 400);
    EXPECT_EQ(paid.at("gamertag").as_string(), "Player.One");
    EXPECT_EQ(paid.at("payoutProvider").as_string(), "sandbox");
    EXPECT_NE(std::string(paid.at("message").as_string()).find("no real sats"), std::string::npos);

    // 500 a day: 200 are left of it.
    auto partial = Ok(Call(who, "p-pay", Withdraw(2147483647, "name+tag@example.org")));
    EXPECT_EQ(partial.at("withdrawalAmount").as_int64(), 200);
    EXPECT_EQ(partial.at("currentWalletAmount").as_int64(), 200);
    EXPECT_EQ(partial.at("gamertag").as_string(), "name+tag@example.org");

    // 50 is above the minimum and the balance still holds 200, so only the daily limit can refuse
    // this.
    Reply limit = Call(who, "p-pay", Withdraw(50));
    EXPECT_EQ(limit.status, 429) << limit.body;
    EXPECT_EQ(std::string(parse(limit.body).at("message").as_string()),
              "Daily withdrawal limit reached, come back tomorrow.");

    // A day later the limit is open again, but the temporary credentials have run out, so they
    // must be renewed before the next call.
    clock_->Advance(std::chrono::hours(24));
    who = Renew(who);
    Reply below = Call(who, "p-pay", Withdraw(5));
    EXPECT_EQ(below.status, 400);
    EXPECT_EQ(std::string(parse(below.body).at("message").as_string()), "The minimum withdrawal is 10 sats.");
    // 1000 are asked for, 500 allowed for the day and 200 in the balance: the smallest of the
    // three is paid.
    EXPECT_EQ(Ok(Call(who, "p-pay", Withdraw(1000))).at("withdrawalAmount").as_int64(), 200);
    Reply empty = Call(who, "p-pay", Withdraw(10));
    EXPECT_EQ(empty.status, 400);
    EXPECT_EQ(std::string(parse(empty.body).at("message").as_string()), "There are no sats to withdraw.");

    auto storage = OpenStorage();
    // The cached balance and the sum of the entries must agree. All of 300 + 200 + 200 sats must
    // have gone on from pending to paid out, leaving nothing between.
    auto audit = Ledger(**storage, 0).Audit("p-pay");
    EXPECT_EQ(audit->cachedSats, 0);
    EXPECT_EQ(audit->entriesSats, 0);
    EXPECT_EQ(*(*storage)->AccountBalance(accounts::kPaidOut), 700);
    EXPECT_EQ(*(*storage)->AccountBalance(accounts::kPendingPayouts), 0);
}

TEST_F(Wallet, WithdrawRefusesBadAmountsAndDestinationsBeforeAnyDebit) {
    TempCredentials who = Player("p-bad");
    Credit("p-bad", 100);
    // The amounts come first: zero, negative, one above the 32-bit maximum, a fraction, a string
    // and none at all. From then on the amount is a good 50, which the balance of 100 covers, so
    // the destination alone causes the 400. The destination with a quote is escaped twice, once
    // for C++ and once for JSON, so that the body still parses.
    const std::string cases[] = {
        Withdraw(0),
        Withdraw(-5),
        Withdraw(2147483648LL),
        R"("requestType":"withdraw","amount":12.5,"gamertag":"player")",
        R"("requestType":"withdraw","amount":"50","gamertag":"player")",
        R"("requestType":"withdraw","gamertag":"player")",
        Withdraw(50, ""),
        Withdraw(50, "has space"),
        Withdraw(50, "../../admin"),
        Withdraw(50, std::string(31, 'a')),
        Withdraw(50, "user@"),
        Withdraw(50, "@example.org"),
        Withdraw(50, "us\\\"er@example.org"),
        Withdraw(50, "user@-bad.example"),
        Withdraw(50, "user@example..org"),
        Withdraw(50, "user@127.0.0.1:8080"),
        Withdraw(50, "user@example.org/path"),
        Withdraw(50, std::string(65, 'a') + "@example.org"),
    };
    for (const std::string& fields : cases) {
        Reply r = Call(who, "p-bad", fields);
        EXPECT_EQ(r.status, 400) << fields << ": " << r.body;
        EXPECT_FALSE(parse(r.body).at("message").as_string().empty()) << fields;
    }
    EXPECT_EQ(Balance(who, "p-bad"), 100);
    // An unchanged balance could also come from a debit given back; no entry into pending payouts
    // shows that none was made.
    EXPECT_EQ(EntriesInto(accounts::kPendingPayouts), 0);
}

TEST_F(Wallet, HundredConcurrentWithdrawalsDebitOnce) {
    TempCredentials who = Player("p-hundred");
    Credit("p-hundred", 100);
    constexpr int kCallers = 100;
    std::vector<std::thread> threads;
    std::atomic<int> paid{0}, refused{0};
    std::atomic<std::int64_t> paidSats{0};
    for (int i = 0; i < kCallers; ++i)
        threads.emplace_back([&, i] {
            SignedClient own(url_);
            // Each caller asks for the whole balance, with a body and so a signature of its own:
            // these are a hundred real attempts, not one request repeated.
            Reply r = own.PostApi(who, "/live/wallet", BasePayload("p-hundred", Device(i) + "," + Withdraw(100)));
            // A refusal counts only as a 4xx reply with a message. A server error or a failed
            // connection leaves the count short of 99 and the test fails.
            if (r.status == 200) {
                paid++;
                paidSats += parse(r.body).at("withdrawalAmount").as_int64();
            } else if (r.status >= 400 && r.status < 500 && parse(r.body).as_object().contains("message")) {
                refused++;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(paid.load(), 1);
    EXPECT_EQ(paidSats.load(), 100);
    EXPECT_EQ(refused.load(), kCallers - 1);
    EXPECT_EQ(EntriesInto(accounts::kPendingPayouts), 1);
    EXPECT_EQ(Balance(who, "p-hundred"), 0);
}

// The table of refused callers: each gets its status and error, and no sats move.
TEST_F(Wallet, RefusesUnsignedForgedStaleAndForeignCallsAndMovesNothing) {
    TempCredentials victim = Player("victim");
    TempCredentials other = Player("other");
    auto stranger = client_->NewPlayerCredentials();
    ASSERT_TRUE(stranger);
    Credit("victim", 100);
    const std::string body = BasePayload("victim", Withdraw(100));
    // The edit runs after the signature is made, so the request goes out with changed bytes under
    // the old signature.
    auto tamper = [](std::function<void(sigv4::Request&, std::string&)> f) {
        SignOverrides o;
        o.afterSigning = std::move(f);
        return o;
    };
    struct Case {
        const char* what;
        std::function<Reply()> send;
        int status;
        const char* errorType;
    };
    const Case cases[] = {
        {"unsigned", [&] { return client_->PostApi(std::nullopt, "/live/wallet", body); }, 403,
         "MissingAuthenticationTokenException"},
        {"tampered amount",
         [&] {
             return client_->PostApi(victim, "/live/wallet", body, tamper([](auto&, std::string& b) {
                                         // Both texts are 12 characters long, so the body keeps
                                         // its length and only its content can give the change
                                         // away.
                                         b.replace(b.find("\"amount\":100"), 12, "\"amount\":900");
                                     }));
         },
         403, "InvalidSignatureException"},
        {"tampered destination",
         [&] {
             return client_->PostApi(victim, "/live/wallet", body, tamper([](auto&, std::string& b) {
                                         b.replace(b.find("player.one"), 10, "thief.tag1");
                                     }));
         },
         403, "InvalidSignatureException"},
        {"signed for the function service",
         [&] {
             SignOverrides o;
             // The service name is part of what a Signature Version 4 key is derived from, so a
             // signature made for one service does not match at another.
             o.service = "lambda";
             return client_->PostApi(victim, "/live/wallet", body, o);
         },
         403, "InvalidSignatureException"},
        {"stale signature",
         [&] {
             SignOverrides o;
             // Six minutes is past the allowed skew, while the two minutes of the serverTime test
             // and the 31 s of the replay test are within it.
             o.signingTime = clock_->NowSeconds() - 6 * 60;
             return client_->PostApi(victim, "/live/wallet", body, o);
         },
         403, "InvalidSignatureException"},
        {"wrong secret",
         [&] {
             TempCredentials forged = victim;
             // The access key id and the session token remain the victim's, so the server finds a
             // known key and must notice that the secret does not fit.
             forged.keys.secretAccessKey = "guess";
             return client_->PostApi(forged, "/live/wallet", body);
         },
         403, "InvalidSignatureException"},
        {"another player's identity", [&] { return client_->PostApi(other, "/live/wallet", body); }, 403,
         "AccessDeniedException"},
        {"a fresh identity naming the victim", [&] { return client_->PostApi(*stranger, "/live/wallet", body); }, 403,
         "AccessDeniedException"},
        {"UID and FBid disagree",
         [&] {
             // The body is changed before signing, so the signature is good and the 400 is about
             // the two ids alone.
             std::string mixed = body;
             mixed.replace(mixed.find("\"FBid\":\"victim\""), 15, "\"FBid\":\"other\"");
             return client_->PostApi(victim, "/live/wallet", mixed);
         },
         400, "BadRequestException"},
        {"no player id",
         [&] { return client_->PostApi(victim, "/live/wallet", "{\"requestType\":\"withdraw\",\"amount\":100}"); }, 400,
         "BadRequestException"},
        {"not JSON", [&] { return client_->PostApi(victim, "/live/wallet", "withdraw 100"); }, 400,
         "BadRequestException"},
        {"unknown stage", [&] { return client_->PostApi(victim, "/staging/wallet", body); }, 404, ""},
    };
    for (const Case& c : cases) {
        Reply r = c.send();
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
        EXPECT_EQ(r.Header("x-amzn-ErrorType"), c.errorType) << c.what;
        ASSERT_FALSE(r.body.empty()) << c.what;
        EXPECT_FALSE(parse(r.body).at("message").as_string().empty()) << c.what;
    }
    // The victim's 100 sats would have covered the withdrawal, so the balance is unchanged because
    // the calls were refused and not for lack of sats.
    EXPECT_EQ(Balance(victim, "victim"), 100);
    EXPECT_EQ(Balance(other, "other"), 0);
    EXPECT_EQ(EntriesInto(accounts::kPendingPayouts), 0);
}

class WalletForVerifiedOnly : public Wallet {
protected:
    void SetUp() override {
        // Cleared before the base SetUp, since by its return the server has taken its settings and
        // a later change would come too late.
        paidWinsForAll_ = false;
        Wallet::SetUp();
    }
};

TEST_F(WalletForVerifiedOnly, AddPaysNothingWithoutAVerifiedNft) {
    TempCredentials who = Player("p-plain");
    auto w = Ok(Call(who, "p-plain", R"("requestType":"get")"));
    // The get already shows a reward of 0 and the feature as closed, so a client can know this
    // before add is refused with 403.
    EXPECT_EQ(w.at("winConfig").at("amountPerWin").as_int64(), 0);
    EXPECT_FALSE(w.at("winConfig").at("canPlayFeature").as_bool());
    Reply add = Call(who, "p-plain", R"("requestType":"add","amountToAdd":3)");
    EXPECT_EQ(add.status, 403) << add.body;
    EXPECT_EQ(std::string(parse(add.body).at("message").as_string()), "Paid wins are for players with a verified NFT.");
    EXPECT_EQ(Balance(who, "p-plain"), 0);
}

// Outcomes a provider can give, with a provider the test scripts.
class ScriptedProvider final : public wallet::PayoutProvider {
public:
    std::string Name() const override { return "scripted"; }
    bool SupportsGamertags() const override { return true; }
    // Gives back whatever outcome the test has set and counts the call, so a test can show that a
    // payout was not sent twice.
    wallet::PayoutOutcome Pay(const wallet::PayoutOrder& order) override {
        pays++;
        lastKey = order.providerKey;
        return pay;
    }
    // The record comes from storage, so checkedKey and checkedRef show what was kept of the payout
    // between Pay and this question.
    wallet::PayoutOutcome Check(const PayoutRecord& payout) override {
        checks++;
        checkedKey = payout.providerKey;
        checkedRef = payout.providerRef;
        return check;
    }
    wallet::PayoutOutcome pay{wallet::PayoutResult::Paid, "ref", ""};
    // Unknown until a test says otherwise, so a payout that is asked about stays pending.
    wallet::PayoutOutcome check{wallet::PayoutResult::Unknown, "", ""};
    int pays = 0, checks = 0;
    std::string lastKey, checkedKey, checkedRef;
};

// Builds the service by hand over a temporary database in which player p holds 100 sats. There is
// no HTTP and no signature check, and the tests call Reconcile themselves at the moment they
// choose.
class WalletPayouts : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = FreshFolder("payouts");
        auto opened = SqliteStorage::Open(dir_ / "db.sqlite", StorageTuning{2, 1000, 8000});
        ASSERT_TRUE(opened) << opened.error();
        storage_ = std::move(opened.value());
        // The order matters: the identity first, then the player bound to it, then the sats for
        // that player.
        ASSERT_TRUE(storage_->CreateIdentity({"id-p", "pool", 1}));
        ASSERT_EQ(*storage_->BindPlayer("id-p", "p", "dbid-p", 1), BindOutcome::Bound);
        ASSERT_EQ(Ledger(*storage_, 1).Credit("p", 100, "test", "test:1")->outcome, PostingOutcome::Posted);
        settings_.withdrawMinSats = 1;
        settings_.dailyWithdrawLimitSats = 1000;
        settings_.reconcileAfterSeconds = 60;
        auto provider = std::make_unique<ScriptedProvider>();
        // The pointer is taken before ownership moves into the service, so provider_ may be used
        // only while service_ lives.
        provider_ = provider.get();
        // Tests change settings_ and advance clock_ after this point and expect it to count, so
        // the service has to keep reading these very objects. Both are declared before service_
        // and so outlive it.
        service_ = std::make_unique<wallet::WalletService>(settings_, *storage_, clock_, std::move(provider));
    }
    void TearDown() override {
        // The service goes first because it works on the storage, then the storage closes the
        // database, and only then is the folder deleted.
        service_.reset();
        storage_.reset();
        std::filesystem::remove_all(dir_);
    }
    wallet::WalletReply Withdraw(std::int64_t amount) {
        // The call takes the body by pointer, so it is kept in a member and not in a temporary.
        // The counter gives each call its own signature text, so two equal withdrawals are not
        // taken for one repeated.
        body_ = parse(R"({"requestType":"withdraw","gamertag":"player","amount":)" + std::to_string(amount) + "}");
        return service_->Handle(wallet::WalletCall{"p", "sig-" + std::to_string(++calls_), &body_, ""});
    }
    std::int64_t Balance() { return *Ledger(*storage_, 0).Balance("p"); }

    std::filesystem::path dir_;
    std::unique_ptr<SqliteStorage> storage_;
    WalletSettings settings_;
    OffsetClock clock_;
    ScriptedProvider* provider_ = nullptr;
    std::unique_ptr<wallet::WalletService> service_;
    boost::json::value body_;
    int calls_ = 0;
};

TEST_F(WalletPayouts, ADefiniteFailureGivesTheSatsAndTheDailyLimitBack) {
    // The limit equals a single withdrawal of 100. Had the failed try used up the day, the second
    // one would be refused.
    settings_.dailyWithdrawLimitSats = 100;
    provider_->pay = {wallet::PayoutResult::Failed, "", "no such gamertag"};
    auto failed = Withdraw(100);
    EXPECT_EQ(failed.status, 422) << failed.body;
    EXPECT_NE(std::string(parse(failed.body).at("message").as_string()).find("no such gamertag"), std::string::npos);
    EXPECT_EQ(parse(failed.body).at("currentWalletAmount").as_int64(), 100);
    EXPECT_EQ(Balance(), 100);
    provider_->pay = {wallet::PayoutResult::Paid, "ref-2", ""};
    auto paid = Withdraw(100);
    EXPECT_EQ(paid.status, 200) << paid.body;
    EXPECT_EQ(parse(paid.body).at("withdrawalAmount").as_int64(), 100);
    EXPECT_EQ(*storage_->AccountBalance(accounts::kPaidOut), 100);
    // The credit of 100 less the one payout of 100; whatever the failed try posted has to cancel
    // out.
    EXPECT_EQ(Ledger(*storage_, 0).Audit("p")->entriesSats, 0);
}

// What is left of the day below the minimum is the day's limit, not the minimum, speaking.
TEST_F(WalletPayouts, TheRestOfADayBelowTheMinimumIsTheDailyLimit) {
    settings_.withdrawMinSats = 10;
    settings_.dailyWithdrawLimitSats = 95;
    EXPECT_EQ(parse(Withdraw(90).body).at("withdrawalAmount").as_int64(), 90);
    // 95 less 90 leaves 5, which is under the minimum of 10, so nothing more can be paid today.
    // Asking for 10 therefore gets the daily-limit message, while asking for 5 is below the
    // minimum in itself and gets 400.
    auto rest = Withdraw(10);
    EXPECT_EQ(rest.status, 429) << rest.body;
    EXPECT_EQ(std::string(parse(rest.body).at("message").as_string()),
              "Daily withdrawal limit reached, come back tomorrow.");
    auto small = Withdraw(5);
    EXPECT_EQ(small.status, 400) << small.body;
    EXPECT_EQ(Balance(), 10);
}

TEST_F(WalletPayouts, AnUnknownOutcomeStaysPendingAndIsReconciledNeverPaidAgain) {
    provider_->pay = {wallet::PayoutResult::Unknown, "zbd-123", "timed out"};
    // With an unknown outcome the payment may have gone through, so the 60 sats stay debited,
    // leaving 40, and the player is told that the payout is pending.
    auto pending = Withdraw(60);
    EXPECT_EQ(pending.status, 200) << pending.body;
    EXPECT_EQ(parse(pending.body).at("payoutStatus").as_string(), "pending");
    EXPECT_EQ(parse(pending.body).at("currentWalletAmount").as_int64(), 40);
    const std::string key = provider_->lastKey;

    // The remaining 40 sats would cover this, but one pending payout blocks the next, and the
    // provider is not called.
    auto second = Withdraw(10);
    EXPECT_EQ(second.status, 409) << second.body;
    EXPECT_EQ(provider_->pays, 1);

    service_->Reconcile();  // too young to ask about
    EXPECT_EQ(provider_->checks, 0);
    // One second past reconcileAfterSeconds of 60, counted on the fixture's own clock.
    clock_.Advance(std::chrono::seconds(61));
    service_->Reconcile();  // the provider still does not know
    EXPECT_EQ(provider_->checks, 1);
    // The provider must be asked with the key used for the payment and the reference from its
    // unclear reply, or it could not tell which payment is meant.
    EXPECT_EQ(provider_->checkedKey, key);
    EXPECT_EQ(provider_->checkedRef, "zbd-123");
    EXPECT_EQ(storage_->PendingPayouts(clock_.NowMs(), 10)->size(), 1u);

    provider_->check = {wallet::PayoutResult::Failed, "", "expired"};
    // A definite failure closes the payout and returns the 60 sats. The Reconcile after it finds
    // nothing pending, so the count of checks stays at 2.
    service_->Reconcile();
    EXPECT_EQ(Balance(), 100);
    EXPECT_TRUE(storage_->PendingPayouts(clock_.NowMs(), 10)->empty());
    service_->Reconcile();
    EXPECT_EQ(provider_->pays, 1);
    EXPECT_EQ(provider_->checks, 2);
    // Settled once: a late second answer moves nothing.
    auto late = storage_->SettlePayout(1, PayoutStatus::Paid, "", "", clock_.NowMs());
    ASSERT_TRUE(late);
    EXPECT_FALSE(late->changed);
    EXPECT_EQ(Balance(), 100);
    EXPECT_EQ(*storage_->AccountBalance(accounts::kPaidOut), 0);
}

// The jackpot wheel: due after a won deal, drawn and paid once a window, and
// announced to other players with the winner's name cleaned.
TEST_F(Wallet, AJackpotIsDueAfterAWinPaidOnceAWindowAndAnnouncedToOthers) {
    TempCredentials ann = Player("ann");
    TempCredentials bob = Player("bob");
    EXPECT_EQ(Call(ann, "ann", R"("requestType":"claimJackpot")").status, 409);  // no win yet
    // The name is set before the spin, because the announcement read by bob at the end has to show
    // it.
    ASSERT_EQ(
        client_->Invoke(ann, "Vozeruzaz-Core", BasePayload("ann", R"("requestType":"setDisplayName","name":"Ann")"))
            .status,
        200);
    ASSERT_EQ(client_
                  ->Invoke(ann, "Vozeruzaz-Core",
                           BasePayload("ann", R"("requestType":"submit","gameWon":true,"moves":90,"gameTime":200)"))
                  .status,
              200);

    constexpr int kSpins = 6;
    // -1 marks a spin that got no 200. Each thread writes only its own element, so the vector
    // needs no lock.
    std::vector<std::int64_t> prizes(kSpins, -1);
    std::vector<std::thread> threads;
    for (int i = 0; i < kSpins; ++i)
        threads.emplace_back([&, i] {
            SignedClient own(url_);
            SignOverrides o;
            o.signingTime = clock_->NowSeconds();
            Reply r =
                own.PostApi(ann, "/live/wallet", BasePayload("ann", Device(i) + R"(,"requestType":"claimJackpot")"), o);
            if (r.status == 200) prizes[i] = parse(r.body).at("nextWin_jackpotWheel").as_int64();
        });
    for (auto& t : threads) t.join();
    for (std::int64_t p : prizes) EXPECT_EQ(p, prizes[0]) << "every repeat gets the same spin";
    // If every spin had failed, all would be -1 and so equal; this check rules that out.
    ASSERT_GT(prizes[0], 0);
    EXPECT_EQ(Balance(ann, "ann"), prizes[0]);  // credited once

    auto news = Ok(Call(bob, "bob", R"("requestType":"get")")).at("jackpotNotifications").as_array();
    ASSERT_EQ(news.size(), 1u);
    EXPECT_EQ(news[0].at("playerName").as_string(), "Ann");
    EXPECT_EQ(news[0].at("amount").as_int64(), prizes[0]);
    // The winner's own reply leaves the announcement out, although bob has just been shown it.
    EXPECT_TRUE(Ok(Call(ann, "ann", R"("requestType":"get")")).at("jackpotNotifications").as_array().empty());

    // The next window: due again only after another win.
    clock_->Advance(std::chrono::hours(24));
    ann = Renew(ann);
    // A whole day on the answer is 409, as before the first win: that win was used up by the first
    // spin, and time alone does not make another due.
    EXPECT_EQ(Call(ann, "ann", R"("requestType":"claimJackpot")").status, 409);
}

}  // namespace
}  // namespace server::testing
