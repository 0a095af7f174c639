#pragma once
// Storage on a PostgreSQL database that several server instances share.
//
// The statements are SqlStorage's, the same as on SQLite. Each write runs on
// a pooled connection as one SERIALIZABLE transaction, so every rule that
// reads and then writes holds across instances as it does behind SQLite's
// single writer; a transaction that loses a conflict is run again from the
// start (with a short random pause, at most 16 ms). Constraints back the
// ledger's rules on their own: a unique idempotency key, no balance below
// zero, one pending payout per player.

#include "server/Postgres.hpp"
#include "server/SqlStorage.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace server {

struct PgTuning {
    int connections = 16;  // per instance; the database's max_connections bounds the sum
    int attempts = 40;    // runs of one write before a conflict is reported as a failure
};

class PgStorage final : public SqlStorage {
public:
    // Connects (postgresql://... or libpq key=value pairs) and migrates the schema.
    static Result<std::unique_ptr<PgStorage>> Open(const std::string& conninfo, PgTuning tuning = {});
    ~PgStorage() override;

    // Equal to SqliteStorage::SchemaVersion(): the two lists move in lockstep.
    static int SchemaVersion();

    Result<std::int64_t> DatabaseBytes() override;
    // A consistent copy is the database's job (pg_dump, or the provider's snapshots).
    Status Backup(const std::string& targetFile) override;
    void Close() override;

private:
    PgStorage() = default;
    using SqlStorage::RunQueued;
    Status RunQueued(WriteKind kind, WriteJob job) override;
    sql::Dialect dialect() const override { return sql::Dialect::Postgres; }
    sql::Connection* BorrowReader() override;
    void ReturnReader(sql::Connection* db) override;
    pg::Connection* Borrow();
    void Return(pg::Connection* db);

    PgTuning tuning_;
    std::mutex mutex_;
    std::condition_variable free_;
    std::vector<std::unique_ptr<pg::Connection>> all_;
    std::vector<pg::Connection*> idle_;
    bool closed_ = false;
};

}  // namespace server
