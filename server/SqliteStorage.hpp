#pragma once
// Storage on one SQLite file in WAL mode with synchronous commits.
//
// Reads run on a small pool of read-only connections, in parallel. Writes go
// to one writer thread that groups whatever is waiting into a single
// transaction, each change inside its own savepoint, and answers every caller
// only after the shared commit is on disk: one fsync for many players, and
// still all-or-nothing per change. Checkpoints (copying the log into the
// database file, with its own fsync) run on a thread of their own so that a
// slow one never holds a commit back.

#include "server/SqlStorage.hpp"
#include "server/Sqlite.hpp"

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace server {

struct StorageTuning {
    int readConnections = 4;
    int checkpointPages = 1000;  // log size that wakes the checkpoint thread
    int restartPages = 8000;     // log size at which the writer finishes a checkpoint itself
};

class SqliteStorage final : public SqlStorage {
public:
    // Opens (creating and migrating as needed) `file`.
    static Result<std::unique_ptr<SqliteStorage>> Open(const std::filesystem::path& file, StorageTuning tuning = {});
    ~SqliteStorage() override;

    // The schema version this build writes (migrations are numbered from 1).
    static int SchemaVersion();

    Result<std::int64_t> DatabaseBytes() override;
    Status Backup(const std::string& targetFile) override;

    // Waits for queued writes, then stops the writer. Later writes fail.
    void Close() override;

private:
    struct PendingWrite {
        WriteJob job;
        Status result = Ok();
        bool done = false;
        std::condition_variable wake;  // its own: finishing a group wakes only its callers
    };

    SqliteStorage() = default;
    using SqlStorage::RunQueued;
    Status RunQueued(WriteKind kind, WriteJob job) override;
    sql::Dialect dialect() const override { return sql::Dialect::Sqlite; }
    sql::Connection* BorrowReader() override;
    void ReturnReader(sql::Connection* db) override;
    void WriterLoop();
    void CheckpointLoop();
    static int OnWalCommit(void* self, struct sqlite3* db, const char* name, int pages);

    std::filesystem::path file_;
    StorageTuning tuning_;
    std::unique_ptr<sqlite::Database> writer_;

    std::mutex writeMutex_;
    std::condition_variable writeWake_;
    std::deque<PendingWrite*> queue_;
    bool stopping_ = false;
    std::thread writerThread_;

    std::unique_ptr<sqlite::Database> checkpointer_;
    std::thread checkpointThread_;
    std::mutex checkpointMutex_;
    std::condition_variable checkpointWake_;
    bool checkpointWanted_ = false;
    bool checkpointStop_ = false;
    bool logWritten_ = false;  // a commit since the last checkpoint

    std::mutex readMutex_;
    std::condition_variable readFree_;
    std::vector<std::unique_ptr<sqlite::Database>> readers_;
    std::vector<sqlite::Database*> freeReaders_;
};

}  // namespace server
