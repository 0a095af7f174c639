#pragma once
// Typed access to the process-wide preference store. Booleans are stored as
// integer 1/0 (true only for exactly 1); date-times as their general text.
// Every write goes straight to the store and is durable when the call returns.
// Reads never fail: an absent key, or one holding another kind, reads as the
// default. Main thread only.

#include "common/storage/DateTime.hpp"
#include "base/prefs/PrefsStore.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace Ostrel {

class LocalPrefs {
public:
    // Makes store the one every call uses (replacing any earlier one).
    static void Install(std::unique_ptr<engine::prefs::PrefsStore> store);
    // Opens the store in folder (damage is logged and moved aside by the
    // store). When no store can be made there, logs the error and installs an
    // in-memory one so the game still runs; returns the error then.
    static std::optional<std::string> InstallAt(const std::filesystem::path& folder);
    // The installed store; an in-memory one (with an error line) when none was.
    static engine::prefs::PrefsStore& Store();

    static void SetString(std::string_view key, std::string_view value);
    static std::string GetString(std::string_view key);
    static std::string GetString(std::string_view key, std::string_view defaultValue);

    static void SetInt(std::string_view key, std::int32_t value);
    static std::int32_t GetInt(std::string_view key);
    static std::int32_t GetInt(std::string_view key, std::int32_t defaultValue);
    // Wraps around on overflow, like the platform's 32-bit integers.
    static void AddInt(std::string_view key, std::int32_t increment);
    static void AddInt(std::string_view key, std::int32_t increment, std::int32_t defaultValue);

    static void SetFloat(std::string_view key, float value);
    static float GetFloat(std::string_view key);
    static float GetFloat(std::string_view key, float defaultValue);
    static void AddFloat(std::string_view key, float increment);
    static void AddFloat(std::string_view key, float increment, float defaultValue);

    static void SetBool(std::string_view key, bool value);
    static bool GetBool(std::string_view key);
    static bool GetBool(std::string_view key, bool defaultValue);
    static bool ToggleBool(std::string_view key);
    static bool ToggleBool(std::string_view key, bool defaultValue);

    // Absent or unparsable: DateTime::MinValue().
    static DateTime GetDateTime(std::string_view key);
    static void SetDateTime(std::string_view key, DateTime value);

    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();
};

}  // namespace Ostrel
