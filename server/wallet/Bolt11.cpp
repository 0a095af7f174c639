/*
 * Turns the text of a Lightning invoice into a checked Bolt11Invoice, and holds the bech32 coding
 * that this rests on. bech32::Decode verifies the checksum and yields a lower-case prefix and a
 * row of 5-bit words. DecodeBolt11 then reads chain and amount from the prefix, the timestamp from
 * the first words, the tagged fields after it and the signature from the last 104 words. The
 * signature is tested last, over the prefix and every word before it, so a successful result has
 * passed all the earlier checks as well. Apart from one shared secp256k1 context, the functions
 * keep no state between calls.
 */
#include "server/wallet/Bolt11.hpp"

#include <openssl/sha.h>
#include <secp256k1.h>
#include <secp256k1_recovery.h>

#include <algorithm>
#include <cctype>

namespace server::wallet {
namespace {

// A character's position is its 5-bit value: 'q' is 0, 'p' is 1, 'l' is 31. Decoding searches this
// string and encoding indexes it, so its order must not change.
constexpr std::string_view kCharset = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";
constexpr std::size_t kChecksumWords = 6;
constexpr std::size_t kSignatureWords = 104;  // 65 bytes
constexpr std::size_t kTimestampWords = 7;    // 35 bits
// 100,000,000 satoshis of 1,000 millisatoshis each.
constexpr std::int64_t kMsatPerBtc = 100'000'000'000;
// Feature bits this reader knows of; an even (required) bit above them is refused.
constexpr int kHighestKnownFeature = 49;

// The bech32 checksum: a 30-bit remainder updated one 5-bit value at a time. Decode and Encode
// both depend on its start value of 1.
std::uint32_t Polymod(const std::vector<std::uint8_t>& values) {
    static constexpr std::uint32_t kGen[] = {0x3b6a57b2, 0x26508e6d, 0x1ea119fa, 0x3d4233dd, 0x2a1462b3};
    std::uint32_t chk = 1;
    for (std::uint8_t v : values) {
        const std::uint32_t top = chk >> 25;
        // Clearing the top five bits before the shift keeps the remainder within 30 bits. The bits
        // removed, saved in `top`, choose which constants are mixed back in.
        chk = ((chk & 0x1ffffff) << 5) ^ v;
        for (int i = 0; i < 5; ++i)
            if ((top >> i) & 1) chk ^= kGen[i];
    }
    return chk;
}

// Brings the prefix into the checksum: the high three bits of each character, a zero, then the low
// five bits. "bc" becomes 3, 3, 0, 2, 3.
std::vector<std::uint8_t> HrpExpand(const std::string& hrp) {
    std::vector<std::uint8_t> out;
    out.reserve(hrp.size() * 2 + 1);
    for (char c : hrp) out.push_back(static_cast<std::uint8_t>(c) >> 5);
    out.push_back(0);
    for (char c : hrp) out.push_back(static_cast<std::uint8_t>(c) & 31);
    return out;
}

// Values of `fromBits` bits regrouped into values of `toBits` bits; with
// `pad` a last partial group is kept, zero-filled.
std::vector<std::uint8_t> Regroup(const std::uint8_t* values, std::size_t count, int fromBits, int toBits, bool pad) {
    std::vector<std::uint8_t> out;
    std::uint32_t acc = 0;
    int bits = 0;
    const std::uint32_t mask = (1u << toBits) - 1;
    for (std::size_t i = 0; i < count; ++i) {
        // acc is never cleared. Old bits drift off the top, and only the lowest `bits` bits count,
        // at most 12 for the 5-to-8 and 8-to-5 conversions used here. Input values must not have
        // bits set above fromBits.
        acc = (acc << fromBits) | values[i];
        bits += fromBits;
        while (bits >= toBits) {
            bits -= toBits;
            // Going from 5 to 8 bits, the words 1 and 4 make 36 in ten bits: 36 >> 2 gives the
            // byte 9, and two bits wait for the next word.
            out.push_back(static_cast<std::uint8_t>((acc >> bits) & mask));
        }
    }
    // Going from 8 to 5 bits, the byte 255 gives 31 and leaves three one-bits, which are shifted
    // up by two to make 28.
    if (pad && bits > 0) out.push_back(static_cast<std::uint8_t>((acc << (toBits - bits)) & mask));
    return out;
}

// Reads words as one big-endian number, so 1 and 20 give 52. The caller must keep the range inside
// `words` and the count small enough for 63 bits; the longest read here is ten words, 50 bits.
std::int64_t Number(const std::vector<std::uint8_t>& words, std::size_t from, std::size_t count) {
    std::int64_t n = 0;
    for (std::size_t i = from; i < from + count; ++i) n = (n << 5) | words[i];
    return n;
}

// 5-bit words to bytes; the last partial byte's padding is dropped.
std::vector<std::uint8_t> Bytes(const std::vector<std::uint8_t>& words, std::size_t from, std::size_t count) {
    // 52 words are 260 bits, giving 32 bytes with four bits dropped; 53 words give 33 bytes, and
    // the 104 signature words give exactly 65.
    return Regroup(words.data() + from, count, 5, 8, false);
}

// "2500u" -> 250,000,000 msat; empty -> none.
Result<std::optional<std::int64_t>> Amount(std::string_view text) {
    using R = Result<std::optional<std::int64_t>>;
    // No amount is a valid answer and differs from a failure: the payer chooses the sum.
    if (text.empty()) return R::Ok(std::nullopt);
    std::string_view digits = text;
    char multiplier = 0;
    if (!std::isdigit(static_cast<unsigned char>(text.back()))) {
        multiplier = text.back();
        digits = text.substr(0, text.size() - 1);
    }
    // A lone multiplier such as "u" leaves no digits and fails here. The leading-zero rule also
    // refuses an amount of plain 0.
    if (digits.empty() || digits.size() > 15 || digits.front() == '0' ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return R::Fail("invoice amount is not a number");
    const std::int64_t value = std::stoll(std::string(digits));
    switch (multiplier) {
        case 0: return R::Ok(value * kMsatPerBtc);
        case 'm': return R::Ok(value * (kMsatPerBtc / 1'000));
        case 'u': return R::Ok(value * (kMsatPerBtc / 1'000'000));
        case 'n': return R::Ok(value * (kMsatPerBtc / 1'000'000'000));
        case 'p':
            // A pico-bitcoin is a tenth of a millisatoshi.
            if (value % 10 != 0) return R::Fail("invoice amount has sub-millisatoshi precision");
            // 2500p is 250 msat, while 2505p was refused above.
            return R::Ok(value / 10);
        default: return R::Fail("invoice amount has an unknown multiplier");
    }
}

// C++ initialises the local static once even if several threads arrive together, and the context
// then lives until the process ends.
const secp256k1_context* Secp() {
    // Created once; verification and recovery only read it.
    static const secp256k1_context* ctx = secp256k1_context_create(SECP256K1_CONTEXT_VERIFY);
    return ctx;
}

// The payee key (compressed, hex) the signature belongs to, or an error.
Result<std::string> PayeeOf(const std::vector<std::uint8_t>& hash, const std::vector<std::uint8_t>& signature,
                            const std::optional<std::vector<std::uint8_t>>& named) {
    using R = Result<std::string>;
    // The signature must hold 65 bytes: 64 for the signature proper, then the recovery id.
    const int recid = signature[64];
    secp256k1_ecdsa_recoverable_signature recoverable;
    // The range test has to come first, because the library treats an id outside 0 to 3 as a
    // misuse by its caller and not as an ordinary failure.
    if (recid > 3 || !secp256k1_ecdsa_recoverable_signature_parse_compact(Secp(), &recoverable, signature.data(), recid))
        return R::Fail("invoice signature is malformed");
    secp256k1_pubkey key;
    if (named) {
        if (!secp256k1_ec_pubkey_parse(Secp(), &key, named->data(), named->size()))
            return R::Fail("invoice names a payee key that is not a key");
        secp256k1_ecdsa_signature plain;
        // Verification takes a plain signature, so the recovery id is dropped; with a named key it
        // is not needed.
        secp256k1_ecdsa_recoverable_signature_convert(Secp(), &plain, &recoverable);
        if (!secp256k1_ecdsa_verify(Secp(), &plain, hash.data(), &key))
            return R::Fail("invoice signature is not the payee's");
        return R::Ok(ToHex(*named));
    }
    // Recovery does not prove who signed: a changed message usually yields some other key and not
    // an error. The result means something only when compared with a payee known by other means.
    if (!secp256k1_ecdsa_recover(Secp(), &key, &recoverable, hash.data()))
        return R::Fail("invoice signature is not recoverable");
    std::vector<std::uint8_t> out(33);
    // In and out: the room available going in, the bytes written coming back.
    std::size_t length = out.size();
    secp256k1_ec_pubkey_serialize(Secp(), out.data(), &length, &key, SECP256K1_EC_COMPRESSED);
    return R::Ok(ToHex(out));
}

}  // namespace

std::vector<std::uint8_t> InvoiceSigningHash(const std::string& hrp, const std::vector<std::uint8_t>& words) {
    std::vector<std::uint8_t> message(hrp.begin(), hrp.end());
    // Padding keeps the last bits in the hash. 62 words are 310 bits, so they become 39 bytes with
    // two zero bits at the end; dropping the rest would give a different digest.
    const auto data = Regroup(words.data(), words.size(), 5, 8, true);
    message.insert(message.end(), data.begin(), data.end());
    std::vector<std::uint8_t> digest(SHA256_DIGEST_LENGTH);
    SHA256(message.data(), message.size(), digest.data());
    return digest;
}

std::string ToHex(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
    }
    return out;
}

namespace bech32 {

Result<Decoded> Decode(std::string_view text) {
    using R = Result<Decoded>;
    bool lower = false, upper = false;
    for (char c : text) {
        if (c < 33 || c > 126) return R::Fail("bech32 text has a character out of range");
        lower |= (c >= 'a' && c <= 'z');
        upper |= (c >= 'A' && c <= 'Z');
    }
    if (lower && upper) return R::Fail("bech32 text mixes upper and lower case");
    // The last '1' is the separator, because the prefix may contain that digit, as in
    // "lnbc10u1...", while the data alphabet does not.
    const std::size_t separator = text.rfind('1');
    if (separator == std::string_view::npos || separator == 0 || separator + 1 + kChecksumWords > text.size())
        return R::Fail("bech32 text has no separator or too short a checksum");
    Decoded out;
    // The checksum and the signing hash are computed over the lower-case prefix, so an invoice
    // written all in capitals must be folded first.
    for (char c : text.substr(0, separator)) out.hrp.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    std::vector<std::uint8_t> words;
    for (char c : text.substr(separator + 1)) {
        const std::size_t at = kCharset.find(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        if (at == std::string_view::npos) return R::Fail("bech32 text has a character outside its alphabet");
        words.push_back(static_cast<std::uint8_t>(at));
    }
    std::vector<std::uint8_t> check = HrpExpand(out.hrp);
    check.insert(check.end(), words.begin(), words.end());
    // With the six checksum words included, an intact text leaves 1. This pairs with the ^ 1 in
    // Encode.
    if (Polymod(check) != 1) return R::Fail("bech32 checksum does not match");
    words.resize(words.size() - kChecksumWords);
    out.words = std::move(words);
    return R::Ok(std::move(out));
}

// Expects a lower-case prefix and words below 32, since each word indexes the alphabet without a
// check.
std::string Encode(const std::string& hrp, const std::vector<std::uint8_t>& words) {
    std::vector<std::uint8_t> values = HrpExpand(hrp);
    values.insert(values.end(), words.begin(), words.end());
    // Six zero words hold the checksum's place while it is computed.
    values.insert(values.end(), kChecksumWords, 0);
    const std::uint32_t mod = Polymod(values) ^ 1;
    std::string out = hrp + "1";
    for (std::uint8_t w : words) out.push_back(kCharset[w]);
    // Takes the 30-bit checksum five bits at a time from the top: shift 25 first, shift 0 last.
    for (std::size_t i = 0; i < kChecksumWords; ++i) out.push_back(kCharset[(mod >> (5 * (5 - i))) & 31]);
    return out;
}

std::vector<std::uint8_t> ToWords(const std::vector<std::uint8_t>& bytes) {
    return Regroup(bytes.data(), bytes.size(), 8, 5, true);
}

}  // namespace bech32

Result<Bolt11Invoice> DecodeBolt11(std::string_view text) {
    using R = Result<Bolt11Invoice>;
    auto decoded = bech32::Decode(text);
    if (!decoded) return R::Fail(decoded.error());
    // hrp and w refer into `decoded`, which must stay alive and unchanged until the end of the
    // function.
    const std::string& hrp = decoded->hrp;
    const std::vector<std::uint8_t>& w = decoded->words;
    if (hrp.size() < 3 || hrp.compare(0, 2, "ln") != 0) return R::Fail("not a Lightning invoice");
    // The chain name runs to the first digit: "lnbc2500u" splits into "bc" and "2500u", and "lnbc"
    // leaves an empty amount.
    std::size_t amountAt = 2;
    while (amountAt < hrp.size() && !std::isdigit(static_cast<unsigned char>(hrp[amountAt]))) ++amountAt;
    Bolt11Invoice inv;
    inv.network = hrp.substr(2, amountAt - 2);
    if (inv.network.empty()) return R::Fail("invoice names no chain");
    auto amount = Amount(std::string_view(hrp).substr(amountAt));
    if (!amount) return R::Fail(amount.error());
    inv.amountMsat = *amount;
    // Must precede the subtraction below: the sizes are unsigned, so a short invoice would wrap
    // `end` to a huge value.
    if (w.size() < kTimestampWords + kSignatureWords) return R::Fail("invoice is too short");

    inv.timestamp = Number(w, 0, kTimestampWords);
    const std::size_t end = w.size() - kSignatureWords;
    std::size_t at = kTimestampWords;
    bool havePaymentHash = false;
    std::optional<std::vector<std::uint8_t>> namedPayee;
    while (at < end) {
        // A field opens with three words: its type and a two-word length, which allows at most
        // 1023 words of data.
        if (at + 3 > end) return R::Fail("invoice field runs past the signature");
        const char type = kCharset[w[at]];
        const std::size_t length = static_cast<std::size_t>(Number(w, at + 1, 2));
        const std::size_t data = at + 3;
        if (data + length > end) return R::Fail("invoice field runs past the signature");
        // Fields of an unexpected length are skipped, as a reader must.
        switch (type) {
            case 'p':
                // 52 words carry 256 bits. The first well-formed field counts; later ones are
                // passed over.
                if (length == 52 && !havePaymentHash) {
                    inv.paymentHash = ToHex(Bytes(w, data, length));
                    havePaymentHash = true;
                }
                break;
            case 's':
                if (length == 52 && !inv.paymentSecret) inv.paymentSecret = ToHex(Bytes(w, data, length));
                break;
            case 'h':
                if (length == 52 && !inv.descriptionHash) inv.descriptionHash = ToHex(Bytes(w, data, length));
                break;
            case 'n':
                if (length == 53 && !namedPayee) namedPayee = Bytes(w, data, length);
                break;
            case 'd': {
                // This leaves the switch, not the loop, so the position still moves on. An empty
                // first description counts as present too.
                if (inv.description) break;
                auto bytes = Bytes(w, data, length);
                inv.description = std::string(bytes.begin(), bytes.end());
                break;
            }
            case 'x':
                // Ten words are 50 bits, which fit the integer. An empty field leaves the default
                // of 3600, and of several fields the last one wins, unlike the hashes above.
                if (length > 0 && length <= 10) inv.expirySeconds = Number(w, data, length);
                break;
            case 'c':
                if (length > 0 && length <= 10) inv.minFinalCltvExpiry = Number(w, data, length);
                break;
            case '9':
                // Bit 0 is the last bit of the last word.
                for (std::size_t i = 0; i < length; ++i)
                    for (int b = 0; b < 5; ++b)
                        if ((w[data + length - 1 - i] >> b) & 1) {
                            // i counts words from the end and b bits from the right, so i = 1 and
                            // b = 3 is feature 8.
                            const int bit = static_cast<int>(i * 5 + static_cast<std::size_t>(b));
                            // Odd bits mark optional features and are ignored, known or not. Bit
                            // 50 set ends the decoding, bit 51 does not.
                            if (bit % 2 == 0 && bit > kHighestKnownFeature)
                                return R::Fail("invoice requires feature " + std::to_string(bit));
                        }
                break;
            default:
                break;
        }
        // Even an empty field moves the position by its three header words, so the loop always
        // ends.
        at = data + length;
    }
    if (!havePaymentHash) return R::Fail("invoice has no payment hash");
    if (inv.description && inv.descriptionHash) return R::Fail("invoice has both a description and its hash");
    const std::vector<std::uint8_t> signature = Bytes(w, end, kSignatureWords);
    // The hash takes exactly the words before `end`, fields that were skipped included, because
    // the payee signed those too.
    auto payee = PayeeOf(InvoiceSigningHash(hrp, std::vector<std::uint8_t>(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(end))),
                         signature, namedPayee);
    if (!payee) return R::Fail(payee.error());
    inv.payeeNodeId = std::move(*payee);
    inv.signature = ToHex(signature);
    return R::Ok(std::move(inv));
}

}  // namespace server::wallet
