/*
 * Runs SQL over one libpq link and keeps query text, bound values and results between calls.
 * Connection::Prepare hands out a cached Statement; the caller binds values, Run or the first Step
 * sends them, and Step moves a cursor over the rows that the getters read. Exec and Execute pass
 * their results through Connection::Check, which records the latest error, the change count and
 * the first failure. An executed statement keeps its outcome, so Reset must come before it is run
 * with new values.
 */
#include "server/Postgres.hpp"

#include <libpq-fe.h>

#include <charconv>
#include <cstring>

namespace server::pg {
namespace {

// Parameter types as the server knows them; text goes untyped so that the
// column it meets decides.
constexpr Oid kInt8 = 20;
constexpr Oid kBytea = 17;

void Quiet(void*, const PGresult*) {}

}  // namespace

// Walks the text once, copying quoted parts verbatim. A doubled quote needs no special case: in
// 'it''s ?' the second quote closes the text and the third reopens it, so the ? stays.
std::string Numbered(std::string_view sql) {
    std::string out;
    out.reserve(sql.size() + 8);
    char quote = 0;
    int next = 0;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (quote) {
            out += c;
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            out += c;
            continue;
        }
        if (c != '?') {
            out += c;
            continue;
        }
        out += '$';
        // For ?12 only the $ is written here; the digits follow as ordinary characters on the next
        // passes. Numbered marks do not advance the counter, so in "?1, ?" both become $1.
        if (i + 1 < sql.size() && sql[i + 1] >= '0' && sql[i + 1] <= '9') continue;
        out += std::to_string(++next);  // a bare ? takes the next number
    }
    return out;
}

Statement::~Statement() {
    if (result_) PQclear(result_);
}

// Turns a 1-based index into its slot, growing the list as needed. Binding index 3 first leaves
// slots 1 and 2 as Null parameters, so a skipped one is sent as NULL.
Statement::Param& Statement::At(int index) {
    if (index < 1) index = 1;
    if (params_.size() < static_cast<std::size_t>(index)) params_.resize(static_cast<std::size_t>(index));
    return params_[static_cast<std::size_t>(index - 1)];
}

Statement& Statement::Bind(int index, std::string_view text) {
    At(index) = {Kind::Text, std::string(text)};
    return *this;
}

Statement& Statement::Bind(int index, std::int64_t value) {
    At(index) = {Kind::Int, std::to_string(value)};
    return *this;
}

Statement& Statement::BindBlob(int index, std::string_view bytes) {
    At(index) = {Kind::Blob, std::string(bytes)};
    return *this;
}

Statement& Statement::BindNull(int index) {
    At(index) = {Kind::Null, {}};
    return *this;
}

// Marks the statement executed before anything can fail, so a later Step or Run reports a failure
// instead of sending the command again.
Status Statement::Execute() {
    executed_ = true;
    std::string kinds;
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    for (const Param& p : params_) {
        // libpq sends text as a C string: a NUL inside would cut it short unnoticed.
        if (p.kind == Kind::Text && p.value.find('\0') != std::string::npos)
            return Fail("text with a NUL character cannot be stored");
        // The kinds form the cache key, since parameter types are fixed when a statement is
        // prepared: an integer then a text gives "it", while an integer then a null gives "in" and
        // its own server-side statement.
        kinds += static_cast<char>(p.kind);
        values.push_back(p.kind == Kind::Null ? nullptr : p.value.c_str());
        lengths.push_back(static_cast<int>(p.value.size()));
        // Format 1 is binary, where libpq needs the length because raw bytes may contain NUL; for
        // text it ignores the length.
        formats.push_back(p.kind == Kind::Blob ? 1 : 0);
    }
    auto name = prepared_.find(kinds);
    if (name == prepared_.end()) {
        std::vector<Oid> types;
        for (const Param& p : params_) types.push_back(p.kind == Kind::Int ? kInt8 : p.kind == Kind::Blob ? kBytea : 0);
        std::string fresh = owner_.NextName();
        PGresult* made =
            PQprepare(owner_.conn_, fresh.c_str(), text_.c_str(), static_cast<int>(types.size()), types.data());
        if (!owner_.Check(made, false)) return Fail("cannot prepare statement: " + owner_.error_);
        // Recorded only after success, so a failed prepare leaves no name behind that the server
        // does not know.
        name = prepared_.emplace(kinds, fresh).first;
    }
    // The final 0 asks for results in text form, which Int's parsing and Blob's unescaping depend
    // on.
    PGresult* result = PQexecPrepared(owner_.conn_, name->second.c_str(), static_cast<int>(values.size()),
                                      values.data(), lengths.data(), formats.data(), 0);
    if (!owner_.Check(result, true)) return Fail(owner_.error_);
    result_ = result;
    rows_ = PQntuples(result_);
    row_ = -1;
    return Ok();
}

Result<bool> Statement::Step() {
    if (!executed_)
        if (auto s = Execute(); !s) return Result<bool>::Fail(s.error());
    if (!result_) return Result<bool>::Fail(owner_.error_);
    // With two rows, row_ goes -1, 0, 1 and then rests at 2, where the getters return their empty
    // defaults; further calls keep returning false.
    if (row_ + 1 >= rows_) {
        row_ = rows_;
        return Result<bool>::Ok(false);
    }
    ++row_;
    return Result<bool>::Ok(true);
}

Status Statement::Run() {
    if (!executed_) return Execute();
    return result_ ? Ok() : Fail(owner_.error_);
}

std::int64_t Statement::Int(int column) const {
    if (!result_ || row_ < 0 || row_ >= rows_ || PQgetisnull(result_, row_, column)) return 0;
    const char* text = PQgetvalue(result_, row_, column);
    const std::size_t length = std::strlen(text);
    if (length == 1 && (text[0] == 't' || text[0] == 'f')) return text[0] == 't' ? 1 : 0;  // a boolean
    std::int64_t value = 0;
    std::from_chars(text, text + length, value);  // a sum comes back as numeric: its integer part
    return value;
}

