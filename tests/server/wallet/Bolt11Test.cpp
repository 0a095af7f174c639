/*
 * Checks the Lightning invoice decoder against the published BOLT #11 examples, valid and invalid,
 * and against invoices altered on the spot. The altered ones are made by decoding a good invoice
 * into 5-bit words, inserting fields and encoding it again with a fresh checksum, so the decoder
 * gets past the checksum and has to judge the fields and the signature. The signature covers the
 * prefix and all words before it, so an inserted field changes which key it belongs to. A last
 * test checks the Bech32 coding that these alterations rely on.
 */
#include "server/wallet/Bolt11.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace server::wallet {
namespace {

// The payment hash that nearly all examples share: 32 bytes as 64 lower-case hex digits, the form
// in which the decoder returns it.
const std::string kHash = "0001020304050607080900010203040506070809000102030405060708090102";
// Every example is signed by this node.
const std::string kPayee = "03e7156ae33b0a208d0744199163177e909e80176e55d97a2f221ede0f934dd9ad";
// The hash that the two examples with a hashed description carry in place of a text.
const std::string kCakeHash = "3925b6f67e2c340036ed12093dd44e0368df1b6ea26c53dbe4811f58fd5db8c1";

// The examples of BOLT #11.
TEST(Bolt11, DecodesTheSpecificationsExamples) {
    // An empty amount means that the payer chooses it, which differs from zero. In each case
    // either the description or its hash is set, and the other must come back empty.
    struct Case {
        const char* what;
        const char* invoice;
        std::string network;
        std::optional<std::int64_t> amountMsat;
        std::string paymentHash;
        std::optional<std::string> description;
        std::optional<std::string> descriptionHash;
        std::int64_t expiry;
    };
    // Amounts are in millisatoshi, and one bitcoin is 100,000,000,000 of them. So 2500u is 2500
    // millionths, or 250,000,000; 20m is 20 thousandths, or 2,000,000,000; and a p is a tenth of a
    // millisatoshi, so 9678785340p gives 967,878,534. An expiry of 3600 is the default for an
    // invoice that names none.
    const Case cases[] = {
        {"donation of any amount",
         "lnbc1pvjluezpp5qqqsyqcyq5rqwzqfqqqsyqcyq5rqwzqfqqqsyqcyq5rqwzqfqypqdpl2pkx2ctnv5sxxmmwwd5kgetjypeh2ursdae8g6twvus8g6rfwvs8qun0dfjkxaq8rkx3yf5tcsyz3d73gafnh3cax9rn449d9p5uxz9ezhhypd0elx87sjle52x86fux2ypatgddc6k63n7erqz25le42c4u4ecky03ylcqca784w",
         "bc", std::nullopt, kHash, "Please consider supporting this project", std::nullopt, 3600},
        {"a cup of coffee within a minute",
         "lnbc2500u1pvjluezpp5qqqsyqcyq5rqwzqfqqqsyqcyq5rqwzqfqqqsyqcyq5rqwzqfqypqdq5xysxxatsyp3k7enxv4jsxqzpuaztrnwngzn3kdzw5hydlzf03qdgm2hdq27cqv3agm2awhz5se903vruatfhq77w3ls4evs3ch9zw97j25emudupq63nyw24cg27h2rspfj9srp",
         "bc", 250'000'000, kHash, "1 cup coffee", std::nullopt, 60},
        {"utf-8 description",
         "lnbc2500u1pvjluezpp5qqqsyqcyq5rqwzqfqqqsyqcyq5rqwzqfqqqsyqcyq5rqwzqfqypqdpquwpc4curk03c9wlrswe78q4eyqc7d8d0xqzpuyk0sg5g70me25alkluzd2x62aysf2pyy8edtjeevuv4p2d5p76r4zkmneet7uvyakky2zr4cusd45tftc9c5fh0nnqpnl2jfll544esqchsrny",
         "bc", 250'000'000, kHash, "\xe3\x83\x8a\xe3\x83\xb3\xe3\x82\xbb\xe3\x83\xb3\xe3\x82\xb9 1\xe6\x9d\xaf", std::nullopt, 60},
        {"hashed description",
         "lnbc20m1pvjluezpp5qqqsyqcyq5rqwzqfqqqsyqcyq5rqwzqfqqqsyqcyq5rqwzqfqypqhp58yjmdan79s6qqdhdzgynm4zwqd5d7xmw5fk98klysy043l2ahrqscc6gd6ql3jrc5yzme8v4ntcewwz5cnw92tz0pc8qcuufvq7khhr8wpald05e92xw006sq94mg8v2ndf4sefvf9sygkshp5zfem29trqq2yxxz7",
         "bc", 2'000'000'000, kHash, std::nullopt, kCakeHash, 3600},
        {"testnet with a fallback address",
         "lntb20m1pvjluezhp58yjmdan79s6qqdhdzgynm4zwqd5d7xmw5fk98klysy043l2ahrqspp5qqqsyqcyq5rqwzqfqqqsyqcyq5rqwzqfqqqsyqcyq5rqwzqfqypqfpp3x9et2e20v6pu37c5d9vax37wxq72un98kmzzhznpurw9sgl2v0nklu2g4d0keph5t7tj9tcqd8rexnd07ux4uv2cjvcqwaxgj7v4uwn5wmypjd5n69z2xm3xgksg28nwht7f6zspwp3f9t",
         "tb", 2'000'000'000, kHash, std::nullopt, kCakeHash, 3600},
        {"pico-bitcoin amount, a week, route hints",
         "lnbc9678785340p1pwmna7lpp5gc3xfm08u9qy06djf8dfflhugl6p7lgza6dsjxq454gxhj9t7a0sd8dgfkx7cmtwd68yetpd5s9xar0wfjn5gpc8qhrsdfq24f5ggrxdaezqsnvda3kkum5wfjkzmfqf3jkgem9wgsyuctwdus9xgrcyqcjcgpzgfskx6eqf9hzqnteypzxz7fzypfhg6trddjhygrcyqezcgpzfysywmm5ypxxjemgw3hxjmn8yptk7untd9hxwg3q2d6xjcmtv4ezq7pqxgsxzmnyyqcjqmt0wfjjq6t5v4khxxqyjw5qcqp2rzjq0gxwkzc8w6323m55m4jyxcjwmy7stt9hwkwe2qxmy8zpsgg7jcuwz87fcqqeuqqqyqqqqlgqqqqn3qq9qn07ytgrxxzad9hc4xt3mawjjt8znfv8xzscs7007v9gh9j569lencxa8xeujzkxs0uamak9aln6ez02uunw6rd2ht2sqe4hz8thcdagpleym0j",
         "bc", 967'878'534, "462264ede7e14047e9b249da94fefc47f41f7d02ee9b091815a5506bc8abf75f",
         "Blockstream Store: 88.85 USD for Blockstream Ledger Nano S x 1, \"Back In My Day\" Sticker x 2, \"I Got "
         "Lightning Working\" Sticker x 2 and 1 more items",
         std::nullopt, 604800},
        {"payment secret and features",
         "lnbc25m1pvjluezpp5qqqsyqcyq5rqwzqfqqqsyqcyq5rqwzqfqqqsyqcyq5rqwzqfqypqdq5vdhkven9v5sxyetpdeessp5zyg3zyg3zyg3zyg3zyg3zyg3zyg3zyg3zyg3zyg3zyg3zyg3zygs9q5sqqqqqqqqqqqqqqqpqsq67gye39hfg3zd8rgc80k32tvy9xk2xunwm5lzexnvpx6fd77en8qaq424dxgt56cag2dpt359k3ssyhetktkpqh24jqnjyw6uqd08sgptq44qu",
         "bc", 2'500'000'000, kHash, "coffee beans", std::nullopt, 3600},
        {"all upper case",
         "LNBC25M1PVJLUEZPP5QQQSYQCYQ5RQWZQFQQQSYQCYQ5RQWZQFQQQSYQCYQ5RQWZQFQYPQDQ5VDHKVEN9V5SXYETPDEESSP5ZYG3ZYG3ZYG3ZYG3ZYG3ZYG3ZYG3ZYG3ZYG3ZYG3ZYG3ZYG3ZYGS9Q5SQQQQQQQQQQQQQQQPQSQ67GYE39HFG3ZD8RGC80K32TVY9XK2XUNWM5LZEXNVPX6FD77EN8QAQ424DXGT56CAG2DPT359K3SSYHETKTKPQH24JQNJYW6UQD08SGPTQ44QU",
         "bc", 2'500'000'000, kHash, "coffee beans", std::nullopt, 3600},
    };
    for (const Case& c : cases) {
        auto inv = DecodeBolt11(c.invoice);
        // Stops the test on failure, because the checks below dereference the result.
        ASSERT_TRUE(inv) << c.what << ": " << inv.error();
        EXPECT_EQ(inv->network, c.network) << c.what;
        EXPECT_EQ(inv->amountMsat, c.amountMsat) << c.what;
        EXPECT_EQ(inv->paymentHash, c.paymentHash) << c.what;
        EXPECT_EQ(inv->description, c.description) << c.what;
        EXPECT_EQ(inv->descriptionHash, c.descriptionHash) << c.what;
        EXPECT_EQ(inv->expirySeconds, c.expiry) << c.what;
        // 65 bytes in hex: the 64-byte signature and one byte for the recovery id.
        EXPECT_EQ(inv->signature.size(), 130u) << c.what;
        // These invoices don't name their payee, so the key is recovered from the signature. A
        // match therefore also shows that the right data was hashed.
        EXPECT_EQ(inv->payeeNodeId, kPayee) << c.what;
    }
    // Picks examples by position, 6 for the payment secret and 5 for the pico-bitcoin amount, so a
    // case inserted before them shifts these indexes.
    auto secret = DecodeBolt11(cases[6].invoice);
    // The secret is 32 bytes of 0x11, which is 64 times the digit 1 in hex.
    EXPECT_EQ(secret->paymentSecret, std::string(64, '1'));
    EXPECT_EQ(secret->timestamp, 1496314658);
    EXPECT_EQ(DecodeBolt11(cases[5].invoice)->minFinalCltvExpiry, 10);
}

TEST(Bolt11, RefusesTheSpecificationsInvalidExamples) {
    // Each text is broken in one way named above it, and most of them have a valid checksum, so
    // the decoder must find the fault further in. For the sub-millisatoshi one, 2500000001p is
    // 250,000,000.1 millisatoshi, which has no whole value and must be refused rather than
    // rounded.
    const char* invalid[] = {
        // unknown required feature 100
        "lnbc25m1pvjluezpp5qqqsyqcyq5rqwzqfqqqsyqcyq5rqwzqfqqqsyqcyq5rqwzqfqypqdq5vdhkven9v5sxyetpdeessp5zyg3zyg3zyg3zyg3zyg3zyg3zyg3zyg3zyg3zyg3zyg3zyg3zygs9q4psqqqqqqqqqqqqqqqpqsqq40wa3khl49yue3zsgm26jrepqr2eghqlx86rttutve3ugd05em86nsefzh4pfurpd9ek9w2vp95zxqnfe2u7ckudyahsa52q66tgzcp6t2dyk",
        // a signature from which no key can be recovered
        "lnbc2500u1pvjluezpp5qqqsyqcyq5rqwzqfqqqsyqcyq5rqwzqfqqqsyqcyq5rqwzqfqypqdq5xysxxatsyp3k7enxv4jsxqzpuaxtrnwngzn3kdzw5hydlzf03qdgm2hdq27cqv3agm2awhz5se903vruatfhq77w3ls4evs3ch9zw97j25emudupq63nyw24cg27h2rspk28uwq",
        // bad checksum
        "lnbc2500u1pvjluezpp5qqqsyqcyq5rqwzqfqqqsyqcyq5rqwzqfqqqsyqcyq5rqwzqfqypqdpquwpc4curk03c9wlrswe78q4eyqc7d8d0xqzpuyk0sg5g70me25alkluzd2x62aysf2pyy8edtjeevuv4p2d5p76r4zkmneet7uvyakky2zr4cusd45tftc9c5fh0nnqpnl2jfll544esqchsrnt",
        // no separator
        "pvjluezpp5qqqsyqcyq5rqwzqfqqqsyqcyq5rqwzqfqqqsyqcyq5rqwzqfqypqdpquwpc4curk03c9wlrswe78q4eyqc7d8d0xqzpuyk0sg5g70me25alkluzd2x62aysf2pyy8edtjeevuv4p2d5p76r4zkmneet7uvyakky2zr4cusd45tftc9c5fh0nnqpnl2jfll544esqchsrny",
        // mixed case
        "LNBC2500u1pvjluezpp5qqqsyqcyq5rqwzqfqqqsyqcyq5rqwzqfqqqsyqcyq5rqwzqfqypqdpquwpc4curk03c9wlrswe78q4eyqc7d8d0xqzpuyk0sg5g70me25alkluzd2x62aysf2pyy8edtjeevuv4p2d5p76r4zkmneet7uvyakky2zr4cusd45tftc9c5fh0nnqpnl2jfll544esqchsrny",
        // too short
        "lnbc1pvjluezpp5qqqsyqcyq5rqwzqfqqqsyqcyq5rqwzqfqqqsyqcyq5rqwzqfqypqdpl2pkx2ctnv5sxxmmwwd5kgetjypeh2ursdae8g6na6hlh",
        // invalid multiplier
        "lnbc2500x1pvjluezpp5qqqsyqcyq5rqwzqfqqqsyqcyq5rqwzqfqqqsyqcyq5rqwzqfqypqdq5xysxxatsyp3k7enxv4jsxqzpujr6jxr9gq9pv6g46y7d20jfkegkg4gljz2ea2a3m9lmvvr95tq2s0kvu70u3axgelz3kyvtp2ywwt0y8hkx2869zq5dll9nelr83zzqqpgl2zg",
        // sub-millisatoshi precision
        "lnbc2500000001p1pvjluezpp5qqqsyqcyq5rqwzqfqqqsyqcyq5rqwzqfqqqsyqcyq5rqwzqfqypqdq5xysxxatsyp3k7enxv4jsxqzpu7hqtk93pkf7sw55rdv4k9z2vj050rxdr6za9ekfs3nlt5lr89jqpdmxsmlj9urqumg0h9wzpqecw7th56tdms40p2ny9q4ddvjsedzcplva53s",
        // not an invoice at all
        "bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4",
        "",
    };
    // Prints the text on failure, since the loop gives the cases no names.
    for (const char* text : invalid) EXPECT_FALSE(DecodeBolt11(text)) << text;
}

// Fields of a length their type never has are skipped, not taken.
TEST(Bolt11, SkipsFieldsOfTheWrongLength) {
    const std::string coffee =
        "lnbc25m1pvjluezpp5qqqsyqcyq5rqwzqfqqqsyqcyq5rqwzqfqqqsyqcyq5rqwzqfqypqdq5vdhkven9v5sxyetpdeessp5zyg3zyg3zyg3zyg3zyg3zyg3zyg3zyg3zyg3zyg3zyg3zyg3zygs9q5sqqqqqqqqqqqqqqqpqsq67gye39hfg3zd8rgc80k32tvy9xk2xunwm5lzexnvpx6fd77en8qaq424dxgt56cag2dpt359k3ssyhetktkpqh24jqnjyw6uqd08sgptq44qu";
    // The words come back without the checksum; Encode computes a new one for the changed list
    // below.
    auto decoded = bech32::Decode(coffee);
    ASSERT_TRUE(decoded);
    // The first seven words are the 35-bit timestamp. Tagged fields start right after it, so the
    // wrong ones go in here and are met before the real ones.
    std::vector<std::uint8_t> words(decoded->words.begin(), decoded->words.begin() + 7);
    // A 51-word payment hash and a 53-word description hash of all ones, before the real fields.
    for (auto [type, length] : {std::pair<std::uint8_t, std::uint8_t>{1, 51}, std::pair<std::uint8_t, std::uint8_t>{23, 53}}) {
        words.push_back(type);
        // A field's length takes two words, high part first: 51 is 1 and 19, 53 is 1 and 21. Both
        // types hold 32 bytes, which is 52 words, so these are one too short and one too long.
        words.push_back(static_cast<std::uint8_t>(length >> 5));
        words.push_back(static_cast<std::uint8_t>(length & 31));
        words.insert(words.end(), length, 31);
    }
    words.insert(words.end(), decoded->words.begin() + 7, decoded->words.end());
    // The old signature no longer fits the changed data. Without a named payee the decoder just
    // recovers some other key, so the invoice still decodes, and the payee is left unchecked here.
    auto inv = DecodeBolt11(bech32::Encode(decoded->hrp, words));
    ASSERT_TRUE(inv) << inv.error();
    // Had the short field been taken, this would hold its ones, or the real hash would look like a
    // duplicate.
    EXPECT_EQ(inv->paymentHash, kHash);
    // This invoice has a plain description and no hash of its own, so any value here could come
    // only from the malformed field.
    EXPECT_FALSE(inv->descriptionHash);
    EXPECT_EQ(inv->description, "coffee beans");
}

// With an `n` field the signature must be that key's; an added field breaks it.
TEST(Bolt11, ANamedPayeeMustHaveSignedTheInvoice) {
    const std::string coffee =
        "lnbc2500u1pvjluezpp5qqqsyqcyq5rqwzqfqqqsyqcyq5rqwzqfqqqsyqcyq5rqwzqfqypqdq5xysxxatsyp3k7enxv4jsxqzpuaztrnwngzn3kdzw5hydlzf03qdgm2hdq27cqv3agm2awhz5se903vruatfhq77w3ls4evs3ch9zw97j25emudupq63nyw24cg27h2rspfj9srp";
    auto decoded = bech32::Decode(coffee);
    ASSERT_TRUE(decoded);
    // The signature is the last 104 words: 65 bytes are 520 bits, at 5 bits a word.
    const std::size_t signatureAt = decoded->words.size() - 104;
    // Rebuilds the invoice with the given key as its named payee and decodes it. The field has to
    // go in before the signature, whose place is fixed at the end, and the old signature is kept
    // as it was.
    auto withPayee = [&](const std::string& keyHex) {
        std::vector<std::uint8_t> bytes;
        // Turns two hex digits at a time into a byte, giving the 33 bytes of a compressed public
        // key.
        for (std::size_t i = 0; i < keyHex.size(); i += 2) bytes.push_back(static_cast<std::uint8_t>(std::stoi(keyHex.substr(i, 2), nullptr, 16)));
        std::vector<std::uint8_t> words(decoded->words.begin(), decoded->words.begin() + static_cast<std::ptrdiff_t>(signatureAt));
        words.push_back(19);  // 'n', 53 words
        // The length 53 in two words: 1 x 32 + 21. The key's 264 bits need 53 words, the last one
        // padded with a single bit.
        words.push_back(1);
        words.push_back(21);
        const auto keyWords = bech32::ToWords(bytes);
        words.insert(words.end(), keyWords.begin(), keyWords.end());
        words.insert(words.end(), decoded->words.begin() + static_cast<std::ptrdiff_t>(signatureAt), decoded->words.end());
        return DecodeBolt11(bech32::Encode(decoded->hrp, words));
    };
    // The signed data now holds the n field too: neither key verifies.
    EXPECT_FALSE(withPayee(kPayee));
    auto other = withPayee("029e03a901b85534ff1e92c43c74431f7ce72046060fcf7a95c37e148f78c77255");
    // A success has no error() to read, so the test stops here if the invoice was accepted. The
    // text then shows that the signature check refused it and not the parsing of the field.
    ASSERT_FALSE(other);
    EXPECT_NE(other.error().find("not the payee's"), std::string::npos) << other.error();
    // The untouched invoice still gives the real payee, so the refusals above come from the added
    // field.
    EXPECT_EQ(DecodeBolt11(coffee)->payeeNodeId, kPayee);
}

TEST(Bech32, EncodesWhatItDecodes) {
    // Includes 0 and 31, the ends of the 5-bit range.
    const std::vector<std::uint8_t> words{0, 31, 7, 15, 1, 2, 3};
    // The prefix itself contains a 1, which is also the separator. Decoding must split at the last
    // 1, or the prefix would come back as "lnbc".
    const std::string text = bech32::Encode("lnbc10n", words);
    auto back = bech32::Decode(text);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->hrp, "lnbc10n");
    EXPECT_EQ(back->words, words);
    std::string flipped = text;
    // Swaps the last checksum character for another valid one, q for p and anything else for q, so
    // the text surely changes and still uses the Bech32 alphabet. It is then the checksum that
    // must refuse it.
    flipped[flipped.size() - 1] = flipped.back() == 'q' ? 'p' : 'q';
    EXPECT_FALSE(bech32::Decode(flipped));
}

}  // namespace
}  // namespace server::wallet
