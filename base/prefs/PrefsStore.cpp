/*
 * Keeps typed key/value rows behind one SQLite connection and five statements that are prepared
 * once and reused. Open checks the file and, on damage, renames it and tries once more with a
 * fresh one; a connection becomes a store only after Prepare has compiled all five statements
 * against its table. Writes pass through Write, reads through Get, Has or All, and these four
 * reset their statement before returning so that the next call finds it ready. Database failures
 * in them go to the reporter, and writes also return the text.
 */
#include "base/prefs/PrefsStore.hpp"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <limits>
#include <system_error>
#include <utility>

namespace engine::prefs {

namespace {

namespace fs = std::filesystem;

// The value column has no declared type, so SQLite converts nothing and keeps the storage class
// that was bound. IF NOT EXISTS leaves an existing table alone whatever its columns are, so
// Prepare has to find out whether they fit.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS prefs("
    "key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value)";

void ReportToStderr(std::string_view line) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

// sqlite3_errmsg describes the latest failed call on db, so this must run before another call
// replaces that text.
std::string SqliteError(sqlite3* db, int code) {
    std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    return text + " (code " + std::to_string(code) + ")";
}

// A failure that says the file itself is bad (as opposed to a full disk or a
// second process holding the lock): such a file is moved aside.
bool IsDamage(int code) {
    // Extended codes hold the primary code in their low byte: SQLITE_CORRUPT_INDEX is 779, and 779
    // & 0xFF gives 11, SQLITE_CORRUPT.
    int primary = code & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_CANTOPEN ||
           primary == SQLITE_FORMAT || primary == SQLITE_SCHEMA || primary == SQLITE_ERROR;
}

// Outcome of one try: either db is set and the receiver must close it, or db is null and error
// says why. damaged lets Open move the file aside.
struct Attempt {
    sqlite3* db = nullptr;
    std::string error;
    bool damaged = false;
};

// Builds the message before closing, because the text is read from db. sqlite3_close ignores a
// null db.
Attempt Fail(sqlite3* db, int code, const std::string& what) {
    Attempt a;
    a.error = what + ": " + SqliteError(db, code);
    a.damaged = IsDamage(code);
    sqlite3_close(db);
    return a;
}

Attempt OpenDatabase(const std::string& name, bool durable) {
    sqlite3* db = nullptr;
    // SQLite usually hands back a connection even when opening fails, so the error path has to
    // close it too.
    int rc = sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) return Fail(db, rc, "cannot open");
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 2000);

    // A :memory: database cannot use WAL and would be refused by the mode check below, so it skips
    // this block.
    if (durable) {
        // WAL keeps the old value intact until a commit is complete; FULL syncs
        // the log at every commit, so a returned write survives power loss too.
        // 16 KB pages halve the cost of storing a multi-megabyte saved game
        // against 4 KB ones, and keep a small write near 0.2 ms. Takes effect
        // only when the file is created.
        rc = sqlite3_exec(db, "PRAGMA page_size=16384", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return Fail(db, rc, "cannot read");
        sqlite3_stmt* stmt = nullptr;
        rc = sqlite3_prepare_v2(db, "PRAGMA journal_mode=WAL", -1, &stmt, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
        std::string mode = (rc == SQLITE_ROW) ? reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)) : "";
        sqlite3_finalize(stmt);
        if (rc != SQLITE_ROW) return Fail(db, rc, "cannot read");
        if (mode != "wal") {
            // damaged stays false, so Open reports this and leaves the file where it is.
            Attempt a;
            a.error = "cannot switch to write-ahead logging (journal mode " + mode + ")";
            sqlite3_close(db);
            return a;
        }
        rc = sqlite3_exec(db, "PRAGMA synchronous=FULL; PRAGMA journal_size_limit=33554432", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return Fail(db, rc, "cannot set up");

        stmt = nullptr;
        rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &stmt, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return Fail(db, rc, "cannot check");
        }
        std::string verdict;
        // A sound file yields the single row "ok"; otherwise the rows describe problems and are
        // joined into one text.
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            if (!verdict.empty()) verdict += "; ";
            verdict += reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        }
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE) return Fail(db, rc, "cannot check");
        if (verdict != "ok") {
            Attempt a;
            a.error = "integrity check failed: " + verdict.substr(0, 300);
            a.damaged = true;
            sqlite3_close(db);
            return a;
        }
    }
    rc = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return Fail(db, rc, "cannot create the table");
    Attempt a;
    a.db = db;
    return a;
}

