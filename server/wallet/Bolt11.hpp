#pragma once
// Lightning invoices (BOLT #11): bech32 without the 90-character limit, the
// amount in the human-readable part, the tagged fields. The signature is
// carried but not checked here: the node that pays an invoice checks it,
// and what we must know before paying (amount, description hash, chain,
// expiry) is in the fields.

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
    std::optional<std::string> payeeNodeId;  // hex
    std::string signature;                   // hex: 64 bytes and the recovery id
};

Result<Bolt11Invoice> DecodeBolt11(std::string_view text);

std::string ToHex(const std::vector<std::uint8_t>& bytes);

}  // namespace server::wallet
