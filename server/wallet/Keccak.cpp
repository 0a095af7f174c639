/*
 * Hashes a byte string with the Keccak sponge and returns 32 bytes. Both public functions run the
 * same Sponge and differ only in the padding byte they hand it. Sponge XORs the input into a local
 * 25-lane state block by block, permutes after each block, and reads the digest from the first
 * lanes, so calls share nothing.
 */
#include "server/wallet/Keccak.hpp"

#include <cstring>

namespace server::wallet {
namespace {

constexpr std::uint64_t kRoundConstants[24] = {
    0x0000000000000001ULL, 0x0000000000008082ULL, 0x800000000000808aULL, 0x8000000080008000ULL,
    0x000000000000808bULL, 0x0000000080000001ULL, 0x8000000080008081ULL, 0x8000000000008009ULL,
    0x000000000000008aULL, 0x0000000000000088ULL, 0x0000000080008009ULL, 0x000000008000000aULL,
    0x000000008000808bULL, 0x800000000000008bULL, 0x8000000000008089ULL, 0x8000000000008003ULL,
    0x8000000000008002ULL, 0x8000000000000080ULL, 0x000000000000800aULL, 0x800000008000000aULL,
    0x8000000080008081ULL, 0x8000000000008080ULL, 0x0000000080000001ULL, 0x8000000080008008ULL};

// Rotation of lane (x, y), indexed x + 5y.
constexpr int kRotations[25] = {0, 1, 62, 28, 27, 36, 44, 6, 55, 20, 3, 10, 43,
                                25, 39, 41, 45, 15, 21, 8, 18, 2, 61, 56, 14};

// The zero case is needed because shifting a 64-bit value by 64 is undefined, and lane 0 has
// rotation 0.
constexpr std::uint64_t Rotl(std::uint64_t v, int n) { return n == 0 ? v : (v << n) | (v >> (64 - n)); }

void Permute(std::uint64_t a[25]) {
    for (std::uint64_t rc : kRoundConstants) {
        std::uint64_t c[5], d[5], b[25];
        for (int x = 0; x < 5; ++x) c[x] = a[x] ^ a[x + 5] ^ a[x + 10] ^ a[x + 15] ^ a[x + 20];
        for (int x = 0; x < 5; ++x) d[x] = c[(x + 4) % 5] ^ Rotl(c[(x + 1) % 5], 1);
        for (int i = 0; i < 25; ++i) a[i] ^= d[i % 5];
        // rho and pi: lane (x, y) moves to (y, 2x + 3y).
        for (int x = 0; x < 5; ++x)
            for (int y = 0; y < 5; ++y) b[y + 5 * ((2 * x + 3 * y) % 5)] = Rotl(a[x + 5 * y], kRotations[x + 5 * y]);
        // Each row mixes with its neighbours' old values, which is why it reads from b and writes
        // to a.
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x)
                a[x + 5 * y] = b[x + 5 * y] ^ (~b[(x + 1) % 5 + 5 * y] & b[(x + 2) % 5 + 5 * y]);
        a[0] ^= rc;
    }
}

// Bytes fill lanes little-endian on any host: byte 9 lands in lane 1, shifted left by 8.
void Absorb(std::uint64_t state[25], const std::uint8_t* block, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) state[i / 8] ^= static_cast<std::uint64_t>(block[i]) << (8 * (i % 8));
}

Hash256 Sponge(std::string_view bytes, std::uint8_t pad) {
    constexpr std::size_t kRate = 136;  // 1088 bits for a 256-bit output
    std::uint64_t state[25] = {};
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t left = bytes.size();
    // A full block is taken here, so at most 135 bytes remain and the padding has room. Empty
    // input, or exactly 136 bytes, still gets a final block of padding alone.
    while (left >= kRate) {
        Absorb(state, data, kRate);
        Permute(state);
        data += kRate;
        left -= kRate;
    }
    std::uint8_t last[kRate] = {};
    std::memcpy(last, data, left);
    // XOR lets both marks share a byte: with 135 bytes left, 0x01 and 0x80 combine to 0x81.
    last[left] ^= pad;
    last[kRate - 1] ^= 0x80;
    Absorb(state, last, kRate);
    Permute(state);
    Hash256 out;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(state[i / 8] >> (8 * (i % 8)));
    return out;
}

}  // namespace

Hash256 Keccak256(std::string_view bytes) { return Sponge(bytes, 0x01); }

Hash256 Sha3_256(std::string_view bytes) { return Sponge(bytes, 0x06); }

}  // namespace server::wallet
