/*
 * Runs the built server as a child process to check what shows only from outside: the printed
 * address, exit statuses, signal handling, the files on disk and the support commands. The signal
 * tests stop the child first and then open its data folder with an in-process server to see what
 * was really stored. The ledger tests work the other way round, running the command as a second
 * process beside the fixture's live server. In these tests 0 means done, 1 a request refused by
 * the ledger, 2 bad server flags and 105 an argument rejected while parsing.
 */
#include "server/Ledger.hpp"
#include "server/Log.hpp"
#include "tests/server/RawSocket.hpp"
#include "tests/server/ServerFixture.hpp"
#include "tests/server/ServerProcess.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <thread>
#include <fstream>
#include <sstream>

namespace server::testing {
namespace {

// Games played by `uid` as stored in the data folder of a stopped server (served in-process to read them).
std::int64_t PlayedIn(const std::filesystem::path& data, const TempCredentials& who, const std::string& uid) {
    // The credentials were issued by the stopped process, so an accepted request also shows that
    // they outlive a restart on the same folder. Failures are recorded and give -1, which matches
    // no expected number of games.
    ServerOptions options;
    options.dataDir = data;
    EmbeddedServer embedded(options);
    auto url = embedded.Start();
    if (!url) {
        ADD_FAILURE() << url.error();
        return -1;
    }
    SignedClient client(*url);
    Reply r = client.Invoke(who, "Vozeruzaz-Core", BasePayload(uid, R"("requestType":"get")"));
    if (r.status != 200) {
        ADD_FAILURE() << r.body;
        return -1;
    }
    return boost::json::parse(r.body).at("played").as_int64();
}

TEST(BrightpipServer, StopsCleanlyOnSigtermKeepingWhatItCommitted) {
    const auto data = FreshFolder("exe");
    std::string uid = "p-exe";
    TempCredentials who;
    {
        // Port 0 lets the system pick a free port, so the address has to be read from the first
        // line the server prints.
        ServerProcess process({"--listen", "127.0.0.1:0", "--data", data.string()});
        const std::string line = process.ReadLine();
        ASSERT_EQ(line.rfind("listening on http://127.0.0.1:", 0), 0u) << line;
        auto client = std::make_unique<SignedClient>(line.substr(std::string("listening on ").size()));
        auto creds = client->NewPlayerCredentials();
        ASSERT_TRUE(creds);
        who = *creds;
        for (int i = 0; i < 3; ++i) {
            Reply r = client->Invoke(who, "Vozeruzaz-Core",
                                     BasePayload(uid, R"("requestType":"submit","gameWon":true,"moves":90,"gameTime":)" +
                                                          std::to_string(100 + i)));
            ASSERT_EQ(r.status, 200) << r.body;
        }
        // Closes the client before the signal, so this test covers a stop with no requests open;
        // the next test covers the busy case.
        client.reset();
        // An exit status of 0 means the server handled the signal and ended by itself.
        EXPECT_EQ(process.StopWith(SIGTERM), 0);
    }
    // A backup of the stopped server's folder, then the same folder served in-process.
    const auto copy = data / "copy.db";
    {
        ServerProcess backup({"--data", data.string(), "--backup", copy.string()});
        EXPECT_EQ(backup.Wait(), 0);
        EXPECT_TRUE(std::filesystem::exists(copy));
    }
    // Every file it wrote is its user's only; the log tags identities instead of naming them.
    std::size_t files = 0;
    // The backup was written inside the data folder, so this walk checks its permissions too.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data)) {
        const auto mode = static_cast<unsigned>(entry.status().permissions());
        // 077 covers the group and other bits: mode 0600 leaves 0, while 0644 would leave 044 and
        // fail.
        EXPECT_EQ(mode & 077u, 0u) << entry.path() << " has mode " << std::oct << mode;
        // The bool adds 1 for a regular file and 0 for a folder.
        files += entry.is_regular_file();
    }
    EXPECT_GE(files, 4u);  // database, key, log, backup
    {
        std::ifstream in(data / "brightpip-server.log");
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str().find(who.identityId), std::string::npos);
        EXPECT_NE(text.str().find("credentials issued to " + log::IdentityTag(who.identityId)), std::string::npos);
    }

    EXPECT_EQ(PlayedIn(data, who, uid), 3);
    std::filesystem::remove_all(data);
}

