/*
 * Derives an Ethereum address from a fixed 32-byte secret and signs messages with it, so tests can
 * play the wallet without a browser. The constructor fills the secret and the address;
 * PersonalSign later signs with that secret, and both go through one shared secp256k1 context.
 */
#pragma once
// An Ethereum key of the test's own that signs the way a browser wallet's
// personal_sign does (EIP-191, v = 27 or 28).

#include "server/wallet/Ethereum.hpp"

#include <gtest/gtest.h>
#include <secp256k1.h>
#include <secp256k1_recovery.h>

#include <string>
#include <string_view>

namespace server::wallet {

struct TestKey {
    unsigned char secret[32];
    std::string address;

    explicit TestKey(std::string_view secretHex) {
        auto bytes = BytesOfHex(secretHex);
        std::copy(bytes->begin(), bytes->end(), secret);
        secp256k1_pubkey key;
        EXPECT_TRUE(secp256k1_ec_pubkey_create(Context(), &key, secret));
        unsigned char out[65];
        std::size_t length = sizeof out;
        secp256k1_ec_pubkey_serialize(Context(), out, &length, &key, SECP256K1_EC_UNCOMPRESSED);
        // The uncompressed form is 65 bytes, one prefix byte and then the two coordinates; the
        // prefix is skipped, leaving 64.
        address = AddressOfPublicKey(std::string_view(reinterpret_cast<const char*>(out) + 1, 64));
    }
    static secp256k1_context* Context() {
        static secp256k1_context* ctx = secp256k1_context_create(SECP256K1_CONTEXT_SIGN | SECP256K1_CONTEXT_VERIFY);
        return ctx;
    }
    std::string PersonalSign(std::string_view message) const {
        const Hash256 hash = PersonalMessageHash(message);
        secp256k1_ecdsa_recoverable_signature sig;
        EXPECT_TRUE(secp256k1_ecdsa_sign_recoverable(Context(), &sig, hash.data(), secret, nullptr, nullptr));
        unsigned char compact[65];
        int recid = 0;
        secp256k1_ecdsa_recoverable_signature_serialize_compact(Context(), compact, &recid, &sig);
        // Bytes 0 to 63 hold r and s; the last carries the recovery id, so id 1 gives 28.
        compact[64] = static_cast<unsigned char>(27 + recid);
        return "0x" + HexOf(std::string_view(reinterpret_cast<const char*>(compact), 65));
    }
};

}  // namespace server::wallet