std::string TimeSuffix() {
    // A file name only; the time stamp tells the reader when the damage was found.
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

// Renames file and its -wal/-shm companions (a stale log must never be
// replayed into the fresh database). Returns the new name of file.
std::optional<fs::path> MoveAside(const fs::path& file, std::string& error) {
    std::string base = file.string() + ".damaged-" + TimeSuffix();
    std::string target = base;
    // The time stamp has a resolution of one second, so names can collide. With base and base-2
    // taken, the result is base-3. The -wal name is tested too, so an earlier log is not
    // overwritten.
    for (int n = 2; fs::exists(target) || fs::exists(target + "-wal"); ++n) target = base + "-" + std::to_string(n);
    std::error_code ec;
    // The main file goes first: if this fails, nothing has moved and the companions still belong
    // to it.
    fs::rename(file, target, ec);
    if (ec) {
        error = "cannot move " + file.string() + " aside: " + ec.message();
        return std::nullopt;
    }
    for (const char* companion : {"-wal", "-shm", "-journal"}) {
        fs::path from = file.string() + companion;
        if (fs::exists(from, ec)) {
            fs::rename(from, target + companion, ec);
            if (ec) fs::remove(from, ec);
        }
    }
    return fs::path(target);
}

}  // namespace

PrefsStore::PrefsStore(sqlite3* db, std::filesystem::path file, Reporter report)
    : db_(db), file_(std::move(file)), report_(std::move(report)) {}

PrefsStore::~PrefsStore() {
    // Statements go first, because sqlite3_close refuses a connection with unfinalized ones. Slots
    // that Prepare did not fill are null, which sqlite3_finalize ignores.
    for (sqlite3_stmt* stmt : {set_, get_, delete_, delete_all_, all_}) sqlite3_finalize(stmt);
    sqlite3_close(db_);
}

OpenResult PrefsStore::Open(const std::filesystem::path& folder, Reporter report) {
    if (!report) report = ReportToStderr;
    OpenResult result;
    std::error_code ec;
    // create_directories returns true only when it made the folder, so an existing folder keeps
    // its permissions.
    if (fs::create_directories(folder, ec)) fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    if (ec && !fs::is_directory(folder)) {
        result.error = "prefs: cannot create the folder " + folder.string() + ": " + ec.message();
        report(result.error);
        return result;
    }
    fs::path file = folder / kFileName;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Asked before opening, because SQLite creates a missing file itself.
        bool existed = fs::exists(file, ec);
        Attempt a = OpenDatabase(file.string(), true);
        if (a.db) {
            // The player's ids and tokens live here: owner only (the WAL files follow the main file).
            fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
            // The store owns the connection from here, so resetting it closes the database before
            // the file is renamed.
            std::unique_ptr<PrefsStore> store(new PrefsStore(a.db, file, report));
            if (auto error = store->Prepare()) {
                a.error = *error;
                a.damaged = true;  // our table exists but is not ours: as good as damaged
                store.reset();
            } else {
                result.store = std::move(store);
                return result;
            }
        }
        // Gives up when the failure is not damage, when no file was there to blame, or on the
        // second pass. A new file in an unwritable folder gives SQLITE_CANTOPEN, which counts as
        // damage, but existed is false and so nothing is renamed.
        if (!a.damaged || !existed || attempt > 0) {
            result.error = "prefs: " + file.string() + ": " + a.error;
            report(result.error);
            return result;
        }
        std::string move_error;
        auto moved = MoveAside(file, move_error);
        if (!moved) {
            result.error = "prefs: " + file.string() + " is damaged (" + a.error + ") and " + move_error;
            report(result.error);
            return result;
        }
        report("prefs: " + file.string() + " is damaged (" + a.error + "); moved it aside to " +
               moved->filename().string() + " and started an empty store");
    }
    return result;
}

OpenResult PrefsStore::OpenInMemory(Reporter report) {
    if (!report) report = ReportToStderr;
    OpenResult result;
    Attempt a = OpenDatabase(":memory:", false);
    if (!a.db) {
        result.error = "prefs: in-memory store: " + a.error;
        report(result.error);
        return result;
    }
    // File() returns this empty path for an in-memory store.
    std::unique_ptr<PrefsStore> store(new PrefsStore(a.db, {}, report));
    if (auto error = store->Prepare()) {
        result.error = "prefs: in-memory store: " + *error;
        report(result.error);
        return result;
    }
    result.store = std::move(store);
    return result;
}

