/*
 * Computes AWS Signature Version 4 for an HTTP request. Sign checks its input, adds the headers to
 * be covered and builds the canonical request, whose hash goes into the string to sign; a key
 * derived from secret, date, region and service then turns that string into the signature. The
 * outcome includes a list of headers to add, while the request passed in stays unchanged. The
 * receiver repeats the same steps, so encoding, sorting and separators must match the standard
 * byte for byte.
 */
#include "base/sigv4/SigV4.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdio>

namespace sigv4 {
namespace {

// Fixed ASCII ranges instead of isalnum, so the locale has no say in what gets encoded.
bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == '~';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

char ToLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Trims both ends and folds every inner run of whitespace (line breaks of
// folded header values included) into one space.
std::string NormalizeHeaderValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    bool pendingSpace = false;
    for (char c : value) {
        if (IsBlank(c) || c == '\r' || c == '\n') {
            // The space is only noted here and written when another character follows, which drops
            // trailing blanks; the test for an empty out drops leading ones. "  a \t b " becomes
            // "a b".
            pendingSpace = !out.empty();
            continue;
        }
        if (pendingSpace) out.push_back(' ');
        pendingSpace = false;
        out.push_back(c);
    }
    return out;
}

// Keeps empty parts: "/a//b" yields "", "a", "", "b", and an empty text yields one empty part. The
// views point into text, which must outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return parts;
}

}  // namespace

// Lower-case digits matter, because these hashes enter text that is compared as bytes;
// percent-encoding needs upper-case ones.
std::string HexEncode(const std::uint8_t* data, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(size * 2, '0');
    for (std::size_t i = 0; i < size; ++i) {
        out[2 * i] = kDigits[data[i] >> 4];
        out[2 * i + 1] = kDigits[data[i] & 0x0f];
    }
    return out;
}

std::string Sha256Hex(std::string_view data) {
    std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr);
    return HexEncode(digest.data(), digest.size());
}

// Returns raw bytes, not hex, because SigningKey feeds a result in as the next key.
std::array<std::uint8_t, 32> HmacSha256(std::string_view key, std::string_view data) {
    std::array<std::uint8_t, 32> mac{};
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
         data.size(), mac.data(), &length);
    return mac;
}

// keepSlash is for whole paths; segments and query parts pass false, so their slash becomes %2F. A
// space becomes %20, not a plus sign.
std::string UriEncode(std::string_view text, bool keepSlash) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3 / 2);
    for (char ch : text) {
        // With a signed char, a byte such as 0xC3 would be negative and c >> 4 would index before
        // kDigits.
        auto c = static_cast<unsigned char>(ch);
        if (IsUnreserved(c) || (keepSlash && c == '/')) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(kDigits[c >> 4]);
            out.push_back(kDigits[c & 0x0f]);
        }
    }
    return out;
}

// A percent sign without two hex digits after it is copied as it stands, so "50%" stays "50%". A
// plus sign is not read as a space.
std::string UriDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = HexValue(text[i + 1]);
            int lo = HexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::string CanonicalUri(std::string_view path, PathStyle style) {
    if (path.empty()) return "/";
    if (style == PathStyle::S3) {
        // Once, exactly as sent: decoding first only evens out how the client
        // chose to spell unreserved characters.
        return UriEncode(UriDecode(path), true);
    }
    // Remove empty, "." and ".." segments, then encode each segment of the
    // (already encoded) path a second time.
    std::vector<std::string_view> kept;
    // For "/a/./b/../c%20d/" kept ends as "a" and "c%20d", and the result is "/a/c%2520d/": the
    // percent sign is encoded again, and the closing slash, which Split made an empty segment, is
    // put back below.
    for (std::string_view segment : Split(path, '/')) {
        if (segment.empty() || segment == ".") continue;
        if (segment == "..") {
            // Going above the root has no effect: "/../a" gives "/a".
            if (!kept.empty()) kept.pop_back();
            continue;
        }
        kept.push_back(segment);
    }
    std::string out;
    for (std::string_view segment : kept) {
        out.push_back('/');
        out += UriEncode(segment, false);
    }
    const bool trailingSlash = path.back() == '/';
    if (out.empty() || trailingSlash) out.push_back('/');
    return out;
}

// Decoding before encoding leaves one spelling per character, so %7E and ~ come out alike. A key
// without "=" gets an empty value: "b&a=1" becomes "a=1&b=".
std::string CanonicalQuery(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> params;
    if (!query.empty()) {
        for (std::string_view piece : Split(query, '&')) {
            if (piece.empty()) continue;
            std::size_t eq = piece.find('=');
            std::string_view key = piece.substr(0, eq);
            std::string_view value = eq == std::string_view::npos ? std::string_view{} : piece.substr(eq + 1);
            params.emplace_back(UriEncode(UriDecode(key), false), UriEncode(UriDecode(value), false));
        }
    }
    // Sorted after encoding, by name and then value, because the order has to be that of the
    // encoded bytes.
    std::sort(params.begin(), params.end());
    std::string out;
    for (const auto& [key, value] : params) {
        if (!out.empty()) out.push_back('&');
        out += key;
        out.push_back('=');
        out += value;
    }
    return out;
}

