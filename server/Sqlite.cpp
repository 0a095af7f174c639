/*
 * Carries out the sql::Connection and sql::Statement interfaces with the SQLite C API.
 * Database::Open yields a connection, and Prepare compiles a statement on the first use of its
 * text and later hands back the cached one. The caller binds it, steps it, reads columns from the
 * current row and resets it, which StatementUse does at the end of a scope. Database owns the
 * compiled handles and Statement only borrows them, so a statement must not outlive its
 * connection.
 */
#include "server/Sqlite.hpp"

#include <sqlite3.h>

namespace server::sqlite {

Statement& Statement::Bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the view may point into a
    // temporary.
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::Bind(int index, std::int64_t value) {
    sqlite3_bind_int64(stmt_, index, value);
    return *this;
}

Statement& Statement::BindBlob(int index, std::string_view bytes) {
    sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::BindNull(int index) {
    sqlite3_bind_null(stmt_, index);
    return *this;
}

Result<bool> Statement::Step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return Result<bool>::Ok(true);
    if (rc == SQLITE_DONE) return Result<bool>::Ok(false);
    return Result<bool>::Fail(sqlite3_errmsg(sqlite3_db_handle(stmt_)));
}

// Rows are stepped past and lost here, so a statement whose RETURNING values matter needs Step
// instead.
Status Statement::Run() {
    while (true) {
        auto row = Step();
        if (!row) return Fail(row.error());
        if (!*row) return Ok();
    }
}

std::int64_t Statement::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string Statement::Text(int column) const {
    // The text is fetched before its length because fetching may convert the value, and the count
    // must be that of the converted text. NULL comes back as an empty string; IsNull tells the two
    // apart.
    const unsigned char* p = sqlite3_column_text(stmt_, column);
    int n = sqlite3_column_bytes(stmt_, column);
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
}

std::string Statement::Blob(int column) const {
    const void* p = sqlite3_column_blob(stmt_, column);
    int n = sqlite3_column_bytes(stmt_, column);
    return p ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
}

bool Statement::IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

void Statement::Reset() {
    // sqlite3_reset keeps the bindings, so without the second call a parameter left unbound next
    // time would carry its old value.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

Result<std::unique_ptr<Database>> Database::Open(const std::filesystem::path& file, bool readOnly) {
    using R = Result<std::unique_ptr<Database>>;
    sqlite3* db = nullptr;
    // With NOMUTEX SQLite does not lock the connection itself, so only one thread at a time may
    // use it and its statements.
    int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        // A failed open can still hand back a handle that has to be closed. The message is copied
        // first because its memory belongs to that handle.
        sqlite3_close(db);
        return R::Fail("cannot open " + file.string() + ": " + message);
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 5000);
    return R::Ok(std::unique_ptr<Database>(new Database(db)));
}

Database::~Database() {
    cache_.clear();
    // sqlite3_close refuses while statements are unfinalized, so every handle in raw_ goes first.
    for (auto& [sql, stmt] : raw_) sqlite3_finalize(stmt);
    sqlite3_close(db_);
}

Status Database::Exec(const char* sql) {
    char* message = nullptr;
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
    if (rc == SQLITE_OK) return Ok();
    std::string text = message ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    return Fail(text);
}

Result<sql::Statement*> Database::Prepare(const char* sql) {
    using R = Result<sql::Statement*>;
    // The key is the pointer, not the characters: pass string literals, since a reused buffer
    // would find the statement compiled for its earlier text.
    auto it = cache_.find(sql);
    if (it != cache_.end()) return R::Ok(it->second.get());
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) return R::Fail(std::string("cannot prepare statement: ") + Error());
    raw_[sql] = stmt;
    auto& slot = cache_[sql];
    slot = std::make_unique<Statement>(stmt);
    return R::Ok(slot.get());
}

std::int64_t Database::LastInsertRowId() { return sqlite3_last_insert_rowid(db_); }
int Database::Changes() const { return sqlite3_changes(db_); }
std::string Database::Error() const { return sqlite3_errmsg(db_); }

Status Database::BackupTo(const std::filesystem::path& target) {
    sqlite3* out = nullptr;
    if (sqlite3_open_v2(target.c_str(), &out, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        std::string message = out ? sqlite3_errmsg(out) : "out of memory";
        sqlite3_close(out);
        return Fail("cannot create backup " + target.string() + ": " + message);
    }
    // A copy holds the sealed secrets too: owner only, like the database.
    std::error_code ec;
    std::filesystem::permissions(target, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace, ec);
    sqlite3_backup* backup = sqlite3_backup_init(out, "main", db_, "main");
    if (!backup) {
        std::string message = sqlite3_errmsg(out);
        sqlite3_close(out);
        return Fail("cannot start backup: " + message);
    }
    // One step copies every page under a single read snapshot: a consistent copy.
    int rc = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    std::string message = sqlite3_errmsg(out);
    sqlite3_close(out);
    // After a step of -1 only SQLITE_DONE means that all pages were copied; SQLITE_OK would mean
    // some remain.
    if (rc != SQLITE_DONE) return Fail("backup failed: " + message);
    return Ok();
}

}  // namespace server::sqlite
