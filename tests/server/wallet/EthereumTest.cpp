/*
 * Holds the wallet code's Keccak-256, address spelling, signer recovery and sign-in messages
 * against published values, OpenSSL and signatures made on the spot. The groups build on each
 * other: an address checksum is a Keccak hash, a personal signature covers a Keccak hash of the
 * text, and a sign-in is accepted only when its text parses, matches what was expected and
 * recovers to the right address. TestKey does the signing, so the code under test only ever
 * recovers and compares. Times are passed in as arguments, which keeps every outcome independent
 * of the clock.
 */
#include "server/wallet/Ethereum.hpp"
#include "server/wallet/Keccak.hpp"
#include "server/wallet/SignIn.hpp"
#include "tests/server/wallet/TestKey.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>

namespace server::wallet {
namespace {

// Turns a failed recovery into an empty string, so a test can compare directly with an address and
// a failure shows as a plain mismatch.
std::string Signer(const Hash256& hash, const std::string& signature) {
    auto signer = RecoverSigner(hash, signature);
    return signer ? *signer : std::string();
}

// HexOf takes text, so the hash bytes are viewed as chars without a copy; the view is used only
// within this call, while h is alive.
std::string Hex(const Hash256& h) { return HexOf(std::string_view(reinterpret_cast<const char*>(h.data()), h.size())); }

// These are digests with Keccak's original padding. SHA3-256 pads differently and gives other
// digests for the same inputs, so a mix-up of the two fails on the empty string already.
TEST(Keccak, MatchesPublishedDigests) {
    EXPECT_EQ(Hex(Keccak256("")), "c5d2460186f7233c927e7db2dcc703c0e500b653ca82273b7bfad8045d85a470");
    EXPECT_EQ(Hex(Keccak256("abc")), "4e03657aea45a94fc7d47ba826c8d667c0d1e6e33a64a036ec44f58fa12d6c45");
    EXPECT_EQ(Hex(Keccak256("The quick brown fox jumps over the lazy dog")),
              "4d741b6f1eb29cb2a9b9911c82f56fa8d73b04959d3d9d222895df6c0b28aa15");
    // Function selectors every ERC-721 node answers to.
    EXPECT_EQ(Hex(Keccak256("ownerOf(uint256)")).substr(0, 8), "6352211e");
    // A selector is the first four bytes of the hash, hence eight hex digits. The hashed text has
    // parameter types only; a space or a parameter name would change it.
    EXPECT_EQ(Hex(Keccak256("balanceOf(address)")).substr(0, 8), "70a08231");
    EXPECT_EQ(Hex(Keccak256("transfer(address,uint256)")).substr(0, 8), "a9059cbb");
    EXPECT_EQ(Hex(Keccak256("tokenOfOwnerByIndex(address,uint256)")).substr(0, 8), "2f745c59");
    EXPECT_EQ(Hex(Keccak256("transferFrom(address,address,uint256)")).substr(0, 8), "23b872dd");
    EXPECT_EQ(Hex(Keccak256("mint(address,uint256)")).substr(0, 8), "40c10f19");
}

// The sponge with SHA-3's padding against OpenSSL, across the block edges.
TEST(Keccak, TheSpongeAgreesWithOpenSslAtEveryBlockEdge) {
    // A 256-bit digest absorbs 200 - 2 * 32 = 136 bytes a block. 135 leaves one byte, where both
    // ends of the padding must share it; 136 fills the block, so the padding needs a block of its
    // own; 271 to 273 repeat this at the second edge.
    for (std::size_t length : {0, 1, 135, 136, 137, 271, 272, 273, 1000, 4096}) {
        std::string input(length, '\0');
        // The bytes run 7, 38, 69 and so on and repeat only after 256, so two neighbouring blocks
        // differ and swapping or dropping one changes the digest.
        for (std::size_t i = 0; i < length; ++i) input[i] = static_cast<char>((i * 31 + 7) & 0xff);
        unsigned char digest[32];
        unsigned int size = 0;
        ASSERT_EQ(EVP_Digest(input.data(), input.size(), digest, &size, EVP_sha3_256(), nullptr), 1);
        Hash256 expected;
        std::copy(digest, digest + 32, expected.begin());
        EXPECT_EQ(Sha3_256(input), expected) << "length " << length;
    }
}

TEST(EthereumAddress, ChecksumsAndParsing) {
    // The examples of EIP-55.
    for (const char* spelled : {"0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed", "0xfB6916095ca1df60bB79Ce92cE3Ea74c37c5d359",
                                "0xdbF03B407c01E7cD3CBea99509d93f8DDDC8C6FB", "0xD1220A0cf47c7B9Be7A2E6BA89F429762e7b9aDb"}) {
        // Lower case is the form ParseAddress returns for either spelling, and the form
        // ChecksumAddress respells here. The cast to unsigned char is needed because std::tolower
        // is undefined for negative values.
        std::string lower(spelled);
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(ChecksumAddress(lower), spelled);
        EXPECT_EQ(ParseAddress(spelled), lower);
        EXPECT_EQ(ParseAddress(lower), lower);
    }
    struct Case {
        const char* text;
        bool ok;
    };
    // Mixed case claims a checksum and must match it exactly. The address without a prefix has two
    // extra digits to reach the full 42 characters, so its length alone does not give it away.
    const Case cases[] = {
        {"0x5AAEB6053F3E94C9B9A09F33669435E7EF1BEAED", true},   // one case: no checksum to hold
        {"0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAeD", false},  // one letter's case off
        {"0x5aaeb6053f3e94c9b9a09f33669435e7ef1beae", false},   // 39 digits
        {"5aaeb6053f3e94c9b9a09f33669435e7ef1beaed00", false},  // no prefix
        {"0x5aaeb6053f3e94c9b9a09f33669435e7ef1beaeg", false},  // not hex
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseAddress(c.text).has_value(), c.ok) << c.text;
}

TEST(EthereumSignature, RecoversTheSignerOfPublishedAndFreshSignatures) {
    // Private key 1 and a web3 documentation key: their addresses are public.
    EXPECT_EQ(TestKey("0000000000000000000000000000000000000000000000000000000000000001").address,
              "0x7e5f4552091a69125d5dfcb7b8c2659029395bdf");
    const TestKey docs("4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318");
    EXPECT_EQ(docs.address, "0xa0bd0ba28d4ae8a9103fa8f3e46cb535b6b16f6a");
    // The documented personal_sign of "Some data" with that key.
    EXPECT_EQ(Hex(PersonalMessageHash("Some data")), "1da44b586eb0729ff70a73c326926f6ed5a25f5b056e7f47fbc6e58d86871655");
    // 65 bytes as 130 hex digits: 32 of r, 32 of s and a last byte v. Here v is 1c, which is 28,
    // meaning recovery id 1.
    const std::string published =
        "0xb91467e570a6466aa9e9876cbcd013baba02900b8979d43fe208a4a4f339f5fd6007e74cd82e037b800186422fc2da167c747ef045e5d1"
        "8a5f5d4300f8e1a0291c";
    EXPECT_EQ(Signer(PersonalMessageHash("Some data"), published), docs.address);
    EXPECT_EQ(docs.PersonalSign("Some data"), published);  // RFC 6979 makes it the same signature

    const std::string fresh = docs.PersonalSign("hello\nworld");
    EXPECT_EQ(Signer(PersonalMessageHash("hello\nworld"), fresh), docs.address);
    // The hash covers every character, so a space in place of the newline must not lead back to
    // the same address.
    EXPECT_NE(Signer(PersonalMessageHash("hello world"), fresh), docs.address);

    std::string v01 = fresh;  // v as 0/1, as some wallets send it
    // v is the last two digits: 1b (27) becomes 00 and 1c (28) becomes 01. Both spellings name the
    // same recovery id, so the signer must not change.
    v01.replace(v01.size() - 2, 2, fresh.substr(fresh.size() - 2) == "1b" ? "00" : "01");
    EXPECT_EQ(Signer(PersonalMessageHash("hello\nworld"), v01), docs.address);
    // In turn: v missing, v of 29, which is neither accepted form, the right length but not hex,
    // and r and s of zero, which no ECDSA signature may have.
    for (const std::string& bad : {fresh.substr(0, fresh.size() - 2), fresh.substr(0, fresh.size() - 2) + "1d",
                                   std::string("0x") + std::string(130, 'z'), std::string("0x") + std::string(130, '0')})
        EXPECT_FALSE(RecoverSigner(PersonalMessageHash("hello\nworld"), bad)) << bad;
}

// Issued() is the message as the server hands it out and Expected() what it remembers of it. They
// agree in every shared field, so a test that alters one thing knows what caused the refusal.
class SignInCheck : public ::testing::Test {
protected:
    const TestKey key{"4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318"};
    const TestKey other{"0000000000000000000000000000000000000000000000000000000000000002"};
    const std::int64_t now = 1'798'000'000'000;

