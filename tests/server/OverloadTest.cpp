// Far more callers than the server takes at once: every request is answered
// (served, or refused with 429 or 503 and a Retry-After), the server keeps
// serving, and each credit it acknowledged is in the database afterwards.

#include "server/Config.hpp"
#include "server/Ledger.hpp"
#include "tests/server/ServerFixture.hpp"
#include "tests/server/ServerProcess.hpp"

#include <atomic>
#include <fstream>
#include <map>
#include <thread>

namespace server::testing {
namespace {

// The peak resident size of a process, from /proc (kB; 0 when unknown).
std::int64_t PeakResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + 6);
    return 0;
}

TEST(Overload, EveryCallerIsServedOrToldWhenToComeBackAndNoAcknowledgedCreditIsLost) {
    // A refused connection is closed under a request still being written: a write error, not a signal.
    ::signal(SIGPIPE, SIG_IGN);
    const auto dir = FreshFolder("overload");
    auto config = ServerConfig::Load(std::nullopt);
    ASSERT_TRUE(config) << config.error();
    ServerSettings& s = config->mutableSettings();
    // Room for 12 connections; 64 callers in a hurry; each identity 10 at once, then 20 a second.
    s.connections.maxOpen = 12;
    s.connections.perAddress = 12;
    s.connections.reserve = 0;
    s.rateLimit = {20, 10};
    s.identityRateLimit = {1e6, 1e6};
    s.wallet.paidWinsWithoutNft = true;
    s.wallet.amountPerWin = 1;
    s.wallet.winIntervalSeconds = 0;
    s.wallet.dailyWinCapSats = 1'000'000;
    s.wallet.nft.maxPaidWinsPerDeal = 0;
    std::filesystem::create_directories(dir / "config");
    std::ofstream(dir / "config" / "server.json") << WriteServerSettings(s);
    auto server = std::make_unique<ServerProcess>(
        std::vector<std::string>{"--listen", "127.0.0.1:0", "--data", (dir / "data").string(), "--config",
                                 (dir / "config").string(), "--log-level", "error"});
    const std::string url = server->Url();
    ASSERT_FALSE(url.empty());

    constexpr int kCallers = 64;
    constexpr int kEach = 30;
    std::vector<TempCredentials> players(kCallers);
    {
        SignedClient setup(url);
        for (int p = 0; p < kCallers; ++p) {
            auto who = setup.NewPlayerCredentials();
            ASSERT_TRUE(who);
            players[p] = *who;
        }
    }
    std::vector<std::map<int, int>> statuses(kCallers);
    std::vector<int> credited(kCallers, 0);
    std::atomic<int> withoutRetryAfter{0};
    std::vector<std::thread> threads;
    for (int p = 0; p < kCallers; ++p)
        threads.emplace_back([&, p] {
            SignedClient own(url);
            const std::string uid = "p-rush-" + std::to_string(p);
            for (int i = 0; i < kEach; ++i) {
                const std::string fields = R"("deviceInfo":"{\"n\":)" + std::to_string(i) + R"(}","requestType":"add")";
                Reply r = own.PostApi(players[p], "/live/wallet", BasePayload(uid, fields));
                statuses[p][r.status]++;
                if (r.status == 200) credited[p]++;
                if ((r.status == 429 || r.status == 503) && std::atoi(r.Header("Retry-After").c_str()) < 1)
                    withoutRetryAfter++;
            }
        });
    for (auto& t : threads) t.join();

    std::map<int, int> total;
    for (const auto& m : statuses)
        for (auto [status, n] : m) total[status] += n;
    std::string seen;
    for (auto [status, n] : total) seen += std::to_string(status) + ": " + std::to_string(n) + "  ";
    for (auto [status, n] : total) EXPECT_TRUE(status == 200 || status == 429 || status == 503) << seen;
    EXPECT_GT(total[200], 0) << seen;
    EXPECT_GT(total[503], 0) << seen;  // connections past the limit
    EXPECT_GT(total[429], 0) << seen;  // callers past their rate
    EXPECT_EQ(withoutRetryAfter.load(), 0);

    // Still serving, and within a modest footprint.
    SignedClient after(url);
    auto late = after.NewPlayerCredentials();
    ASSERT_TRUE(late);
    EXPECT_EQ(after.PostApi(*late, "/live/wallet", BasePayload("p-late", R"("requestType":"get")")).status, 200);
    EXPECT_LT(PeakResidentKb(server->Pid()), 512 * 1024);

    EXPECT_EQ(server->StopWith(SIGTERM), 0);
    auto storage = OpenDataFolder(dir / "data");
    ASSERT_TRUE(storage) << storage.error();
    for (int p = 0; p < kCallers; ++p) {
        const std::string uid = "p-rush-" + std::to_string(p);
        // A refused call moved nothing; every acknowledged one is there.
        EXPECT_EQ(*Ledger(**storage, 1).Balance(uid), credited[p]) << uid;
    }
    storage->reset();
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace server::testing