std::string Statement::Text(int column) const {
    if (!result_ || row_ < 0 || row_ >= rows_ || PQgetisnull(result_, row_, column)) return {};
    return std::string(PQgetvalue(result_, row_, column), static_cast<std::size_t>(PQgetlength(result_, row_, column)));
}

std::string Statement::Blob(int column) const {
    if (!result_ || row_ < 0 || row_ >= rows_ || PQgetisnull(result_, row_, column)) return {};
    std::size_t length = 0;
    // A bytea value arrives as escaped text; libpq allocates the decoded copy, which has to go
    // back through PQfreemem.
    unsigned char* bytes =
        PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(result_, row_, column)), &length);
    if (!bytes) return {};
    std::string out(reinterpret_cast<const char*>(bytes), length);
    PQfreemem(bytes);
    return out;
}

bool Statement::IsNull(int column) const {
    return !result_ || row_ < 0 || row_ >= rows_ || PQgetisnull(result_, row_, column);
}

// Frees the rows and bindings but keeps prepared_, so the next run with the same kinds skips the
// prepare round trip.
void Statement::Reset() {
    if (result_) PQclear(result_);
    result_ = nullptr;
    params_.clear();
    rows_ = 0;
    row_ = -1;
    executed_ = false;
}

Result<std::unique_ptr<Connection>> Connection::Open(const std::string& conninfo) {
    using R = Result<std::unique_ptr<Connection>>;
    PGconn* conn = PQconnectdb(conninfo.c_str());
    if (!conn) return R::Fail("out of memory");
    if (PQstatus(conn) != CONNECTION_OK) {
        std::string message = PQerrorMessage(conn);
        PQfinish(conn);
        while (!message.empty() && message.back() == '\n') message.pop_back();
        return R::Fail("cannot connect to PostgreSQL: " + message);
    }
    PQsetNoticeReceiver(conn, &Quiet, nullptr);
    // From here the Connection owns the link, so a failing SET closes it through the destructor.
    std::unique_ptr<Connection> out(new Connection(conn));
    // Reads of several statements (an audit) see one snapshot; writes ask for serializable themselves.
    if (auto s = out->Exec("SET default_transaction_isolation = 'repeatable read'"); !s) return R::Fail(s.error());
    return R::Ok(std::move(out));
}

Connection::~Connection() {
    cache_.clear();
    PQfinish(conn_);
}

bool Connection::Check(PGresult* result, bool keep) {
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
        // Only these commands set changes_; a SELECT or COMMIT in between leaves the earlier count
        // in place. "UPDATE 3" gives 3.
        const char* command = PQcmdStatus(result);
        if (std::strncmp(command, "INSERT", 6) == 0 || std::strncmp(command, "UPDATE", 6) == 0 ||
            std::strncmp(command, "DELETE", 6) == 0) {
            const char* tuples = PQcmdTuples(result);
            changes_ = 0;
            std::from_chars(tuples, tuples + std::strlen(tuples), changes_);
        }
        error_.clear();
        state_.clear();
        if (!keep) PQclear(result);
        return true;
    }
    const char* sqlstate = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    // Without a SQLSTATE from the server, a broken link is recorded as 08006, the standard code
    // for a connection failure.
    state_ = sqlstate ? sqlstate : (PQstatus(conn_) == CONNECTION_OK ? "" : "08006");
    error_ = result ? PQresultErrorMessage(result) : PQerrorMessage(conn_);
    if (error_.empty()) error_ = PQerrorMessage(conn_);
    // A failure without a code is stored as "?" so that it still counts as the first one and later
    // errors cannot take its place.
    if (first_.empty()) first_ = state_.empty() ? "?" : state_;
    while (!error_.empty() && error_.back() == '\n') error_.pop_back();
    if (result) PQclear(result);
    return false;
}

Status Connection::Exec(const char* sql) {
    if (!Check(PQexec(conn_, sql), false)) return Fail(error_);
    return Ok();
}

Result<sql::Statement*> Connection::Prepare(const char* sql) {
    using R = Result<sql::Statement*>;
    // The map compares pointers, not characters, so callers need strings that stay put with
    // unchanged text, such as literals; the same text at another address gets its own Statement.
    auto it = cache_.find(sql);
    if (it != cache_.end()) return R::Ok(it->second.get());
    auto& slot = cache_[sql];
    slot = std::make_unique<Statement>(*this, Numbered(sql));
    return R::Ok(slot.get());
}

// Goes around Check, so error_, changes_ and the tracked first failure stay as they were; a failed
// query gives 0.
std::int64_t Connection::LastInsertRowId() {
    // The keys are identity columns: the sequence this session used last gave the row its id.
    PGresult* result = PQexec(conn_, "SELECT lastval()");
    std::int64_t id = 0;
    if (result && PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1) {
        const char* text = PQgetvalue(result, 0, 0);
        std::from_chars(text, text + std::strlen(text), id);
    }
    if (result) PQclear(result);
    return id;
}

bool Connection::EnsureConnected() {
    if (PQstatus(conn_) == CONNECTION_OK) return true;
    PQreset(conn_);
    if (PQstatus(conn_) != CONNECTION_OK) return false;
    // A reset opens a new server session, which knows neither the prepared names nor the isolation
    // setting, so the names are dropped and the setting is sent again.
    for (auto& [sql, stmt] : cache_) stmt->Forget();
    return static_cast<bool>(Exec("SET default_transaction_isolation = 'repeatable read'"));
}

}  // namespace server::pg