    SignInMessage Issued() const {
        SignInMessage m;
        m.domain = "127.0.0.1:8080";
        // The message spells the address with its checksum, while Expected() holds key.address in
        // lower case; verification has to bring the two together.
        m.address = ChecksumAddress(key.address);
        m.statement = "Connect this wallet to Brightpip.";
        m.uri = "http://127.0.0.1:8080/connect-wallet";
        m.chainId = 1337;
        m.nonce = "k3Zq81LmNw0pR7tY";
        m.issuedAtMs = now;
        m.expirationMs = now + 300'000;
        return m;
    }
    SignInExpectation Expected() const {
        return SignInExpectation{"127.0.0.1:8080", key.address, "http://127.0.0.1:8080/connect-wallet", 1337,
                                 "k3Zq81LmNw0pR7tY"};
    }
};

TEST_F(SignInCheck, TheTextHasTheStandardLayoutAndReadsBack) {
    SignInMessage m = Issued();
    m.issuedAtMs = 1'633'019'124'000;
    // 300.5 seconds after the issue time. A fraction is written with three digits, and a whole
    // second, as in Issued At, without any.
    m.expirationMs = 1'633'019'424'500;
    m.resources = {"https://example.com/a"};
    const std::string text = SignInText(m);
    EXPECT_EQ(text,
              "127.0.0.1:8080 wants you to sign in with your Ethereum account:\n"
              "0x2c7536E3605D9C16a7a3D7b1898e529396a65c23\n\n"
              "Connect this wallet to Brightpip.\n\n"
              "URI: http://127.0.0.1:8080/connect-wallet\n"
              "Version: 1\n"
              "Chain ID: 1337\n"
              "Nonce: k3Zq81LmNw0pR7tY\n"
              "Issued At: 2021-09-30T16:25:24Z\n"
              "Expiration Time: 2021-09-30T16:30:24.500Z\n"
              "Resources:\n"
              "- https://example.com/a");
    auto back = ParseSignIn(text);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->domain, m.domain);
    EXPECT_EQ(back->issuedAtMs, m.issuedAtMs);
    EXPECT_EQ(back->expirationMs, m.expirationMs);
    EXPECT_EQ(back->resources, m.resources);
    // Comparing the rewritten text also covers the fields not compared one by one above, such as
    // the nonce and the chain.
    EXPECT_EQ(SignInText(*back), text);

