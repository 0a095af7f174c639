#pragma once
// The storage's statements on PostgreSQL through libpq: ?N in the text
// becomes $N, each value travels as a typed parameter (never spliced into
// the text), and a statement is prepared on the server once per connection.

#include "server/Sql.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct pg_conn;
struct pg_result;

namespace server::pg {

class Connection;

class Statement final : public sql::Statement {
public:
    Statement(Connection& owner, std::string text) : owner_(owner), text_(std::move(text)) {}
    ~Statement() override;

    Statement& Bind(int index, std::string_view text) override;
    Statement& Bind(int index, std::int64_t value) override;
    Statement& BindBlob(int index, std::string_view bytes) override;
    Statement& BindNull(int index) override;
    Result<bool> Step() override;
    Status Run() override;
    std::int64_t Int(int column) const override;
    std::string Text(int column) const override;
    std::string Blob(int column) const override;
    bool IsNull(int column) const override;
    void Reset() override;

    // The connection started over: statements prepared on the old one are gone.
    void Forget() { prepared_.clear(); }

private:
    enum class Kind : char { Null = 'n', Text = 't', Int = 'i', Blob = 'b' };
    struct Param {
        Kind kind = Kind::Null;
        std::string value;
    };
    Param& At(int index);
    Status Execute();

    Connection& owner_;
    std::string text_;
    std::vector<Param> params_;
    std::map<std::string, std::string> prepared_;  // parameter kinds -> server-side name
    pg_result* result_ = nullptr;
    int rows_ = 0;
    int row_ = -1;
    bool executed_ = false;
};

class Connection final : public sql::Connection {
public:
    // `conninfo`: a postgresql:// URI or key=value pairs, as libpq takes them.
    static Result<std::unique_ptr<Connection>> Open(const std::string& conninfo);
    ~Connection() override;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sql::Dialect dialect() const override { return sql::Dialect::Postgres; }
    Status Exec(const char* sql) override;
    Result<sql::Statement*> Prepare(const char* sql) override;
    std::int64_t LastInsertRowId() override;
    int Changes() const override { return changes_; }
    std::string Error() const override { return error_; }

    // The SQLSTATE of the first failure since the last BeginTracking() ("40001":
    // lost a serialization conflict); what fails after it in the same
    // transaction only says that the transaction was aborted.
    const std::string& FirstFailure() const { return first_; }
    void BeginTracking() { first_.clear(); }
    // Reconnects when the link broke; false when the server cannot be reached.
    bool EnsureConnected();

private:
    friend class Statement;
    explicit Connection(pg_conn* conn) : conn_(conn) {}
    // Takes over `result` and reports whether it is a success; notes changes and errors.
    bool Check(pg_result* result, bool keep);
    std::string NextName() { return "s" + std::to_string(++statements_); }

    pg_conn* conn_;
    std::map<const char*, std::unique_ptr<Statement>> cache_;
    int changes_ = 0;
    std::string error_;
    std::string state_;
    std::string first_;
    int statements_ = 0;
};

// ?1, ?2 ... as $1, $2 ...; quoted text and identifiers are left alone.
std::string Numbered(std::string_view sql);

}  // namespace server::pg
