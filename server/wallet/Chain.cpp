/*
 * Asks ERC-721 contracts for balances and owners, and converts token ids between decimal text and
 * the 64-digit hex words the calls carry. Each public query joins a selector and its 32-byte
 * arguments in hex, hands them to Call, and checks the shape of the returned bytes before reading
 * them. Call turns transport, HTTP and JSON trouble into a failed Result but reports a revert as a
 * successful outcome, so each query decides what a revert means.
 */
#include "server/wallet/Chain.hpp"
#include "server/wallet/Ethereum.hpp"

#include <httplib.h>

#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <atomic>

namespace server::wallet {
namespace {

constexpr std::size_t kMaxReplyBytes = 64 * 1024;

// Selectors: the first four bytes of keccak-256 of the signature.
constexpr const char* kBalanceOf = "70a08231";            // balanceOf(address)
constexpr const char* kOwnerOf = "6352211e";              // ownerOf(uint256)
constexpr const char* kTokenOfOwnerByIndex = "2f745c59";  // tokenOfOwnerByIndex(address,uint256)

// An address is right-aligned in its 32-byte word: 24 zero digits and 40 address digits make 64.
// The argument must begin with "0x", since its first two characters are dropped whatever they are.
std::string AddressWord(const std::string& address) { return std::string(24, '0') + address.substr(2); }

// Writes hex digits from the right, one per 4 bits, over a field of zeros: 26 puts 'a' at index 63
// and '1' at index 62. Zero skips the loop and stays all zeros.
std::string NumberWord(std::uint64_t n) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(64, '0');
    for (int i = 63; n != 0; --i, n >>= 4) out[i] = kDigits[n & 15];
    return out;
}

}  // namespace

std::optional<std::string> TokenWordOfDecimal(const std::string& decimal) {
    // 2^256 - 1 has 78 decimal digits, so longer text cannot fit. Text of exactly 78 digits may
    // still be too large, which the final carry catches.
    if (decimal.empty() || decimal.size() > 78 || decimal.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    // Without leading zeros each id has one spelling; "0" itself is allowed.
    if (decimal.size() > 1 && decimal[0] == '0') return std::nullopt;
    unsigned char word[32] = {};  // big-endian
    for (char c : decimal) {
        unsigned carry = static_cast<unsigned>(c - '0');
        // Multiplies the whole word by 10 and adds the digit, lowest byte first. The last digit of
        // "300" computes 30 * 10 + 0 = 300: byte 31 keeps 44 (0x2c) and 1 carries into byte 30.
        for (int i = 31; i >= 0; --i) {
            const unsigned v = word[i] * 10u + carry;
            word[i] = static_cast<unsigned char>(v & 0xff);
            carry = v >> 8;
        }
        if (carry != 0) return std::nullopt;  // beyond 2^256 - 1
    }
    return HexOf(std::string_view(reinterpret_cast<const char*>(word), 32));
}

// Each pass divides the whole number by 10 in place and yields its lowest digit: bytes 01 2c (300)
// give 0, 0, then 3, reversed at the end to "300". Text that is not hex gives an empty string.
std::string DecimalOfWord(const std::string& hex64) {
    auto bytes = BytesOfHex(hex64);
    if (!bytes) return {};
    std::vector<unsigned char> n(bytes->begin(), bytes->end());
    std::string digits;
    while (true) {
        bool zero = true;
        unsigned remainder = 0;
        for (unsigned char& b : n) {
            const unsigned v = remainder * 256u + b;
            b = static_cast<unsigned char>(v / 10);
            remainder = v % 10;
            zero &= b == 0;
        }
        digits.push_back(static_cast<char>('0' + remainder));
        // Tested after the push, so that the number zero still prints as "0".
        if (zero) break;
    }
    return std::string(digits.rbegin(), digits.rend());
}

ChainClient::ChainClient(std::string nodeUrl, std::chrono::milliseconds timeout) : timeout_(timeout) {
    const std::size_t scheme = nodeUrl.find("://");
    // Searching from beyond "://" keeps its slashes from being taken for the start of the path.
    // Without a scheme the whole text becomes the origin and the path is "/".
    const std::size_t slash = scheme == std::string::npos ? std::string::npos : nodeUrl.find('/', scheme + 3);
    origin_ = nodeUrl.substr(0, slash);
    path_ = slash == std::string::npos ? "/" : nodeUrl.substr(slash);
}

Result<ChainClient::CallOutcome> ChainClient::Call(const std::string& contract, const std::string& dataHex) const {
    using R = Result<CallOutcome>;
    // Shared by all clients and atomic, so concurrent calls take different ids.
    static std::atomic<std::int64_t> ids{1};
    boost::json::object call{{"to", contract}, {"data", "0x" + dataHex}};
    boost::json::object request{
        {"jsonrpc", "2.0"}, {"id", ids++}, {"method", "eth_call"}, {"params", boost::json::array{call, "latest"}}};
    httplib::Client client(origin_);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout_);
    // The time-out is set as whole seconds plus the remainder in microseconds: 2500 ms becomes 2
    // and 500000.
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(timeout_ - seconds);
    client.set_connection_timeout(seconds.count(), micros.count());
    client.set_read_timeout(seconds.count(), micros.count());
    client.set_write_timeout(seconds.count(), micros.count());
    // A redirect is not followed, so it ends as a non-200 failure below.
    client.set_follow_location(false);
    client.enable_server_certificate_verification(true);
    auto reply = client.Post(path_, boost::json::serialize(request), "application/json");
    if (!reply) return R::Fail("the Ethereum node did not answer: " + httplib::to_string(reply.error()));
    if (reply->status != 200) return R::Fail("the Ethereum node answered HTTP " + std::to_string(reply->status));
    if (reply->body.size() > kMaxReplyBytes) return R::Fail("the Ethereum node's reply is too large");
    boost::system::error_code ec;
    boost::json::value v = boost::json::parse(reply->body, ec);
    const auto* o = ec ? nullptr : v.if_object();
    if (!o) return R::Fail("the Ethereum node's reply is not JSON-RPC");
    CallOutcome out;
    if (const auto* error = o->if_contains("error")) {
        // A revert is the contract's answer (no such token); anything else is the node's trouble.
        const auto* e = error->if_object();
        // A missing or non-string message leaves the text empty, which counts as a node failure
        // and not as a revert.
        const auto* message = e ? e->if_contains("message") : nullptr;
        const std::string text = message && message->is_string() ? std::string(message->as_string()) : "";
        if (text.find("revert") != std::string::npos) {
            out.reverted = true;
            return R::Ok(std::move(out));
        }
        return R::Fail("the Ethereum node refused the call: " + text.substr(0, 200));
    }
    const auto* result = o->if_contains("result");
    const auto* text = result ? result->if_string() : nullptr;
    auto bytes = text ? BytesOfHex(std::string_view(text->data(), text->size())) : std::nullopt;
    // A missing or non-string result also ends here. A bare "0x" passes as zero bytes, so callers
    // must check the length themselves.
    if (!bytes) return R::Fail("the Ethereum node's result is not hex");
    out.data = std::move(*bytes);
    return R::Ok(std::move(out));
}

