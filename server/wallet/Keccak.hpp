#pragma once
// Keccak-256 as Ethereum uses it: the original padding (0x01), not SHA-3's (0x06).

#include <array>
#include <cstdint>
#include <string_view>

namespace server::wallet {

using Hash256 = std::array<std::uint8_t, 32>;

Hash256 Keccak256(std::string_view bytes);
// The same sponge with the standard's padding, checked against other implementations.
Hash256 Sha3_256(std::string_view bytes);

}  // namespace server::wallet
