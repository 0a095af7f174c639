/*
 * Routes typed reads and writes to one process-wide PrefsStore. Install or InstallAt should run
 * before the first access; otherwise Store creates an in-memory store on demand, and a later
 * Install replaces it without carrying its values over. The shorter overloads only supply a
 * default to the longer ones, which reach the store through Store.
 */
#include "common/storage/LocalPrefs.hpp"

#include "common/storage/Debug.hpp"

namespace Ostrel {

namespace {

using engine::prefs::PrefsStore;

// A function-local static is built on first use, so even a call made while other static objects
// are being set up finds it constructed.
std::unique_ptr<PrefsStore>& Installed() {
    static std::unique_ptr<PrefsStore> store;
    return store;
}

void Report(std::string_view line) { Debug::LogError(line, "LocalPrefs"); }

}  // namespace

// A failed write is logged by the store's reporter; callers carry on, as the
// platform store's callers do.
void LocalPrefs::Install(std::unique_ptr<PrefsStore> store) { Installed() = std::move(store); }

// A store is in place after either outcome; a returned error tells the caller that it is the
// in-memory one.
std::optional<std::string> LocalPrefs::InstallAt(const std::filesystem::path& folder) {
    auto opened = PrefsStore::Open(folder, Report);
    if (opened.store) {
        Install(std::move(opened.store));
        return std::nullopt;
    }
    Report("no preference store in " + folder.string() + "; this run keeps its preferences in memory only");
    Install(PrefsStore::OpenInMemory(Report).store);
    return opened.error;
}

// The reference stays valid only until the next Install, which destroys the store it replaces.
PrefsStore& LocalPrefs::Store() {
    auto& store = Installed();
    if (!store) {
        Report("used before a preference store was installed; this run keeps its preferences in memory only");
        store = PrefsStore::OpenInMemory(Report).store;
    }
    return *store;
}

void LocalPrefs::SetString(std::string_view key, std::string_view value) { Store().SetString(key, value); }
std::string LocalPrefs::GetString(std::string_view key) { return GetString(key, {}); }
std::string LocalPrefs::GetString(std::string_view key, std::string_view defaultValue) {
    auto v = Store().GetString(key);
    return v ? std::move(*v) : std::string(defaultValue);
}

void LocalPrefs::SetInt(std::string_view key, std::int32_t value) { Store().SetInt(key, value); }
std::int32_t LocalPrefs::GetInt(std::string_view key) { return GetInt(key, 0); }
std::int32_t LocalPrefs::GetInt(std::string_view key, std::int32_t defaultValue) {
    return Store().GetInt(key).value_or(defaultValue);
}
void LocalPrefs::AddInt(std::string_view key, std::int32_t increment) { AddInt(key, increment, 0); }
void LocalPrefs::AddInt(std::string_view key, std::int32_t increment, std::int32_t defaultValue) {
    // Added as unsigned because signed overflow is undefined in C++: 2147483647 plus 1 becomes
    // -2147483648.
    auto sum = static_cast<std::uint32_t>(GetInt(key, defaultValue)) + static_cast<std::uint32_t>(increment);
    SetInt(key, static_cast<std::int32_t>(sum));
}

void LocalPrefs::SetFloat(std::string_view key, float value) { Store().SetFloat(key, value); }
float LocalPrefs::GetFloat(std::string_view key) { return GetFloat(key, 0.0f); }
float LocalPrefs::GetFloat(std::string_view key, float defaultValue) {
    return Store().GetFloat(key).value_or(defaultValue);
}
void LocalPrefs::AddFloat(std::string_view key, float increment) { AddFloat(key, increment, 0.0f); }
// defaultValue is the starting point only while the key holds no float: adding 2 with default 10
// stores 12, and the same call again stores 14.
void LocalPrefs::AddFloat(std::string_view key, float increment, float defaultValue) {
    SetFloat(key, GetFloat(key, defaultValue) + increment);
}

void LocalPrefs::SetBool(std::string_view key, bool value) { SetInt(key, value ? 1 : 0); }
bool LocalPrefs::GetBool(std::string_view key) { return GetBool(key, false); }
// A stored 2 reads as false even when defaultValue is true, since the default applies only if no
// integer is found.
bool LocalPrefs::GetBool(std::string_view key, bool defaultValue) { return GetInt(key, defaultValue ? 1 : 0) == 1; }
bool LocalPrefs::ToggleBool(std::string_view key) { return ToggleBool(key, false); }
bool LocalPrefs::ToggleBool(std::string_view key, bool defaultValue) {
    // An absent key flips from defaultValue, so the first toggle with default true stores and
    // returns false.
    bool now = !GetBool(key, defaultValue);
    SetBool(key, now);
    return now;
}

DateTime LocalPrefs::GetDateTime(std::string_view key) {
    auto text = Store().GetString(key);
    if (!text) return DateTime::MinValue();
    // The result does not tell an absent date from an unreadable one; HasKey shows whether the key
    // exists.
    return DateTime::ParseGeneral(*text).value_or(DateTime::MinValue());
}
// The text holds whole seconds, so a fraction of a second is lost on storing.
void LocalPrefs::SetDateTime(std::string_view key, DateTime value) { SetString(key, value.ToGeneralString()); }

bool LocalPrefs::HasKey(std::string_view key) { return Store().Has(key); }
void LocalPrefs::DeleteKey(std::string_view key) { Store().Delete(key); }
void LocalPrefs::DeleteAll() { Store().DeleteAll(); }

}  // namespace Ostrel
