#pragma once
// Lightning invoices (BOLT #11): bech32 without the 90-character limit, the
// amount in the human-readable part, the tagged fields, and the signature:
// checked against the payee's key when the invoice names it, else the key is
// recovered from it. What we must know before paying (amount, description
// hash, chain, expiry) is then the payee's word.

#include "server/Result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace server::wallet {

// Bech32 (BIP-173) over 5-bit words.
namespace bech32 {
struct Decoded {
    std::string hrp;  // lower case
    std::vector<std::uint8_t> words;  // without the checksum
};
Result<Decoded> Decode(std::string_view text);
std::string Encode(const std::string& hrp, const std::vector<std::uint8_t>& words);
// Bytes as 5-bit words, the last one zero-padded.
std::vector<std::uint8_t> ToWords(const std::vector<std::uint8_t>& bytes);
}  // namespace bech32

struct Bolt11Invoice {
    std::string network;                   // "bc", "tb", "bcrt", ...
    std::optional<std::int64_t> amountMsat;  // none: any amount
    std::int64_t timestamp = 0;            // Unix seconds
    std::string paymentHash;               // hex
    std::optional<std::string> paymentSecret;
    std::optional<std::string> description;
    std::optional<std::string> descriptionHash;  // hex
    std::int64_t expirySeconds = 3600;
    std::int64_t minFinalCltvExpiry = 18;
    std::string payeeNodeId;  // hex, compressed: the `n` field or the key the signature recovers
    std::string signature;    // hex: 64 bytes and the recovery id
};

// What the payee signs: SHA-256 of the human-readable part and the data
// words before the signature, as bytes (zero-padded).
std::vector<std::uint8_t> InvoiceSigningHash(const std::string& hrp, const std::vector<std::uint8_t>& words);

Result<Bolt11Invoice> DecodeBolt11(std::string_view text);

std::string ToHex(const std::vector<std::uint8_t>& bytes);

}  // namespace server::wallet
