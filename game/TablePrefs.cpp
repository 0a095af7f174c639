/*
 * Reads and writes single preferences through a store that may be absent: without one, reads give
 * the fallback or nothing and writes are dropped. A failed write or delete is only logged, so
 * callers get no sign of it.
 */
#include "game/TablePrefs.hpp"

#include "base/prefs/PrefsStore.hpp"
#include "game/TableLog.hpp"

namespace game {

int TablePrefs::GetInt(std::string_view key, int fallback) const
{
    if (!store_) return fallback;
    return store_->GetInt(key).value_or(fallback);
}

void TablePrefs::SetInt(std::string_view key, int value)
{
    if (!store_) return;
    if (auto error = store_->SetInt(key, value)) TableLog().Error("cannot store " + std::string(key) + ": " + *error);
}

std::optional<std::string> TablePrefs::GetString(std::string_view key) const
{
    // With no store this looks like a missing key, so UndoPerformer::LoadGame reports NoGame.
    if (!store_) return std::nullopt;
    return store_->GetString(key);
}

void TablePrefs::SetString(std::string_view key, std::string_view value)
{
    if (!store_) return;
    if (auto error = store_->SetString(key, value))
        TableLog().Error("cannot store " + std::string(key) + ": " + *error);
}

bool TablePrefs::Has(std::string_view key) const { return store_ && store_->Has(key); }

void TablePrefs::Delete(std::string_view key)
{
    if (!store_) return;
    if (auto error = store_->Delete(key)) TableLog().Error("cannot delete " + std::string(key) + ": " + *error);
}

}  // namespace game
