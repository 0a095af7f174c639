#pragma once
// A thin RAII layer over SQLite: one connection, statements prepared once
// and reused, values only ever bound as parameters.

#include "server/Result.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace server::sqlite {

class Statement {
public:
    explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}

    // Binding is 1-based, as in SQLite.
    Statement& Bind(int index, std::string_view text);
    Statement& Bind(int index, std::int64_t value);
    Statement& BindBlob(int index, std::string_view bytes);
    Statement& BindNull(int index);

    // SQLITE_ROW -> true, SQLITE_DONE -> false, anything else -> error.
    Result<bool> Step();
    Status Run();  // steps to the end, for statements without rows

    std::int64_t Int(int column) const;
    std::string Text(int column) const;
    std::string Blob(int column) const;
    bool IsNull(int column) const;

    // Ready for the next use: clears bindings and the cursor.
    void Reset();

private:
    sqlite3_stmt* stmt_;
};

class Database {
public:
    static Result<std::unique_ptr<Database>> Open(const std::filesystem::path& file, bool readOnly);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    Status Exec(const char* sql);
    // A prepared statement owned by this connection, reset and ready to bind.
    Result<Statement*> Prepare(const char* sql);
    std::int64_t LastInsertRowId() const;
    int Changes() const;
    std::string Error() const;
    sqlite3* Handle() const { return db_; }

    // Copies this database into `target` while others keep using it.
    Status BackupTo(const std::filesystem::path& target);

private:
    explicit Database(sqlite3* db) : db_(db) {}
    sqlite3* db_;
    std::map<const char*, std::unique_ptr<Statement>> cache_;
    std::map<const char*, sqlite3_stmt*> raw_;
};

// Resets a cached statement when the scope that used it ends.
class StatementUse {
public:
    explicit StatementUse(Statement* s) : s_(s) {}
    ~StatementUse() {
        if (s_) s_->Reset();
    }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;
    Statement* operator->() const { return s_; }
    Statement& operator*() const { return *s_; }

private:
    Statement* s_;
};

}  // namespace server::sqlite