// SIGTERM while requests are on their way: each is read to its end, stored and
// answered before the server exits; idle connections are closed.
TEST(BrightpipServer, SigtermAnswersEveryRequestInFlight) {
    const auto data = FreshFolder("exe-term");
    constexpr int kInFlight = 6;
    TempCredentials who;
    {
        ServerProcess process({"--listen", "127.0.0.1:0", "--data", data.string()});
        const std::string line = process.ReadLine();
        ASSERT_EQ(line.rfind("listening on http://127.0.0.1:", 0), 0u) << line;
        const std::string url = line.substr(std::string("listening on ").size());
        const int port = std::stoi(url.substr(url.rfind(':') + 1));
        SignedClient client(url);
        auto creds = client.NewPlayerCredentials();
        ASSERT_TRUE(creds);
        who = *creds;
        ASSERT_EQ(client.Invoke(who, "Vozeruzaz-Core", BasePayload("p-term", R"("requestType":"get")")).status, 200);
        // Closes the client's own connection. From here on it only builds and signs the request
        // bytes, which the raw connections send in two parts.
        client.Http().stop();

        std::vector<std::unique_ptr<RawConnection>> conns;
        std::vector<std::string> requests;
        for (int i = 0; i < kInFlight; ++i) {
            requests.push_back(client.RawInvoke(
                who, "Vozeruzaz-Core",
                BasePayload("p-term", R"("requestType":"submit","gameWon":false,"moves":1,"gameTime":)" + std::to_string(i))));
            conns.push_back(std::make_unique<RawConnection>(port, "127.0.0." + std::to_string(10 + i)));
            // All but the last bytes: the request is on its way when the signal comes.
            ASSERT_TRUE(conns.back()->Send(std::string_view(requests.back()).substr(0, requests.back().size() - 5)));
        }
        // One finished request makes this a kept-alive connection with nothing under way, the kind
        // the server should close by itself.
        RawConnection idle(port, "127.0.0.30");
        ASSERT_TRUE(idle.Send("GET /live/time HTTP/1.1\r\nHost: x\r\n\r\n"));
        ASSERT_TRUE(idle.ReadReply(std::chrono::seconds(10)));

        ::kill(process.Pid(), SIGTERM);
        // Gives the server time to act on the signal, so that the last bytes reach a server that
        // is already stopping.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (int i = 0; i < kInFlight; ++i)
            ASSERT_TRUE(conns[i]->Send(std::string_view(requests[i]).substr(requests[i].size() - 5)));
        for (int i = 0; i < kInFlight; ++i) {
            auto reply = conns[i]->ReadReply(std::chrono::seconds(10));
            ASSERT_TRUE(reply) << i;
            EXPECT_EQ(reply->status, 200) << reply->body;
            // The header tells the client that this connection will take no further request.
            EXPECT_NE(reply->head.find("Connection: close"), std::string::npos) << reply->head;
        }
        bool closed = false;
        idle.ReadUntilClosed(std::chrono::seconds(10), &closed);
        EXPECT_TRUE(closed);
        EXPECT_EQ(process.Wait(), 0);
    }
    // Checks the stored games as well as the replies: a 200 sent without a commit would show up
    // here as fewer than six.
    EXPECT_EQ(PlayedIn(data, who, "p-term"), kInFlight);
    std::filesystem::remove_all(data);
}

TEST(BrightpipServer, RefusesBadFlagsWithAMessage) {
    const auto data = FreshFolder("exe-flags");
    ServerProcess noPort({"--listen", "localhost", "--data", data.string()});
    EXPECT_EQ(noPort.Wait(), 2);
    // A certificate without its key. The executable's path merely names a file that exists, so a
    // missing file is not the reason for the refusal.
    ServerProcess halfTls({"--listen", "127.0.0.1:0", "--data", data.string(), "--tls-cert", BRIGHTPIP_SERVER_EXE});
    EXPECT_EQ(halfTls.Wait(), 2);
    std::filesystem::remove_all(data);
}

// Support's ledger command works on the folder of a server that is serving.
class LedgerCommand : public ServerFixture {
protected:
    // The command line of `ledger ARGS...` on this server's data.
    std::vector<std::string> LedgerArgs(const std::vector<std::string>& args) const {
        // When the fixture uses a separate database, its name is passed on too, so that the
        // command and the running server work on the same ledger.
        std::vector<std::string> all{"--data", data_.string()};
        if (!database_.empty()) all.insert(all.end(), {"--database", database_});
        all.push_back("ledger");
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }
    // brightpip-server --data DIR ledger ARGS...: its exit status, and its first line of output.
    int Run(std::vector<std::string> args, std::string* firstLine = nullptr) {
        ServerProcess process(LedgerArgs(args));
        std::string line = process.ReadLine();
        if (firstLine) *firstLine = line;
        return process.Wait();
    }
};

