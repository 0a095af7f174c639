#pragma once
// A thin RAII layer over SQLite: one connection, statements prepared once
// and reused, values only ever bound as parameters.

#include "server/Result.hpp"
#include "server/Sql.hpp"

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

class Statement final : public sql::Statement {
public:
    explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}

    // Binding is 1-based, as in SQLite.
    Statement& Bind(int index, std::string_view text) override;
    Statement& Bind(int index, std::int64_t value) override;
    Statement& BindBlob(int index, std::string_view bytes) override;
    Statement& BindNull(int index) override;

    // SQLITE_ROW -> true, SQLITE_DONE -> false, anything else -> error.
    Result<bool> Step() override;
    Status Run() override;  // steps to the end, for statements without rows

    std::int64_t Int(int column) const override;
    std::string Text(int column) const override;
    std::string Blob(int column) const override;
    bool IsNull(int column) const override;

    // Ready for the next use: clears bindings and the cursor.
    void Reset() override;

private:
    sqlite3_stmt* stmt_;
};

class Database final : public sql::Connection {
public:
    static Result<std::unique_ptr<Database>> Open(const std::filesystem::path& file, bool readOnly);
    ~Database() override;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    sql::Dialect dialect() const override { return sql::Dialect::Sqlite; }
    Status Exec(const char* sql) override;
    // A prepared statement owned by this connection, reset and ready to bind.
    Result<sql::Statement*> Prepare(const char* sql) override;
    std::int64_t LastInsertRowId() override;
    int Changes() const override;
    std::string Error() const override;
    sqlite3* Handle() const { return db_; }

    // Copies this database into `target` while others keep using it.
    Status BackupTo(const std::filesystem::path& target);

private:
    explicit Database(sqlite3* db) : db_(db) {}
    sqlite3* db_;
    std::map<const char*, std::unique_ptr<Statement>> cache_;
    std::map<const char*, sqlite3_stmt*> raw_;
};

using StatementUse = sql::StatementUse;

}  // namespace server::sqlite