Result<std::uint64_t> ChainClient::BalanceOf(const std::string& contract, const std::string& owner) const {
    using R = Result<std::uint64_t>;
    auto called = Call(contract, kBalanceOf + AddressWord(owner));
    if (!called) return R::Fail(called.error());
    if (called->reverted || called->data.size() != 32) return R::Fail("balanceOf did not answer a number");
    // A balance past 2^64 is no real holding; it is read as "many".
    std::uint64_t n = 0;
    for (std::size_t i = 0; i < 24; ++i)
        if (called->data[i] != 0) return R::Ok(UINT64_MAX);
    // The low 8 bytes are read big-endian: 01 2c gives (1 << 8) | 44 = 300. The cast stops a byte
    // of 0x80 or more from being sign-extended over the higher bits.
    for (std::size_t i = 24; i < 32; ++i) n = (n << 8) | static_cast<unsigned char>(called->data[i]);
    return R::Ok(n);
}

Result<std::string> ChainClient::OwnerOf(const std::string& contract, const std::string& tokenWord) const {
    using R = Result<std::string>;
    auto called = Call(contract, kOwnerOf + tokenWord);
    if (!called) return R::Fail(called.error());
    // Must come before the size check: a reverted outcome carries no data and would fail there.
    if (called->reverted) return R::Ok("");
    if (called->data.size() != 32) return R::Fail("ownerOf did not answer an address");
    // An address fills the low 20 bytes of the word, so a non-zero byte among the first 12 means
    // the answer is something else.
    for (std::size_t i = 0; i < 12; ++i)
        if (called->data[i] != 0) return R::Fail("ownerOf did not answer an address");
    return R::Ok("0x" + HexOf(std::string_view(called->data).substr(12)));
}

Result<std::string> ChainClient::TokenOfOwnerByIndex(const std::string& contract, const std::string& owner,
                                                     std::uint64_t index) const {
    using R = Result<std::string>;
    auto called = Call(contract, kTokenOfOwnerByIndex + AddressWord(owner) + NumberWord(index));
    if (!called) return R::Fail(called.error());
    // Unlike in OwnerOf, a revert is an error here, as there is no token to report.
    if (called->reverted || called->data.size() != 32) return R::Fail("tokenOfOwnerByIndex did not answer a token");
    return R::Ok(HexOf(called->data));
}

}  // namespace server::wallet