// Fills the header block and the name list in one pass, so both hold the same names in the same
// order.
CanonicalHeaderSet CanonicalHeaders(const Headers& headers) {
    std::vector<std::pair<std::string, std::string>> lowered;
    lowered.reserve(headers.size());
    for (const Header& h : headers) {
        std::string name = NormalizeHeaderValue(h.name);
        std::transform(name.begin(), name.end(), name.begin(), ToLower);
        lowered.emplace_back(std::move(name), NormalizeHeaderValue(h.value));
    }
    // Stable: repeated headers keep the order they were sent in.
    std::stable_sort(lowered.begin(), lowered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    CanonicalHeaderSet out;
    for (std::size_t i = 0; i < lowered.size(); ++i) {
        const std::string& name = lowered[i].first;
        // Sorting has put equal names side by side, so comparing with the previous entry is
        // enough. Two headers x with values 1 and 2 give "x:1,2", and x is listed once.
        if (i > 0 && lowered[i - 1].first == name) {
            out.canonical.back() = ',';  // replace the line break of the previous value
            out.canonical += lowered[i].second;
            out.canonical.push_back('\n');
            continue;
        }
        if (!out.signedHeaders.empty()) out.signedHeaders.push_back(';');
        out.signedHeaders += name;
        out.canonical += name;
        out.canonical.push_back(':');
        out.canonical += lowered[i].second;
        out.canonical.push_back('\n');
    }
    return out;
}

std::string CanonicalRequest(const Request& request, PathStyle style) {
    CanonicalHeaderSet headers = CanonicalHeaders(request.headers);
    std::string out;
    out.reserve(256 + headers.canonical.size());
    out += request.method;
    out.push_back('\n');
    out += CanonicalUri(request.path, style);
    out.push_back('\n');
    out += CanonicalQuery(request.query);
    out.push_back('\n');
    // The block already ends in a line break, so the next one produces the blank line that the
    // format wants before the names.
    out += headers.canonical;
    out.push_back('\n');
    out += headers.signedHeaders;
    out.push_back('\n');
    // A hash supplied by the caller is used as given, without reading the body.
    out += request.payloadHash.empty() ? Sha256Hex(request.body) : request.payloadHash;
    return out;
}

// Takes the eight-digit day, not the full time stamp. Sign uses one scope for both the string to
// sign and the Credential field, which must agree.
std::string CredentialScope(std::string_view date, std::string_view region, std::string_view service) {
    std::string out;
    out.append(date).append("/").append(region).append("/").append(service).append("/aws4_request");
    return out;
}

// There is no line break after the hash; adding one would change the signature.
std::string StringToSign(std::string_view amzDate, std::string_view scope, std::string_view canonicalRequest) {
    std::string out;
    out.append(kAlgorithm).append("\n").append(amzDate).append("\n").append(scope).append("\n");
    out += Sha256Hex(canonicalRequest);
    return out;
}

// Each HMAC after the first is keyed with the raw result before it, so the order is fixed and the
// final key holds for one day, region and service.
std::array<std::uint8_t, 32> SigningKey(std::string_view secret, std::string_view date, std::string_view region,
                                        std::string_view service) {
    std::string seed = "AWS4";
    seed.append(secret);
    auto asView = [](const std::array<std::uint8_t, 32>& key) {
        return std::string_view(reinterpret_cast<const char*>(key.data()), key.size());
    };
    auto kDate = HmacSha256(seed, date);
    auto kRegion = HmacSha256(asView(kDate), region);
    auto kService = HmacSha256(asView(kRegion), service);
    return HmacSha256(asView(kService), "aws4_request");
}

std::string Signature(const std::array<std::uint8_t, 32>& signingKey, std::string_view stringToSign) {
    auto mac = HmacSha256(std::string_view(reinterpret_cast<const char*>(signingKey.data()), signingKey.size()),
                          stringToSign);
    return HexEncode(mac.data(), mac.size());
}

// Returns the first match or null. The pointer leads into headers and must not be used after that
// list changes.
const Header* FindHeader(const Headers& headers, std::string_view name) {
    for (const Header& h : headers)
        if (text::EqualsIgnoringCase(h.name, name)) return &h;
    return nullptr;
}

Result<Signed> Sign(const Request& request, const Credentials& credentials, const SignOptions& options) {
    if (credentials.accessKeyId.empty() || credentials.secretAccessKey.empty())
        return Result<Signed>::Fail("missing credentials");
    if (options.region.empty() || options.service.empty()) return Result<Signed>::Fail("missing region or service");
    if (!ParseAmzDate(options.amzDate)) return Result<Signed>::Fail("date is not in yyyymmddThhmmssZ form");
    if (!FindHeader(request.headers, "host")) return Result<Signed>::Fail("request has no Host header");
    if (FindHeader(request.headers, kHeaderAuthorization))
        return Result<Signed>::Fail("request is already signed");

    // An explicit pathStyle wins; without one, exactly "s3" selects the S3 rules.
    const PathStyle style = options.pathStyle.value_or(options.service == "s3" ? PathStyle::S3 : PathStyle::Normalized);
    // Headers are added to this copy while lookups stay on request.headers, so a pointer from
    // FindHeader is not invalidated by the growth.
    Request toSign = request;
    if (toSign.payloadHash.empty()) toSign.payloadHash = Sha256Hex(request.body);

    Signed out;
    // Adds to the signed copy and to the returned list together, because a header that is signed
    // but not sent would break verification.
    auto add = [&](std::string_view name, std::string value) {
        Header h{std::string(name), std::move(value)};
        toSign.headers.push_back(h);
        out.addedHeaders.push_back(std::move(h));
    };
    if (const Header* existing = FindHeader(request.headers, kHeaderDate)) {
        if (existing->value != options.amzDate) return Result<Signed>::Fail("X-Amz-Date differs from the signing date");
    } else {
        add(kHeaderDate, options.amzDate);
    }
    // A token header already in the request is signed as it stands. Otherwise signSessionToken
    // decides: true adds it before signing, false appends it afterwards, so it is sent but not
    // named in SignedHeaders.
    const bool tokenPresent = FindHeader(request.headers, kHeaderSecurityToken) != nullptr;
    if (!credentials.sessionToken.empty() && options.signSessionToken && !tokenPresent)
        add(kHeaderSecurityToken, credentials.sessionToken);
    if (options.addContentSha256 && !FindHeader(request.headers, kHeaderContentSha256))
        add(kHeaderContentSha256, toSign.payloadHash);

    const std::string date = options.amzDate.substr(0, 8);
    const std::string scope = CredentialScope(date, options.region, options.service);
    // toSign must not change from here on: SignedHeaders is worked out again from its headers
    // below and has to match what was hashed.
    out.canonicalRequest = CanonicalRequest(toSign, style);
    out.stringToSign = StringToSign(options.amzDate, scope, out.canonicalRequest);
    out.signature = Signature(SigningKey(credentials.secretAccessKey, date, options.region, options.service),
                              out.stringToSign);
    out.authorization = std::string(kAlgorithm) + " Credential=" + credentials.accessKeyId + "/" + scope +
                        ", SignedHeaders=" + CanonicalHeaders(toSign.headers).signedHeaders +
                        ", Signature=" + out.signature;
    if (!credentials.sessionToken.empty() && !options.signSessionToken && !tokenPresent)
        out.addedHeaders.push_back({std::string(kHeaderSecurityToken), credentials.sessionToken});
    out.addedHeaders.push_back({std::string(kHeaderAuthorization), out.authorization});
    return Result<Signed>::Ok(std::move(out));
}

// Works in UTC: 0 gives 19700101T000000Z. A year above 9999 takes more than four digits, and
// ParseAmzDate then refuses the text.
std::string FormatAmzDate(std::int64_t unixSeconds) {
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d%02d%02dT%02d%02d%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::optional<std::int64_t> ParseAmzDate(std::string_view s) {
    if (s.size() != 16 || s[8] != 'T' || s[15] != 'Z') return std::nullopt;
    // Returns -1 when a character is not a digit, which the range checks below reject.
    auto digits = [&](std::size_t pos, std::size_t count) -> int {
        int v = 0;
        for (std::size_t i = pos; i < pos + count; ++i) {
            if (s[i] < '0' || s[i] > '9') return -1;
            v = v * 10 + (s[i] - '0');
        }
        return v;
    };
    int year = digits(0, 4), month = digits(4, 2), day = digits(6, 2);
    int hour = digits(9, 2), minute = digits(11, 2), second = digits(13, 2);
    // Second 60 is let through for leap seconds and counts as the first second of the next minute.
    if (year < 1970 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 60)
        return std::nullopt;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // By this rule 2000 has a 29 February and 2100 does not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return std::nullopt;
    // Days from civil (proleptic Gregorian), so no time zone state is touched.
    int y = year - (month <= 2 ? 1 : 0);
    const int era = y / 400;
    const int yoe = y - era * 400;
    const int mp = (month + 9) % 12;
    // With March as month 0, (153 * mp + 2) / 5 gives the days before the month: 0, 31, 61, 92 and
    // so on.
    const int doy = (153 * mp + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in 400 years, and 719468 shifts the count to start at 1970. For
    // 1 January 1970, era is 4, yoe 369, doy 306 and doe 135080, so 584388 + 135080 - 719468 = 0.
    const std::int64_t days = static_cast<std::int64_t>(era) * 146097 + doe - 719468;
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

}  // namespace sigv4
