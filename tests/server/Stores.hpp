#pragma once
// The two stores the storage tests run against: SQLite in a fresh folder and
// a fresh database on this process's throwaway PostgreSQL cluster.

#include "server/PgStorage.hpp"
#include "server/Sqlite.hpp"
#include "server/SqliteStorage.hpp"
#include "tests/server/PgCluster.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace server::testing {

enum class Store { Sqlite, Postgres };

inline std::string StoreName(const ::testing::TestParamInfo<Store>& info) {
    return info.param == Store::Sqlite ? "Sqlite" : "Postgres";
}

// Where one test's data lives: a database file, or a PostgreSQL URI.
struct StoreLocation {
    Store kind = Store::Sqlite;
    std::filesystem::path file;
    std::string uri;

    // A fresh, empty place; an empty uri for Postgres means the cluster did not start (see `error`).
    static StoreLocation Fresh(Store kind, const std::filesystem::path& dir, std::string* error = nullptr) {
        StoreLocation at{kind, dir / "db.sqlite", {}};
        if (kind == Store::Postgres) {
            if (PgCluster* cluster = PgCluster::Shared(error)) at.uri = cluster->FreshDatabase();
        }
        return at;
    }

    Result<std::unique_ptr<SqlStorage>> Open(int connections = 2) const {
        using R = Result<std::unique_ptr<SqlStorage>>;
        if (kind == Store::Postgres) {
            auto opened = PgStorage::Open(uri, PgTuning{connections});
            if (!opened) return R::Fail(opened.error());
            return R::Ok(std::move(*opened));
        }
        auto opened = SqliteStorage::Open(file, StorageTuning{connections, 1000, 8000});
        if (!opened) return R::Fail(opened.error());
        return R::Ok(std::move(*opened));
    }

    // A connection of its own, beside the storage (what a support tool or an attacker with SQL would have).
    Result<std::unique_ptr<sql::Connection>> Raw() const {
        using R = Result<std::unique_ptr<sql::Connection>>;
        if (kind == Store::Postgres) {
            auto db = pg::Connection::Open(uri);
            if (!db) return R::Fail(db.error());
            return R::Ok(std::move(*db));
        }
        auto db = sqlite::Database::Open(file, false);
        if (!db) return R::Fail(db.error());
        return R::Ok(std::move(*db));
    }
};

}  // namespace server::testing
