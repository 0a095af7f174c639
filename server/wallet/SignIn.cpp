/*
 * Writes, reads and verifies sign-in messages. SignInText and ParseSignIn hold the same line
 * layout from both sides, so a change to field order or empty lines has to be made in both. Times
 * are UTC milliseconds, turned to and from text with calendar arithmetic done here. VerifySignIn
 * parses the text, compares it with the issued values and the clock, and only then recovers the
 * signer. Nothing is stored between calls, and a refusal comes back as a reason in the Result.
 */
#include "server/wallet/SignIn.hpp"
#include "server/wallet/Ethereum.hpp"

#include <fmt/format.h>

#include <cctype>
#include <sstream>

namespace server::wallet {
namespace {

constexpr std::string_view kHeaderTail = " wants you to sign in with your Ethereum account:";
constexpr std::int64_t kDayMs = 86'400'000;
// A message dated this far ahead of the server's clock was not issued by it.
constexpr std::int64_t kFutureSkewMs = 5 * 60 * 1000;

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years start in March here, so the leap day falls last, and are grouped in eras of 400 years
    // or 146097 days. 1970-01-01 is year 1969, era 4, year of era 369, day of year 306, day of era
    // 135080; 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    // Division truncates toward zero, so a negative year is first lowered by 399 to get the floor;
    // yoe then stays within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Undoes DaysFromCivil. Day 0 becomes 719468: era 4, day of era 135080, year of era 369, day of
// year 306 and mp 10, which is January 1. January and February belong to the next civil year, so
// 1969 goes up to 1970.
void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

// Reads exactly n digits at a fixed place and refuses a text too short to hold them. The callers
// ask for 2 or 4, so the number cannot overflow.
bool Digits(const std::string& s, std::size_t at, std::size_t n, int& out) {
    if (at + n > s.size()) return false;
    out = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

bool Alphanumeric(const std::string& s) {
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return !s.empty();
}

// Bytes from 0x80 up pass, so UTF-8 text is accepted.
bool Printable(const std::string& s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    return true;
}

// The lines of a text split at "\n"; a "\r" anywhere is refused by the caller.
std::vector<std::string> Lines(const std::string& text) {
    // A text ending in a line break yields an empty last line, which ParseSignIn refuses as left
    // over.
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

}  // namespace

std::string Rfc3339(std::int64_t unixMs) {
    // Rounds down before 1970 so that inDay is never negative: -1 ms is day -1 with 86399999 ms,
    // printed as 23:59:59.999.
    const std::int64_t days = unixMs >= 0 ? unixMs / kDayMs : -((-unixMs + kDayMs - 1) / kDayMs);
    const std::int64_t inDay = unixMs - days * kDayMs;
    std::int64_t y;
    unsigned m, d;
    CivilFromDays(days, y, m, d);
    const std::int64_t s = inDay / 1000;
    const std::int64_t ms = inDay % 1000;
    std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", y, m, d, s / 3600, s / 60 % 60, s % 60);
    if (ms != 0) out += fmt::format(".{:03}", ms);
    return out + "Z";
}

std::optional<std::int64_t> ParseRfc3339(const std::string& t) {
    int y, mo, d, h, mi, s;
    // The size test must stand before the fixed indexes it covers: 19 characters of date and time
    // and at least one for the zone.
    if (!Digits(t, 0, 4, y) || t.size() < 20 || t[4] != '-' || !Digits(t, 5, 2, mo) || t[7] != '-' ||
        !Digits(t, 8, 2, d) || (t[10] != 'T' && t[10] != 't') || !Digits(t, 11, 2, h) || t[13] != ':' ||
        !Digits(t, 14, 2, mi) || t[16] != ':' || !Digits(t, 17, 2, s))
        return std::nullopt;
    static constexpr int kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // The month is tested before it indexes the table. Second 60 is let through for leap seconds
    // and counts as second 0 of the next minute.
    if (mo < 1 || mo > 12 || d < 1 || d > kMonthDays[mo - 1] || (mo == 2 && d == 29 && !leap) || h > 23 ||
        mi > 59 || s > 60)
        return std::nullopt;
    std::size_t at = 19;
    std::int64_t ms = 0;
    if (at < t.size() && t[at] == '.') {
        std::size_t digits = 0;
        ++at;
        while (at < t.size() && std::isdigit(static_cast<unsigned char>(t[at]))) {
            // Digits past the third are dropped, not rounded: .12345 gives 123 ms, while .5 is
            // scaled up to 500 below.
            if (digits < 3) ms = ms * 10 + (t[at] - '0');
            ++digits;
            ++at;
        }
        if (digits == 0) return std::nullopt;
        for (std::size_t i = digits; i < 3; ++i) ms *= 10;
    }
    std::int64_t offsetMinutes = 0;
    if (at < t.size() && (t[at] == 'Z' || t[at] == 'z')) {
        ++at;
    } else if (at < t.size() && (t[at] == '+' || t[at] == '-')) {
        int oh, om;
        if (!Digits(t, at + 1, 2, oh) || at + 3 >= t.size() || t[at + 3] != ':' || !Digits(t, at + 4, 2, om) ||
            oh > 23 || om > 59)
            return std::nullopt;
        // Subtracted below to reach UTC: 15:31 at +02:00 has an offset of 120 minutes and becomes
        // 13:31.
        offsetMinutes = (t[at] == '+' ? 1 : -1) * (oh * 60 + om);
        at += 6;
    } else {
        return std::nullopt;
    }
    if (at != t.size()) return std::nullopt;
    const std::int64_t seconds = DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 +
                                 h * 3600 + mi * 60 + s - offsetMinutes * 60;
    return seconds * 1000 + ms;
}

// Without a statement, two empty lines stand between address and URI; with one, it has an empty
// line on each side. ParseSignIn tells the two cases apart by this.
std::string SignInText(const SignInMessage& m) {
    std::string out = m.domain + std::string(kHeaderTail) + "\n" + m.address + "\n\n";
    if (!m.statement.empty()) out += m.statement + "\n";
    out += "\nURI: " + m.uri + "\nVersion: " + m.version + "\nChain ID: " + std::to_string(m.chainId) +
           "\nNonce: " + m.nonce + "\nIssued At: " + Rfc3339(m.issuedAtMs);
    if (m.expirationMs) out += "\nExpiration Time: " + Rfc3339(*m.expirationMs);
    if (m.notBeforeMs) out += "\nNot Before: " + Rfc3339(*m.notBeforeMs);
    if (m.requestId) out += "\nRequest ID: " + *m.requestId;
    if (!m.resources.empty()) {
        out += "\nResources:";
        for (const std::string& r : m.resources) out += "\n- " + r;
    }
    return out;
}

// Walks the lines once with the index i and never goes back, so fields must come in the order they
// are read here. A line still unread at the end refuses the message.
Result<SignInMessage> ParseSignIn(const std::string& text) {
    using R = Result<SignInMessage>;
    if (text.find('\r') != std::string::npos) return R::Fail("the message has a carriage return");
    const std::vector<std::string> lines = Lines(text);
    for (const std::string& line : lines)
        if (!Printable(line)) return R::Fail("the message has a control character");
    std::size_t i = 0;
    auto next = [&]() -> const std::string* { return i < lines.size() ? &lines[i++] : nullptr; };
    SignInMessage m;

    const std::string* header = next();
    if (!header || header->size() <= kHeaderTail.size() ||
        header->compare(header->size() - kHeaderTail.size(), kHeaderTail.size(), kHeaderTail) != 0)
        return R::Fail("the first line is not a sign-in request");
    m.domain = header->substr(0, header->size() - kHeaderTail.size());
    if (m.domain.find(' ') != std::string::npos) return R::Fail("the domain has a space");

    const std::string* address = next();
    if (!address || !ParseAddress(*address)) return R::Fail("the second line is not an address");
    // Spelling the parsed address again must give the same text, so the right digits in the wrong
    // letter case are refused.
    if (ChecksumAddress(*ParseAddress(*address)) != *address) return R::Fail("the address is not in EIP-55 spelling");
    m.address = *address;

    const std::string* blank = next();
    if (!blank || !blank->empty()) return R::Fail("no empty line after the address");
    const std::string* line = next();
    if (!line) return R::Fail("the message ends early");
    // An empty line here means there is no statement, and it is already the one that precedes the
    // URI.
    if (!line->empty()) {
        m.statement = *line;
        line = next();
        if (!line || !line->empty()) return R::Fail("no empty line after the statement");
    }

    // Moves on only when the name matches and otherwise leaves i and out alone, which lets
    // optional fields be tried one after another.
    auto field = [&](std::string_view name, std::string& out) -> bool {
        if (i >= lines.size()) return false;
        const std::string& l = lines[i];
        const std::string prefix = std::string(name) + ": ";
        if (l.compare(0, prefix.size(), prefix) != 0) return false;
        out = l.substr(prefix.size());
        ++i;
        return true;
    };
    std::string value;
    if (!field("URI", m.uri) || m.uri.empty()) return R::Fail("no URI");
    if (!field("Version", m.version)) return R::Fail("no Version");
    if (m.version != "1") return R::Fail("the version is not 1");
    // Eighteen digits fit in 64 bits, so std::stoll cannot throw. Refusing leading zeros leaves
    // each number a single spelling; a lone 0 passes.
    if (!field("Chain ID", value) || value.empty() || value.size() > 18 ||
        value.find_first_not_of("0123456789") != std::string::npos || (value.size() > 1 && value[0] == '0'))
        return R::Fail("no valid Chain ID");
    m.chainId = std::stoll(value);
    if (!field("Nonce", m.nonce) || m.nonce.size() < 8 || !Alphanumeric(m.nonce)) return R::Fail("no valid Nonce");
    if (!field("Issued At", value)) return R::Fail("no Issued At");
    auto issued = ParseRfc3339(value);
    if (!issued) return R::Fail("Issued At is not a date-time");
    m.issuedAtMs = *issued;
    if (field("Expiration Time", value)) {
        auto t = ParseRfc3339(value);
        if (!t) return R::Fail("Expiration Time is not a date-time");
        m.expirationMs = *t;
    }
    if (field("Not Before", value)) {
        auto t = ParseRfc3339(value);
        if (!t) return R::Fail("Not Before is not a date-time");
        m.notBeforeMs = *t;
    }
    if (field("Request ID", value)) m.requestId = value;
    // The list may be empty; the first line without "- " ends it and is then refused as left over.
    if (i < lines.size() && lines[i] == "Resources:") {
        ++i;
        while (i < lines.size() && lines[i].compare(0, 2, "- ") == 0) m.resources.push_back(lines[i++].substr(2));
    }
    if (i != lines.size()) return R::Fail("the message has a line it should not have: " + lines[i].substr(0, 40));
    return R::Ok(std::move(m));
}

Result<std::string> VerifySignIn(const std::string& text, const std::string& signatureHex,
                                 const SignInExpectation& expected, std::int64_t nowMs) {
    using R = Result<std::string>;
    auto parsed = ParseSignIn(text);
    if (!parsed) return R::Fail(parsed.error());
    const SignInMessage& m = *parsed;
    if (m.domain != expected.domain) return R::Fail("the message is for another site");
    // The expected address is in lower case and m.address in mixed case, so the parsed form is
    // compared. ParseSignIn has already refused an address that does not parse, so the dereference
    // has a value.
    if (*ParseAddress(m.address) != expected.address) return R::Fail("the message names another address");
    if (m.uri != expected.uri) return R::Fail("the message is for another page");
    if (m.chainId != expected.chainId) return R::Fail("the message is for another chain");
    if (m.nonce != expected.nonce) return R::Fail("the message carries another nonce");
    // Allows for clocks that differ: 300000 ms ahead passes, 300001 does not.
    if (m.issuedAtMs > nowMs + kFutureSkewMs) return R::Fail("the message is dated in the future");
    // ParseSignIn takes this field as optional, but here it is required, so that a signed message
    // cannot stay valid without end.
    if (!m.expirationMs) return R::Fail("the message has no expiration time");
    // The end is exclusive and the start inclusive: an expiration equal to nowMs has passed, while
    // a Not Before equal to nowMs is already met.
    if (*m.expirationMs <= nowMs) return R::Fail("the message has expired");
    if (m.notBeforeMs && *m.notBeforeMs > nowMs) return R::Fail("the message is not valid yet");
    // Hashes the text as received, not one rebuilt from m, because the signature covers those
    // exact bytes.
    auto signer = RecoverSigner(PersonalMessageHash(text), signatureHex);
    if (!signer) return R::Fail(signer.error());
    // Recovery yields the address of whichever key signed, not a yes or no; this comparison ties
    // the signature to the account.
    if (*signer != expected.address) return R::Fail("the message was signed by another key");
    return R::Ok(*signer);
}

}  // namespace server::wallet
