#pragma once
// The table's view of the preference store: the stored keys it reads and
// writes, typed as the rest of the app stores them (booleans as 1/0, true
// only for exactly 1). Every write is durable when it returns.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine::prefs {
class PrefsStore;
}

namespace game {

namespace keys {
inline constexpr const char* kLastGame = "LastGameKey";
inline constexpr const char* kSavedStateChanged = "SavedStateChanged";
inline constexpr const char* kThreeCardDraw = "ThreeCardDraw";
inline constexpr const char* kHapticEnabled = "HapticEnabled";
inline constexpr const char* kSound = "Sound";  // 1: sound effects play
inline constexpr const char* kCardBack = "CardBack";
inline constexpr const char* kBackground = "Background";
inline constexpr const char* kWinnableDealsOnly = "WinnableDealsOnly";
}  // namespace keys

class TablePrefs {
public:
    explicit TablePrefs(engine::prefs::PrefsStore* store) : store_(store) {}

    int GetInt(std::string_view key, int fallback) const;
    void SetInt(std::string_view key, int value);
    std::optional<std::string> GetString(std::string_view key) const;
    void SetString(std::string_view key, std::string_view value);
    bool Has(std::string_view key) const;
    void Delete(std::string_view key);
    bool GetBool(std::string_view key, bool fallback) const { return GetInt(key, fallback ? 1 : 0) == 1; }

    engine::prefs::PrefsStore* store() const { return store_; }

private:
    engine::prefs::PrefsStore* store_;
};

}  // namespace game
