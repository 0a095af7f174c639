#pragma once
// Ethereum accounts as a server sees them: addresses, EIP-55 checksums, and
// who signed a personal_sign (EIP-191) message.

#include "server/Result.hpp"
#include "server/wallet/Keccak.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace server::wallet {

// "0x" + 40 hex digits in lower case, from a text in any case; a text in
// mixed case must carry a valid EIP-55 checksum. nullopt for anything else.
std::optional<std::string> ParseAddress(std::string_view text);
// The EIP-55 spelling of a lower-case address.
std::string ChecksumAddress(std::string_view lowerAddress);

// keccak-256("\x19Ethereum Signed Message:\n" + length + message).
Hash256 PersonalMessageHash(std::string_view message);

// The address whose key made a 65-byte signature (r, s, v with v 27/28 or 0/1)
// of `hash`, in lower case.
Result<std::string> RecoverSigner(const Hash256& hash, std::string_view signatureHex);

// The address of an uncompressed public key (64 bytes x || y).
std::string AddressOfPublicKey(std::string_view xy);

std::string HexOf(std::string_view bytes);  // lower case, no prefix
// Bytes of a hex text with or without "0x"; nullopt for odd length or a non-hex digit.
std::optional<std::string> BytesOfHex(std::string_view hex);

}  // namespace server::wallet
