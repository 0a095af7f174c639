#pragma once
// The persistent key/value store: one value per key, of kind text, 32-bit
// integer or 32-bit float, kept in an SQLite database in a given folder.
// Every write is durable when the call returns (WAL, synchronous=FULL), so a
// crash or kill never loses or corrupts an earlier value. A damaged database
// is reported, moved aside under a time-stamped name and replaced by a fresh
// one; it is never used again silently. One thread at a time.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace engine::prefs {

enum class Kind { Text = 0, Int = 1, Float = 2 };

using Value = std::variant<std::string, std::int32_t, float>;

// Receives one line per failure worth a log line (damaged file, failed read or write).
using Reporter = std::function<void(std::string_view line)>;

// Failure text of an operation; empty optional = success.
using Error = std::optional<std::string>;

class PrefsStore;

struct OpenResult {
    std::unique_ptr<PrefsStore> store;  // null on failure
    std::string error;
};

class PrefsStore {
public:
    static constexpr const char* kFileName = "prefs.db";

    // Opens (or creates) folder/prefs.db; creates the folder when missing.
    static OpenResult Open(const std::filesystem::path& folder, Reporter report = {});
    // A store that lives only as long as the object (no file): the fallback when
    // the folder cannot hold a database.
    static OpenResult OpenInMemory(Reporter report = {});

    ~PrefsStore();
    PrefsStore(const PrefsStore&) = delete;
    PrefsStore& operator=(const PrefsStore&) = delete;

    Error SetString(std::string_view key, std::string_view value);
    Error SetInt(std::string_view key, std::int32_t value);
    Error SetFloat(std::string_view key, float value);
    Error Set(std::string_view key, const Value& value);

    // Absent, or held as another kind: no value.
    std::optional<std::string> GetString(std::string_view key);
    std::optional<std::int32_t> GetInt(std::string_view key);
    std::optional<float> GetFloat(std::string_view key);
    std::optional<Value> Get(std::string_view key);

    bool Has(std::string_view key);
    Error Delete(std::string_view key);
    Error DeleteAll();
    std::map<std::string, Value> All();

    const std::filesystem::path& File() const { return file_; }

private:
    PrefsStore(sqlite3* db, std::filesystem::path file, Reporter report);
    Error Prepare();
    Error Fail(const char* what, std::string_view key);
    template <class Bind>
    Error Write(sqlite3_stmt* stmt, std::string_view key, const char* what, Bind&& bind);

    sqlite3* db_ = nullptr;
    std::filesystem::path file_;
    Reporter report_;
    sqlite3_stmt* set_ = nullptr;
    sqlite3_stmt* get_ = nullptr;
    sqlite3_stmt* delete_ = nullptr;
    sqlite3_stmt* delete_all_ = nullptr;
    sqlite3_stmt* all_ = nullptr;
};

}  // namespace engine::prefs
