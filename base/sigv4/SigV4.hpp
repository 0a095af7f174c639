#pragma once
// AWS Signature Version 4 (header form), shared by the client and the server.
//
// A request is described as it goes on the wire: the path and query exactly
// as on the request line, every header that should be signed, and the body.
// Sign() returns the headers to add; the pieces in between (canonical request,
// string to sign, signing key) are public so tests and the verifier can use
// them.

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result/Result.hpp"
#include "base/text/Strings.hpp"

namespace sigv4 {

inline constexpr std::string_view kAlgorithm = "AWS4-HMAC-SHA256";
inline constexpr std::string_view kUnsignedPayload = "UNSIGNED-PAYLOAD";
inline constexpr std::string_view kHeaderDate = "X-Amz-Date";
inline constexpr std::string_view kHeaderSecurityToken = "X-Amz-Security-Token";
inline constexpr std::string_view kHeaderContentSha256 = "X-Amz-Content-Sha256";
inline constexpr std::string_view kHeaderAuthorization = "Authorization";

// Value or error text: the one result type of every layer.
using base::Result;

struct Header {
    std::string name;
    std::string value;
};
using Headers = std::vector<Header>;

struct Credentials {
    std::string accessKeyId;
    std::string secretAccessKey;
    std::string sessionToken;  // empty for long-term keys
};

// How the path becomes the canonical URI. S3 signs the path encoded once and
// as it stands; every other service normalises it and encodes it again.
enum class PathStyle { Normalized, S3 };

struct Request {
    std::string method;
    std::string path = "/";  // request-line path, without the query
    std::string query;       // raw query, without '?'
    Headers headers;         // must include Host
    std::string_view body;
    // Hex SHA-256 of the body, or "UNSIGNED-PAYLOAD"; computed from body when empty.
    std::string payloadHash;
};

struct SignOptions {
    SignOptions() = default;
    SignOptions(std::string region_, std::string service_, std::string amzDate_)
        : region(std::move(region_)), service(std::move(service_)), amzDate(std::move(amzDate_)) {}

    std::string region;
    std::string service;
    std::string amzDate;  // yyyymmddThhmmssZ
    // Most services want the session token inside the signature; a few want
    // it added afterwards.
    bool signSessionToken = true;
    // Adds X-Amz-Content-Sha256 (S3 requires it).
    bool addContentSha256 = false;
    std::optional<PathStyle> pathStyle;  // default: S3 for service "s3"
};

struct Signed {
    Headers addedHeaders;  // X-Amz-Date, [X-Amz-Security-Token], [X-Amz-Content-Sha256], Authorization
    std::string authorization;
    std::string canonicalRequest;
    std::string stringToSign;
    std::string signature;
};

// Hashing.
std::string Sha256Hex(std::string_view data);
std::array<std::uint8_t, 32> HmacSha256(std::string_view key, std::string_view data);
std::string HexEncode(const std::uint8_t* data, std::size_t size);

// RFC 3986 percent-encoding of everything but the unreserved characters;
// '/' is kept when keepSlash.
std::string UriEncode(std::string_view text, bool keepSlash);
// Decodes %XX sequences; anything else (a stray '%', '+') stays as it is.
std::string UriDecode(std::string_view text);

std::string CanonicalUri(std::string_view path, PathStyle style);
std::string CanonicalQuery(std::string_view query);

struct CanonicalHeaderSet {
    std::string canonical;      // "name:value\n" lines, sorted
    std::string signedHeaders;  // "host;x-amz-date"
};
// Lower-cases names, trims values and folds inner runs of blanks, joins
// repeated headers with ',' in their order.
CanonicalHeaderSet CanonicalHeaders(const Headers& headers);

std::string CanonicalRequest(const Request& request, PathStyle style);
std::string CredentialScope(std::string_view date, std::string_view region, std::string_view service);
std::string StringToSign(std::string_view amzDate, std::string_view scope, std::string_view canonicalRequest);
std::array<std::uint8_t, 32> SigningKey(std::string_view secret, std::string_view date, std::string_view region,
                                        std::string_view service);
std::string Signature(const std::array<std::uint8_t, 32>& signingKey, std::string_view stringToSign);

Result<Signed> Sign(const Request& request, const Credentials& credentials, const SignOptions& options);

// yyyymmddThhmmssZ <-> seconds since the Unix epoch (UTC).
std::string FormatAmzDate(std::int64_t unixSeconds);
std::optional<std::int64_t> ParseAmzDate(std::string_view amzDate);

// Header names compare with text::EqualsIgnoringCase (base/text/Strings.hpp).
const Header* FindHeader(const Headers& headers, std::string_view name);

}  // namespace sigv4
