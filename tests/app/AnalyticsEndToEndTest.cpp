// The real game headless against a standalone server: a paid ad impression
// reaches the server's analytics stream; a crash (a fatal signal) is
// reported by the next start and counted under its signature.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <numeric>
#include <sstream>
#include <string>

#include "tests/app/GameProcess.hpp"

namespace {

namespace fs = std::filesystem;
using apptest::Game;

std::string ServerCommand(const fs::path& data, const std::string& args) {
    const std::string line = std::string(BRIGHTPIP_SERVER_EXE) + " --data '" + data.string() + "' " + args + " 2>&1";
    std::string out;
    if (FILE* p = ::popen(line.c_str(), "r")) {
        char buffer[1024];
        while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
        ::pclose(p);
    }
    return out;
}

// The counts of the `crashes` listing, signature by signature.
std::vector<std::int64_t> Counts(const std::string& listing) {
    std::vector<std::int64_t> counts;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        const auto tab = line.find('\t');
        if (tab == std::string::npos) continue;
        counts.push_back(std::stoll(line.substr(tab + 1)));
        EXPECT_NE(line.find("\tSIGSEGV in "), std::string::npos) << line;
    }
    return counts;
}

std::size_t FilesIn(const fs::path& folder) {
    std::size_t n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) n += e.is_regular_file() ? 1 : 0;
    return n;
}

TEST(CrashReports, ACrashedRunIsReportedByTheNextStartAndCountedByTheServer) {
    const fs::path dir = apptest::FreshFolder("crashes");
    apptest::StandaloneServer standalone(dir / "server");
    Game& server = standalone.process;
    const std::string& url = standalone.url;
    ASSERT_FALSE(url.empty());
    const std::vector<std::string> args{"--headless", "--server", url, "--data-dir", (dir / "game").string()};
    const fs::path crashes = dir / "game" / "crashes";

    for (int round = 1; round <= 2; ++round) {
        {
            Game game(args);
            ASSERT_TRUE(game.started());
            ASSERT_NE(game.Ask(R"({"do":"settle"})").find("\"ok\":true"), std::string::npos);
            ASSERT_EQ(::kill(game.pid(), SIGSEGV), 0);
            game.Quit();
            EXPECT_EQ(game.endedBySignal(), SIGSEGV) << "the handler lets the signal end the process";
        }
        EXPECT_EQ(FilesIn(crashes), 1u) << "round " << round;
        // Nothing reached the server yet: the report goes at the next start.
        auto before = Counts(ServerCommand(dir / "server", "crashes"));
        EXPECT_EQ(std::accumulate(before.begin(), before.end(), std::int64_t{0}), round - 1);

        {
            // The next start sends it; once confirmed its file goes (however slow the machine).
            Game game(args);
            ASSERT_TRUE(game.started());
            game.Ask(R"({"do":"settle"})");
            apptest::StepUntil(game, [&] { return FilesIn(crashes) == 0; });
            EXPECT_EQ(game.Quit(), 0);
        }
        EXPECT_EQ(FilesIn(crashes), 0u) << "sent and confirmed, so gone";
        auto after = Counts(ServerCommand(dir / "server", "crashes"));
        EXPECT_EQ(std::accumulate(after.begin(), after.end(), std::int64_t{0}), round);
    }
    server.Terminate();
    fs::remove_all(dir);
}

// The events of one name in the server's analytics stream, as stored.
std::vector<std::string> StoredEvents(const fs::path& database, const std::string& name) {
    std::vector<std::string> bodies;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT body FROM analytics_events WHERE name = ?1", -1, &stmt, nullptr) ==
            SQLITE_OK) {
            sqlite3_bind_text(stmt, 1, name.c_str(), -1, SQLITE_TRANSIENT);
            while (sqlite3_step(stmt) == SQLITE_ROW)
                bodies.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return bodies;
}

TEST(AdImpressions, APaidImpressionReachesTheServersAnalyticsStream) {
    const fs::path dir = apptest::FreshFolder("ad-impressions");
    apptest::StandaloneServer standalone(dir / "server");
    ASSERT_FALSE(standalone.url.empty());
    // The lobby's banner is the first paid impression once the player agreed to ads.
    Game game({"--headless", "--server", standalone.url, "--data-dir", (dir / "game").string()});
    ASSERT_TRUE(game.started());
    game.Ask(R"({"do":"settle"})");
    // The question comes once loading is done, which a busy server may hold up.
    ASSERT_TRUE(apptest::StepUntil(game, [&] { return apptest::Shows(game, "AdConsent"); }));
    game.Ask(R"({"do":"settle"})");
    const std::string accept = "Canvas/Phone/Popups/AdConsent/Content/Panel/Accept";
    const std::string accepted = game.Ask(R"({"do":"tap","path":")" + accept + "\"}");
    EXPECT_NE(accepted.find("\"hit\":\"" + accept + "\""), std::string::npos) << accepted;
    // However slow the machine, the chain (ad request, impression, revenue, event, send) ends.
    std::vector<std::string> impressions;
    apptest::StepUntil(game, [&] {
        impressions = StoredEvents(dir / "server" / "brightpip-server.db", "ad_impression");
        return !impressions.empty();
    });
    const std::string log = impressions.empty() ? game.Ask(R"({"do":"log","last":300})") : "";
    EXPECT_EQ(game.Quit(), 0);
    ASSERT_FALSE(impressions.empty()) << log;
    for (const char* part : {"\"ad_platform\":\"AppLovin\"", "\"ad_source\":\"house\"", "\"currency\":\"USD\"",
                             "\"ad_unit_name\":\"house-", "\"value\":"})
        EXPECT_NE(impressions[0].find(part), std::string::npos) << part << " in " << impressions[0];
    standalone.process.Terminate();
    fs::remove_all(dir);
}

}  // namespace
