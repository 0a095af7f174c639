#pragma once
// What the storage's statements need from a database connection, so one set
// of statements runs on SQLite and on PostgreSQL. Values are only ever bound
// as parameters (?1, ?2, ... in the statement text).

#include "server/Result.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace server::sql {

enum class Dialect { Sqlite, Postgres };

class Statement {
public:
    virtual ~Statement() = default;

    // Binding is 1-based.
    virtual Statement& Bind(int index, std::string_view text) = 0;
    virtual Statement& Bind(int index, std::int64_t value) = 0;
    virtual Statement& BindBlob(int index, std::string_view bytes) = 0;
    virtual Statement& BindNull(int index) = 0;

    // A row -> true, the end -> false, anything else -> error.
    virtual Result<bool> Step() = 0;
    // Steps to the end, for statements without rows.
    virtual Status Run() = 0;

    virtual std::int64_t Int(int column) const = 0;
    virtual std::string Text(int column) const = 0;
    virtual std::string Blob(int column) const = 0;
    virtual bool IsNull(int column) const = 0;

    // Ready for the next use: clears bindings and the cursor.
    virtual void Reset() = 0;
};

class Connection {
public:
    virtual ~Connection() = default;

    virtual Dialect dialect() const = 0;
    virtual Status Exec(const char* sql) = 0;
    // A prepared statement owned by this connection, reset and ready to bind.
    // Statements are cached by the address of their text.
    virtual Result<Statement*> Prepare(const char* sql) = 0;
    // The id the last INSERT gave its row (the table's integer key).
    virtual std::int64_t LastInsertRowId() = 0;
    // Rows the last statement changed.
    virtual int Changes() const = 0;
    virtual std::string Error() const = 0;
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

using Binder = std::function<void(Statement&)>;

// Runs a statement that returns no rows.
Status Run(Connection& db, const char* sql, const Binder& bind);

// The first row as `read` makes it from the statement; nullopt when there is none.
template <class Read> auto QueryOne(Connection& db, const char* sql, const Binder& bind, Read read)
    -> Result<std::optional<std::invoke_result_t<Read, Statement&>>> {
    using R = Result<std::optional<std::invoke_result_t<Read, Statement&>>>;
    auto stmt = db.Prepare(sql);
    if (!stmt) return R::Fail(stmt.error());
    StatementUse use(*stmt);
    bind(**stmt);
    auto row = use->Step();
    if (!row) return R::Fail(row.error());
    if (!*row) return R::Ok(std::nullopt);
    return R::Ok(read(**stmt));
}

}  // namespace server::sql