    m.statement.clear();  // no statement: two empty lines
    // The first newline ends the address line and the other two are the empty lines, so the reader
    // can tell a missing statement from a missing line.
    EXPECT_NE(SignInText(m).find("96a65c23\n\n\nURI: "), std::string::npos);
    EXPECT_TRUE(ParseSignIn(SignInText(m)));
}

TEST_F(SignInCheck, DateTimesOfOtherZonesAndBadOnes) {
    EXPECT_EQ(ParseRfc3339("2021-09-30T16:25:24Z"), 1'633'019'124'000);
    // 18:25:24 at +02:00 is 16:25:24 UTC, and .25 is a fraction of a second, so it adds 250 ms and
    // not 25.
    EXPECT_EQ(ParseRfc3339("2021-09-30T18:25:24.25+02:00"), 1'633'019'124'250);
    EXPECT_EQ(ParseRfc3339("2024-02-29T00:00:00Z"), 1'709'164'800'000);
    EXPECT_EQ(Rfc3339(1'709'164'800'000), "2024-02-29T00:00:00Z");
    for (const char* bad : {"2023-02-29T00:00:00Z", "2021-09-30 16:25:24Z", "2021-09-30T16:25:24", "2021-13-01T00:00:00Z",
                            "2021-09-30T16:25:24Zjunk", "2021-09-30T16:25:24.Z"})
        EXPECT_FALSE(ParseRfc3339(bad)) << bad;
}

TEST_F(SignInCheck, ReaderRefusesWhatIsNotExactlyTheLayout) {
    const std::string good = SignInText(Issued());
    // If the pattern is not in the text, find gives npos and replace throws, so a case that has
    // gone stale cannot pass the unchanged text along.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = good;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    // Each entry breaks one rule of the layout. The reader is stricter than ParseAddress: an
    // address in lower case is refused here, since the message must spell the checksum.
    const std::string cases[] = {
        replaced(" wants you to sign in", " wants you to sign into"),
        replaced("0x2c7536E3605D9C16a7a3D7b1898e529396a65c23", "0xa0bd0ba28d4ae8a9103fa8f3e46cb535b6b16f6a"),
        replaced("Version: 1", "Version: 2"),
        replaced("Chain ID: 1337", "Chain ID: 01337"),
        replaced("Nonce: k3Zq81LmNw0pR7tY", "Nonce: short"),
        replaced("Issued At: ", "Issued At: yesterday "),
        replaced("\nURI:", "\r\nURI:"),
        replaced("URI: ", "Extra: x\nURI: "),
        good + "\nUnexpected: line",
        good + "\n",
    };
    for (const std::string& text : cases) EXPECT_FALSE(ParseSignIn(text)) << text;
}

TEST_F(SignInCheck, OnlyTheIssuedMessageSignedByItsAddressInTimePasses) {
    const std::string text = SignInText(Issued());
    auto verified = VerifySignIn(text, key.PersonalSign(text), Expected(), now + 1000);
    ASSERT_TRUE(verified) << verified.error();
    EXPECT_EQ(*verified, key.address);

    struct Case {
        const char* what;
        std::string text;
        std::string signature;
        SignInExpectation expected;
        std::int64_t at;
    };
    // Starts from a matching expectation and lets the caller change one field, so every other
    // check would still hold.
    auto with = [&](auto change) {
        SignInExpectation e = Expected();
        change(e);
        return e;
    };
    // The expiry is optional in the message type, but a sign-in without one is refused even when
    // its signature is good.
    SignInMessage noExpiry = Issued();
    noExpiry.expirationMs.reset();
    SignInMessage future = Issued();
    // The expiry moves along with the issue time, so the message is refused for being dated an
    // hour ahead and not for having run out.
    future.issuedAtMs = now + 3'600'000;
    future.expirationMs = now + 7'200'000;
    SignInMessage notYet = Issued();
    notYet.notBeforeMs = now + 60'000;
    // Apart from the first and last cases, the signature is genuine for the text shown. The
    // expired case is checked at exactly the expiration time, so that moment no longer counts as
    // valid.
    const Case cases[] = {
        {"another key", text, other.PersonalSign(text), Expected(), now},
        {"expired", text, key.PersonalSign(text), Expected(), now + 300'000},
        {"another nonce", text, key.PersonalSign(text), with([](auto& e) { e.nonce = "differentNonce1"; }), now},
        {"another domain", text, key.PersonalSign(text), with([](auto& e) { e.domain = "evil.example"; }), now},
        {"another chain", text, key.PersonalSign(text), with([](auto& e) { e.chainId = 1; }), now},
        {"another page", text, key.PersonalSign(text), with([](auto& e) { e.uri = "http://x/connect-wallet"; }), now},
        {"another address", text, key.PersonalSign(text), with([&](auto& e) { e.address = other.address; }), now},
        {"no expiry", SignInText(noExpiry), key.PersonalSign(SignInText(noExpiry)), Expected(), now},
        {"dated ahead", SignInText(future), key.PersonalSign(SignInText(future)), Expected(), now},
        {"not before", SignInText(notYet), key.PersonalSign(SignInText(notYet)), Expected(), now},
        {"signature of other text", text, key.PersonalSign(text + " "), Expected(), now},
    };
    for (const Case& c : cases) EXPECT_FALSE(VerifySignIn(c.text, c.signature, c.expected, c.at)) << c.what;
}

}  // namespace
}  // namespace server::wallet