// Compiling against the real table makes wrong columns fail at open rather than at the first read
// or write. Slots filled before a failure are freed by the destructor.
Error PrefsStore::Prepare() {
    struct Statement {
        sqlite3_stmt** slot;
        const char* sql;
    };
    for (auto [slot, sql] : {
             Statement{&set_, "INSERT INTO prefs(key, kind, value) VALUES(?1, ?2, ?3) "
                              "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value"},
             Statement{&get_, "SELECT kind, value FROM prefs WHERE key = ?1"},
             Statement{&delete_, "DELETE FROM prefs WHERE key = ?1"},
             Statement{&delete_all_, "DELETE FROM prefs"},
             Statement{&all_, "SELECT key, kind, value FROM prefs ORDER BY key"},
         }) {
        int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, slot, nullptr);
        if (rc != SQLITE_OK) return "cannot prepare a statement: " + SqliteError(db_, rc);
    }
    return std::nullopt;
}

// Reads the connection's last error, so callers run it before they reset the statement. At most
// 200 bytes of the key enter the line, and an empty key is left out.
Error PrefsStore::Fail(const char* what, std::string_view key) {
    std::string line = "prefs: cannot " + std::string(what);
    if (!key.empty()) line += " \"" + std::string(key.substr(0, 200)) + "\"";
    line += ": " + SqliteError(db_, sqlite3_extended_errcode(db_));
    report_(line);
    return line;
}

// Binds the key to ?1, lets bind fill the other parameters, then steps once. No transaction is
// opened around it, so the step commits by itself. rc carries the first failure past the remaining
// calls, while reset and clearing run either way.
template <class Bind>
Error PrefsStore::Write(sqlite3_stmt* stmt, std::string_view key, const char* what, Bind&& bind) {
    int rc = SQLITE_OK;
    // A null pointer would be bound as SQL NULL, which the key column forbids and which equals no
    // row; an empty text is a usable key.
    if (!key.data() && stmt != delete_all_) key = std::string_view("", 0);
    // delete_all_ has no parameters, so a bind would fail with SQLITE_RANGE. SQLITE_STATIC makes
    // no copy; the caller's text outlives this call.
    if (stmt != delete_all_) rc = sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (rc == SQLITE_OK) rc = bind(stmt);
    if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
    Error error;
    if (rc != SQLITE_DONE) error = Fail(what, key);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);  // never keep pointers into the caller's texts
    return error;
}

Error PrefsStore::SetString(std::string_view key, std::string_view value) {
    // SQLite takes the length as an int here, so a longer text could not be described correctly.
    if (value.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return "prefs: text too long for \"" + std::string(key) + "\"";
    return Write(set_, key, "write", [&](sqlite3_stmt* s) {
        int rc = sqlite3_bind_int(s, 2, static_cast<int>(Kind::Text));
        if (rc == SQLITE_OK)
            rc = sqlite3_bind_text(s, 3, value.data() ? value.data() : "", static_cast<int>(value.size()), SQLITE_STATIC);
        return rc;
    });
}

Error PrefsStore::SetInt(std::string_view key, std::int32_t value) {
    return Write(set_, key, "write", [&](sqlite3_stmt* s) {
        int rc = sqlite3_bind_int(s, 2, static_cast<int>(Kind::Int));
        if (rc == SQLITE_OK) rc = sqlite3_bind_int(s, 3, value);
        return rc;
    });
}

// A float fits a double exactly, so narrowing the stored number gives the same float back.
Error PrefsStore::SetFloat(std::string_view key, float value) {
    return Write(set_, key, "write", [&](sqlite3_stmt* s) {
        int rc = sqlite3_bind_int(s, 2, static_cast<int>(Kind::Float));
        // SQLite keeps NaN as NULL; Get turns a NULL float back into NaN.
        if (rc == SQLITE_OK) rc = sqlite3_bind_double(s, 3, static_cast<double>(value));
        return rc;
    });
}

// The type held by the variant picks the setter, so kind and value agree. A type added to Value
// would fall into the float branch unless it gets its own.
Error PrefsStore::Set(std::string_view key, const Value& value) {
    return std::visit(
        [&](const auto& v) -> Error {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>)
                return SetString(key, v);
            else if constexpr (std::is_same_v<T, std::int32_t>)
                return SetInt(key, v);
            else
                return SetFloat(key, v);
        },
        value);
}

