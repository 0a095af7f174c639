#pragma once
// A real back end on 127.0.0.1 with a fresh data folder and a clock the test
// can move, plus a signed client pointed at it.

#include "server/EmbeddedServer.hpp"
#include "server/Sqlite.hpp"
#include "server/Storage.hpp"
#include "tests/server/PgCluster.hpp"
#include "tests/server/SignedClient.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace server::testing {

inline std::filesystem::path FreshFolder(const std::string& tag) {
    static std::atomic<int> counter{0};
    auto dir = std::filesystem::temp_directory_path() /
               ("brightpip-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// A new identity with credentials, tied to player `uid` by a first call through `client`.
inline TempCredentials NewPlayer(SignedClient& client, const std::string& uid) {
    auto who = client.NewPlayerCredentials();
    EXPECT_TRUE(who.has_value());
    if (!who) return {};
    Reply r = client.Invoke(*who, "Vozeruzaz-Core", BasePayload(uid, R"("requestType":"get")"));
    EXPECT_EQ(r.status, 200) << r.body;
    return *who;
}

class ServerFixture : public ::testing::Test {
protected:
    void SetUp() override { StartServer(); }
    void TearDown() override {
        client_.reset();
        if (server_) server_->Stop();
        server_.reset();
        std::error_code ec;
        std::filesystem::remove_all(data_, ec);
    }

    virtual void Tune(ServerOptions&) {}

    void StartServer() {
        if (data_.empty()) data_ = FreshFolder("server");
        ServerOptions options;
        options.dataDir = data_;
        // BRIGHTPIP_TEST_STORE=postgres: the same tests with the server on PostgreSQL.
        const char* store = std::getenv("BRIGHTPIP_TEST_STORE");
        if (database_.empty() && store && std::string(store) == "postgres") {
            std::string error;
            PgCluster* cluster = PgCluster::Shared(&error);
            ASSERT_TRUE(cluster) << error;
            database_ = cluster->FreshDatabase();
        }
        options.database = database_;
        options.clock = clock_;
        // Every test client calls from 127.0.0.1: the per-address limits would be shared by all.
        options.adjustSettings = [](ServerSettings& s) {
            s.rateLimit = {1000, 1000};
            s.connections.perAddress = s.connections.maxOpen;
        };
        Tune(options);
        server_ = std::make_unique<EmbeddedServer>(options);
        auto url = server_->Start();
        ASSERT_TRUE(url) << url.error();
        url_ = *url;
        client_ = std::make_unique<SignedClient>(url_);
    }

    // The client goes first: an idle kept-alive connection would hold the stop back.
    void StopServer() {
        client_.reset();
        server_->Stop();
    }
    void RestartServer() {
        StopServer();
        StartServer();
    }

    // A new identity with credentials, tied to player `uid` by a first call.
    TempCredentials Player(const std::string& uid) { return NewPlayer(*client_, uid); }

    boost::json::value Stats(const TempCredentials& who, const std::string& uid) {
        Reply r = client_->Invoke(who, "Vozeruzaz-Core", BasePayload(uid, R"("requestType":"get")"));
        EXPECT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(r.Header("X-Amz-Function-Error"), "");
        return boost::json::parse(r.body);
    }

    // The server's data beside it, as support's tools reach it.
    Result<std::unique_ptr<Storage>> OpenStorage() const { return OpenDataFolder(data_, database_); }
    // A connection of the test's own to the server's database (file or PostgreSQL).
    std::unique_ptr<sql::Connection> OpenDatabase() const {
        if (!database_.empty()) {
            auto db = pg::Connection::Open(database_);
            if (db) return std::move(*db);
            ADD_FAILURE() << db.error();
            return nullptr;
        }
        auto db = sqlite::Database::Open(data_ / "brightpip-server.db", true);
        if (db) return std::move(*db);
        ADD_FAILURE() << db.error();
        return nullptr;
    }

    // Events stored for an identity, read straight from the database.
    std::int64_t EventsStored(const std::string& identityId) {
        auto db = OpenDatabase();
        if (!db) return -1;
        auto stmt = db->Prepare("SELECT COUNT(*) FROM events WHERE identity_id = ?1");
        if (!stmt) {
            ADD_FAILURE() << stmt.error();
            return -1;
        }
        (*stmt)->Bind(1, identityId);
        auto row = (*stmt)->Step();
        return row && *row ? (*stmt)->Int(0) : -1;
    }

    std::shared_ptr<OffsetClock> clock_ = std::make_shared<OffsetClock>();
    std::filesystem::path data_;
    std::string database_;  // postgresql://...: the server keeps its data there
    std::unique_ptr<EmbeddedServer> server_;
    std::unique_ptr<SignedClient> client_;
    std::string url_;
};

}  // namespace server::testing
