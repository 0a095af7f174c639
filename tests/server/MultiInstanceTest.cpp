// Two brightpip-server processes on one PostgreSQL database behind nginx: the
// ledger's rules hold across them, and when one is killed the other serves on
// without losing a change it acknowledged.

#include "server/Config.hpp"
#include "server/Ledger.hpp"
#include "server/PgStorage.hpp"
#include "server/SecretBox.hpp"
#include "tests/server/Balancer.hpp"
#include "tests/server/PgCluster.hpp"
#include "tests/server/ServerFixture.hpp"
#include "tests/server/ServerProcess.hpp"

#include <boost/json/parse.hpp>

#include <atomic>
#include <functional>
#include <thread>

namespace server::testing {
namespace {

using boost::json::parse;

class MultiInstance : public ::testing::Test {
protected:
    void TearDown() override {
        balancer_.reset();
        instances_.clear();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // Two instances on one fresh database behind the balancer, with `adjust` applied to their settings.
    void Start(const std::function<void(ServerSettings&)>& adjust) {
        dir_ = FreshFolder("multi");
        std::string error;
        PgCluster* cluster = PgCluster::Shared(&error);
        ASSERT_TRUE(cluster) << error;
        database_ = cluster->FreshDatabase();
        ASSERT_FALSE(database_.empty());

        auto config = ServerConfig::Load(std::nullopt);
        ASSERT_TRUE(config) << config.error();
        ServerSettings& s = config->mutableSettings();
        s.rateLimit = {1e6, 1e6};
        s.trustedProxies = {"127.0.0.1"};  // the balancer: clients are told apart by X-Forwarded-For
        s.wallet.paidWinsWithoutNft = true;
        adjust(s);
        std::filesystem::create_directories(dir_ / "config");
        std::ofstream(dir_ / "config" / "server.json") << WriteServerSettings(s);

        // Every instance opens the sealed secrets in the shared database with the same key.
        std::filesystem::create_directories(dir_ / "a");
        ASSERT_TRUE(SecretBox::OpenOrCreate(dir_ / "a" / "credentials.key"));
        std::filesystem::create_directories(dir_ / "b");
        std::filesystem::copy_file(dir_ / "a" / "credentials.key", dir_ / "b" / "credentials.key");

        std::vector<std::string> backends;
        for (const char* name : {"a", "b"}) {
            instances_.push_back(std::make_unique<ServerProcess>(
                std::vector<std::string>{"--listen", "127.0.0.1:0", "--data", (dir_ / name).string(), "--database",
                                         database_, "--config", (dir_ / "config").string(), "--log-level", "warning"}));
            const std::string url = instances_.back()->Url();
            ASSERT_FALSE(url.empty()) << "instance " << name << " did not start";
            backends.push_back(url.substr(std::string("http://").size()));
        }
        balancer_ = std::make_unique<Balancer>(dir_ / "nginx", backends);
        ASSERT_TRUE(balancer_->Accepting()) << balancer_->Errors();
        client_ = std::make_unique<SignedClient>(balancer_->Url());
    }

    TempCredentials Player(const std::string& uid) { return NewPlayer(*client_, uid); }
    Result<std::unique_ptr<PgStorage>> Storage() const { return PgStorage::Open(database_, PgTuning{1}); }
    std::int64_t EntriesInto(const std::string& account) {
        auto db = pg::Connection::Open(database_);
        if (!db) return -1;
        auto stmt = (*db)->Prepare("SELECT COUNT(*) FROM ledger_entries WHERE to_account = ?1");
        (*stmt)->Bind(1, account);
        auto row = (*stmt)->Step();
        return row && *row ? (*stmt)->Int(0) : -1;
    }
    // `count` wallet calls from as many threads at once, each with its own connection; the statuses.
    std::vector<int> AtOnce(const TempCredentials& who, const std::string& uid, int count,
                            const std::function<std::string(int)>& fields) {
        std::vector<int> statuses(static_cast<std::size_t>(count));
        std::vector<std::thread> threads;
        for (int i = 0; i < count; ++i)
            threads.emplace_back([&, i] {
                SignedClient own(balancer_->Url());
                statuses[static_cast<std::size_t>(i)] =
                    own.PostApi(who, "/live/wallet", BasePayload(uid, fields(i))).status;
            });
        for (auto& t : threads) t.join();
        return statuses;
    }
    static std::string Device(int n) { return R"("deviceInfo":"{\"batteryLevel\":0.)" + std::to_string(n) + R"(}")"; }

    std::filesystem::path dir_;
    std::string database_;
    std::vector<std::unique_ptr<ServerProcess>> instances_;
    std::unique_ptr<Balancer> balancer_;
    std::unique_ptr<SignedClient> client_;
};

TEST_F(MultiInstance, HundredWithdrawalsAndHundredAddsOverBothInstancesMoveOnce) {
    Start([](ServerSettings& s) {
        s.wallet.amountPerWin = 3;
        s.wallet.winIntervalSeconds = 30;
        s.wallet.withdrawMinSats = 10;
        s.wallet.dailyWithdrawLimitSats = 500;
    });
    TempCredentials who = Player("p-both");
    {
        auto storage = Storage();
        ASSERT_TRUE(storage) << storage.error();
        ASSERT_EQ(Ledger(**storage, 1).Credit("p-both", 100, "test", "test:both")->outcome, PostingOutcome::Posted);
    }
    const auto withdrawals = AtOnce(who, "p-both", 100, [](int i) {
        return Device(i) + R"(,"requestType":"withdraw","amount":100,"gamertag":"player.one")";
    });
    EXPECT_EQ(std::count(withdrawals.begin(), withdrawals.end(), 200), 1);
    EXPECT_EQ(std::count_if(withdrawals.begin(), withdrawals.end(), [](int s) { return s >= 400 && s < 500; }), 99);
    const auto adds = AtOnce(who, "p-both", 100, [](int i) { return Device(i) + R"(,"requestType":"add")"; });
    EXPECT_EQ(std::count(adds.begin(), adds.end(), 200), 1);
    EXPECT_EQ(std::count(adds.begin(), adds.end(), 429), 99);

    EXPECT_EQ(EntriesInto(accounts::kPendingPayouts), 1);
    EXPECT_EQ(EntriesInto(accounts::Player("p-both")), 2);  // support's credit and the one paid win
    auto storage = Storage();
    ASSERT_TRUE(storage);
    EXPECT_EQ(*Ledger(**storage, 1).Balance("p-both"), 3);
    auto audit = Ledger(**storage, 1).Audit("p-both");
    ASSERT_TRUE(audit);
    EXPECT_EQ(audit->cachedSats, audit->entriesSats);
    // Both instances took part.
    const auto refusedBy = balancer_->AnsweredBy(429);
    EXPECT_EQ(refusedBy.size(), 2u);
}

TEST_F(MultiInstance, WhenOneIsKilledTheOtherServesOnAndNoAcknowledgedCreditIsLost) {
    Start([](ServerSettings& s) {
        s.wallet.amountPerWin = 1;
        s.wallet.winIntervalSeconds = 0;  // every add pays: a steady stream of ledger writes
        s.wallet.dailyWinCapSats = 1'000'000;
        s.wallet.nft.maxPaidWinsPerDeal = 0;
    });
    constexpr int kCallers = 8;
    constexpr int kEach = 60;
    std::vector<TempCredentials> players;
    for (int p = 0; p < kCallers; ++p) players.push_back(Player("p-load-" + std::to_string(p)));
    std::atomic<int> done{0};
    std::atomic<bool> killed{false};
    std::vector<std::vector<int>> statuses(kCallers, std::vector<int>(kEach, 0));
    std::vector<int> firstAfterKill(kCallers, kEach);  // each caller's first call sent once instance a was gone
    std::vector<std::thread> threads;
    for (int p = 0; p < kCallers; ++p)
        threads.emplace_back([&, p] {
            SignedClient own(balancer_->Url());
            const std::string uid = "p-load-" + std::to_string(p);
            for (int i = 0; i < kEach; ++i) {
                if (killed && firstAfterKill[p] == kEach) firstAfterKill[p] = i;
                statuses[p][i] =
                    own.PostApi(players[p], "/live/wallet", BasePayload(uid, Device(i) + R"(,"requestType":"add")"))
                        .status;
                done++;
            }
        });
    // A third of the way through, instance a dies without a word.
    while (done < kCallers * kEach / 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    instances_[0]->StopWith(SIGKILL);
    killed = true;
    for (auto& t : threads) t.join();

    auto storage = Storage();
    ASSERT_TRUE(storage) << storage.error();
    int acknowledged = 0;
    for (int p = 0; p < kCallers; ++p) {
        const int ok = static_cast<int>(std::count(statuses[p].begin(), statuses[p].end(), 200));
        acknowledged += ok;
        // Every acknowledged credit is there; beyond them at most the calls cut off by the kill.
        const std::string uid = "p-load-" + std::to_string(p);
        const std::int64_t stored = *Ledger(**storage, 1).Balance(uid);
        const int unanswered =
            static_cast<int>(std::count_if(statuses[p].begin(), statuses[p].end(), [](int s) { return s != 200; }));
        EXPECT_GE(stored, ok) << uid;
        EXPECT_LE(stored, ok + unanswered) << uid;
        auto audit = Ledger(**storage, 1).Audit(uid);
        ASSERT_TRUE(audit);
        EXPECT_EQ(audit->cachedSats, audit->entriesSats) << uid;
        // What was sent after the kill went to the survivor, and all of it went through.
        for (int i = firstAfterKill[p]; i < kEach; ++i) EXPECT_EQ(statuses[p][i], 200) << uid << " call " << i;
    }
    // Only calls under way at the moment of the kill may have gone unanswered.
    EXPECT_GE(acknowledged, kCallers * kEach - 2 * kCallers);
    EXPECT_EQ(balancer_->AnsweredBy(200).size(), 2u);
}

}  // namespace
}  // namespace server::testing
