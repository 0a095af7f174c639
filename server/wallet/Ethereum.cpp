/*
 * Converts hex and addresses, and finds which account signed a hash. RecoverSigner decodes the
 * signature, recovers the public key and passes it to AddressOfPublicKey, so its result is lower
 * case like that of ParseAddress and the two can be compared as plain strings. The hash is the
 * caller's to supply, from PersonalMessageHash for a personal_sign message.
 */
#include "server/wallet/Ethereum.hpp"

#include <secp256k1.h>
#include <secp256k1_recovery.h>

#include <cctype>

namespace server::wallet {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

const secp256k1_context* Context() {
    // Created once; recovery only reads it.
    static const secp256k1_context* ctx = secp256k1_context_create(SECP256K1_CONTEXT_VERIFY);
    return ctx;
}

std::string_view WithoutPrefix(std::string_view hex) {
    if (hex.size() >= 2 && hex[0] == '0' && (hex[1] == 'x' || hex[1] == 'X')) hex.remove_prefix(2);
    return hex;
}

}  // namespace

std::string HexOf(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
    }
    return out;
}

// The result holds raw bytes, zeros included. Empty text or a bare "0x" gives an empty string, not
// nullopt.
std::optional<std::string> BytesOfHex(std::string_view hex) {
    hex = WithoutPrefix(hex);
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return out;
}

// The hash is taken over the ASCII digits, not the bytes they stand for, so the input must already
// be lower case. Digit i is raised when hash nibble i is 8 or more: a first hash byte of 0x93
// raises digit 0 (9) and leaves digit 1 (3). Decimal digits pass through toupper unchanged.
std::string ChecksumAddress(std::string_view lowerAddress) {
    const std::string_view digits = WithoutPrefix(lowerAddress);
    const Hash256 hash = Keccak256(digits);
    std::string out = "0x";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const int nibble = (hash[i / 2] >> (i % 2 == 0 ? 4 : 0)) & 15;
        const char c = digits[i];
        out.push_back(nibble >= 8 ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c);
    }
    return out;
}

std::optional<std::string> ParseAddress(std::string_view text) {
    // Only a lower-case "0x" is accepted here, though BytesOfHex also takes "0X".
    if (text.size() != 42 || text[0] != '0' || text[1] != 'x') return std::nullopt;
    bool upper = false, lower = false;
    std::string out = "0x";
    for (char c : text.substr(2)) {
        if (HexDigit(c) < 0) return std::nullopt;
        upper |= c >= 'A' && c <= 'F';
        lower |= c >= 'a' && c <= 'f';
        out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    // One case throughout carries no checksum; mixed case must be the checksum.
    if (upper && lower && ChecksumAddress(out) != text) return std::nullopt;
    return out;
}

Hash256 PersonalMessageHash(std::string_view message) {
    // The literal is split because "\x19E" would read the 'E' as another hex digit. The length is
    // in bytes, written in decimal: "hello" gives "5".
    std::string prefixed = "\x19" "Ethereum Signed Message:\n" + std::to_string(message.size());
    prefixed.append(message);
    return Keccak256(prefixed);
}

std::string AddressOfPublicKey(std::string_view xy) {
    const Hash256 hash = Keccak256(xy);
    // An address is the last 20 of the 32 hash bytes, hence the offset of 12.
    return "0x" + HexOf(std::string_view(reinterpret_cast<const char*>(hash.data()) + 12, 20));
}

Result<std::string> RecoverSigner(const Hash256& hash, std::string_view signatureHex) {
    using R = Result<std::string>;
    const auto bytes = BytesOfHex(signatureHex);
    if (!bytes || bytes->size() != 65) return R::Fail("the signature is not 65 bytes of hex");
    int v = static_cast<unsigned char>((*bytes)[64]);
    // Brings both conventions to 0 or 1: 27 becomes 0 and 28 becomes 1, while 0 and 1 stay. A 2 or
    // a 29 is refused on the next line, before the library sees it.
    if (v >= 27) v -= 27;
    if (v < 0 || v > 1) return R::Fail("the signature's recovery id is not 27 or 28");
    const auto* compact = reinterpret_cast<const unsigned char*>(bytes->data());
    secp256k1_ecdsa_recoverable_signature signature;
    if (!secp256k1_ecdsa_recoverable_signature_parse_compact(Context(), &signature, compact, v))
        return R::Fail("the signature is malformed");
    // A high s is the same signature mirrored; wallets make only the low one.
    secp256k1_ecdsa_signature plain;
    // The normalize function takes only the plain signature type. With a null output it just
    // tests, returning 1 when s is high.
    secp256k1_ecdsa_recoverable_signature_convert(Context(), &plain, &signature);
    if (secp256k1_ecdsa_signature_normalize(Context(), nullptr, &plain)) return R::Fail("the signature is not canonical");
    secp256k1_pubkey key;
    if (!secp256k1_ecdsa_recover(Context(), &key, &signature, hash.data()))
        return R::Fail("no key made this signature");
    unsigned char serialized[65];
    std::size_t length = sizeof serialized;
    secp256k1_ec_pubkey_serialize(Context(), serialized, &length, &key, SECP256K1_EC_UNCOMPRESSED);
    // The uncompressed form starts with a format byte, which is not part of the hashed key, so the
    // 64 bytes of x and y begin at offset 1.
    return R::Ok(AddressOfPublicKey(std::string_view(reinterpret_cast<const char*>(serialized) + 1, 64)));
}

}  // namespace server::wallet
