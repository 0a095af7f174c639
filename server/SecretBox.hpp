#pragma once
// Seals the secrets the server must be able to read back (the secret access
// keys it recomputes signatures with) under a key kept in its own file, so
// that a copy of the database alone does not hand out working credentials.

#include "server/Result.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace server {

// Cryptographically random bytes / text.
std::string RandomBytes(std::size_t count);
std::string RandomBase64(std::size_t bytes);  // standard alphabet, padded
std::string RandomUuid();                     // version 4, lower-case
std::string RandomAlphanumeric(std::size_t length, std::string_view alphabet);
std::string Base64Encode(std::string_view bytes);
// Uniform in [0, bound) (0 for a bound of 0); a 64-bit draw, so the bias is negligible.
std::uint64_t RandomBelow(std::uint64_t bound);

// One of `items` drawn by its `weight` (negative weights count as 0); null when all are 0.
template <class Item> const Item* PickWeighted(const std::vector<Item>& items) {
    std::int64_t total = 0;
    for (const Item& i : items) total += i.weight > 0 ? i.weight : 0;
    if (total <= 0) return nullptr;
    auto pick = static_cast<std::int64_t>(RandomBelow(static_cast<std::uint64_t>(total)));
    for (const Item& i : items) {
        pick -= i.weight > 0 ? i.weight : 0;
        if (pick < 0) return &i;
    }
    return nullptr;
}

class SecretBox {
public:
    // Reads the key file, creating it (owner read/write only) with a fresh key when absent.
    static Result<SecretBox> OpenOrCreate(const std::filesystem::path& keyFile);
    static SecretBox WithKey(const std::array<std::uint8_t, 32>& key) { return SecretBox(key); }

    // AES-256-GCM; `context` is authenticated with the text, so a sealed value
    // only opens for the record it was made for.
    std::string Seal(std::string_view plain, std::string_view context) const;
    Result<std::string> Open(std::string_view sealed, std::string_view context) const;

private:
    explicit SecretBox(const std::array<std::uint8_t, 32>& key) : key_(key) {}
    std::array<std::uint8_t, 32> key_;
};

}  // namespace server