namespace {

// Rebuilds a value from the current row; the column numbers are passed in because Get and All
// select different columns. The stored kind decides the type.
std::optional<Value> ColumnValue(sqlite3_stmt* stmt, int kind_col, int value_col) {
    std::optional<Value> out;
    switch (static_cast<Kind>(sqlite3_column_int(stmt, kind_col))) {
        case Kind::Text: {
            const unsigned char* text = sqlite3_column_text(stmt, value_col);
            // Asked for after the text, since sqlite3_column_text may convert the value and change
            // its length. Passing the size keeps zero bytes inside a text.
            auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt, value_col));
            out.emplace(std::in_place_type<std::string>, text ? reinterpret_cast<const char*>(text) : "", size);
            break;
        }
        case Kind::Int:
            out.emplace(std::in_place_type<std::int32_t>, static_cast<std::int32_t>(sqlite3_column_int64(stmt, value_col)));
            break;
        case Kind::Float:
            out.emplace(std::in_place_type<float>, sqlite3_column_type(stmt, value_col) == SQLITE_NULL
                                                       ? std::numeric_limits<float>::quiet_NaN()
                                                       : static_cast<float>(sqlite3_column_double(stmt, value_col)));
            break;
    }
    return out;  // empty for a kind this code never writes
}

}  // namespace

// A missing key, an unknown kind and a failed read all give no value; of these, the failed read is
// reported.
std::optional<Value> PrefsStore::Get(std::string_view key) {
    std::optional<Value> value;
    if (!key.data()) key = std::string_view("", 0);
    int rc = sqlite3_bind_text(get_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (rc == SQLITE_OK) rc = sqlite3_step(get_);
    // The value is copied out now, because the reset below ends the life of the column pointers.
    if (rc == SQLITE_ROW)
        value = ColumnValue(get_, 0, 1);
    else if (rc != SQLITE_DONE)
        Fail("read", key);
    sqlite3_reset(get_);
    sqlite3_clear_bindings(get_);
    return value;
}

std::optional<std::string> PrefsStore::GetString(std::string_view key) {
    auto v = Get(key);
    // v is local, so its text can be moved out instead of copied, which counts for a large value.
    if (auto* s = v ? std::get_if<std::string>(&*v) : nullptr) return std::move(*s);
    return std::nullopt;
}

std::optional<std::int32_t> PrefsStore::GetInt(std::string_view key) {
    auto v = Get(key);
    if (auto* i = v ? std::get_if<std::int32_t>(&*v) : nullptr) return *i;
    return std::nullopt;
}

std::optional<float> PrefsStore::GetFloat(std::string_view key) {
    auto v = Get(key);
    if (auto* f = v ? std::get_if<float>(&*v) : nullptr) return *f;
    return std::nullopt;
}

// Looks only at whether a row came back, so a key whose kind Get does not know still counts as
// present. A failed read gives false.
bool PrefsStore::Has(std::string_view key) {
    if (!key.data()) key = std::string_view("", 0);
    int rc = sqlite3_bind_text(get_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (rc == SQLITE_OK) rc = sqlite3_step(get_);
    bool found = rc == SQLITE_ROW;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) Fail("read", key);
    sqlite3_reset(get_);
    sqlite3_clear_bindings(get_);
    return found;
}

// Deleting an absent key succeeds, since the statement still ends in SQLITE_DONE.
Error PrefsStore::Delete(std::string_view key) {
    return Write(delete_, key, "delete", [](sqlite3_stmt*) { return SQLITE_OK; });
}

Error PrefsStore::DeleteAll() {
    return Write(delete_all_, {}, "delete every key", [](sqlite3_stmt*) { return SQLITE_OK; });
}

// Rows of an unknown kind are skipped. If a step fails, the rows gathered so far are returned, so
// a key missing here may still exist.
std::map<std::string, Value> PrefsStore::All() {
    std::map<std::string, Value> all;
    int rc;
    while ((rc = sqlite3_step(all_)) == SQLITE_ROW) {
        const unsigned char* key = sqlite3_column_text(all_, 0);
        int size = sqlite3_column_bytes(all_, 0);
        if (auto value = ColumnValue(all_, 1, 2))
            all.emplace(std::string(key ? reinterpret_cast<const char*>(key) : "", static_cast<std::size_t>(size)),
                        std::move(*value));
    }
    if (rc != SQLITE_DONE) Fail("list the keys", {});
    sqlite3_reset(all_);
    return all;
}

}  // namespace engine::prefs