TEST_F(LedgerCommand, CreditsDebitsAndListsBesideARunningServer) {
    // The player must exist first: the credit to "nobody" below is refused with 1.
    Player("p-ledger");
    auto run = [this](std::vector<std::string> args, std::string* firstLine = nullptr) { return Run(args, firstLine); };
    std::string line;
    EXPECT_EQ(run({"credit", "--uid", "p-ledger", "--sats", "100", "--reason", "support: lost prize", "--key", "t-1"}, &line), 0);
    EXPECT_NE(line.find("balance 100 sats"), std::string::npos) << line;
    // The same --key marks a repeat. It is reported as replayed with status 0 and credits nothing
    // more, so support can run a command again when unsure whether it went through.
    EXPECT_EQ(run({"credit", "--uid", "p-ledger", "--sats", "100", "--reason", "support: lost prize", "--key", "t-1"}, &line), 0);
    EXPECT_EQ(line.rfind("replayed", 0), 0u) << line;
    // One more than the balance of 100: the debit is refused as a whole, not cut down to what is
    // there.
    EXPECT_EQ(run({"debit", "--uid", "p-ledger", "--sats", "101", "--reason", "too much"}), 1);
    EXPECT_EQ(run({"debit", "--uid", "p-ledger", "--sats", "30", "--reason", "duplicate prize"}), 0);
    EXPECT_EQ(run({"credit", "--uid", "nobody", "--sats", "5", "--reason", "typo"}), 1);
    EXPECT_EQ(run({"credit", "--uid", "p-ledger", "--sats", "0", "--reason", "zero"}), 105);  // CLI11: validation error

    ServerProcess list(LedgerArgs({"list", "--uid", "p-ledger"}));
    std::vector<std::string> lines;
    // An empty line is taken as the end of the output.
    for (std::string l = list.ReadLine(); !l.empty(); l = list.ReadLine()) lines.push_back(l);
    EXPECT_EQ(list.Wait(), 0);
    // Two postings, newest first, and the balance: 100 - 30 = 70. The replay and the refused
    // commands left no line.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("\t-30\t"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("\t+100\t"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("support: lost prize"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2], "balance 70 sats");
}

// A payout left pending (the provider never said) is closed by support, once.
TEST_F(LedgerCommand, SettlesAPendingPayoutOnce) {
    Player("p-payout");
    {
        // The pending payout is written straight to the storage, so no provider is involved. The
        // block closes the storage before the commands run.
        auto storage = OpenStorage();
        ASSERT_TRUE(storage);
        ASSERT_EQ(Ledger(**storage, 1).Credit("p-payout", 80, "test", "test:payout")->outcome, PostingOutcome::Posted);
        PayoutRequest r;
        r.uid = "p-payout";
        r.nowMs = clock_->NowMs();
        // Whole days since the epoch: 86,400,000 is the number of milliseconds in a day, so
        // 172,800,000 gives day 2.
        r.day = r.nowMs / 86'400'000;
        r.requestedSats = 50;
        r.dailyLimitSats = 1000;
        r.destination = "player.one";
        r.provider = "zbd";
        r.requestKey = "withdraw:test";
        r.providerKey = "key-test";
        auto opened = (*storage)->OpenPayout(r);
        ASSERT_TRUE(opened && opened->outcome == PayoutOpenOutcome::Opened);
    }
    std::string line;
    EXPECT_EQ(Run({"payouts"}, &line), 0);
    EXPECT_NE(line.find("p-payout\t50 sats\tzbd\tplayer.one"), std::string::npos) << line;
    EXPECT_EQ(Run({"settle", "--payout", "1", "--reason", "asked ZBD"}), 105);  // neither --paid nor --failed
    // The first payout in a new database has the number 1. Marking it failed gives the 50 sats
    // back, so the balance is the credited 80 again.
    EXPECT_EQ(Run({"settle", "--payout", "1", "--failed", "--reason", "ZBD: expired"}, &line), 0);
    EXPECT_EQ(line, "payout 1 failed, returned: balance 80 sats");
    // A settled payout cannot be settled the other way; otherwise sats already returned would also
    // count as paid.
    EXPECT_EQ(Run({"settle", "--payout", "1", "--paid", "--reason", "again"}), 1);
    EXPECT_EQ(Run({"payouts"}, &line), 0);
    EXPECT_EQ(line, "0 pending");
}

}  // namespace
}  // namespace server::testing
