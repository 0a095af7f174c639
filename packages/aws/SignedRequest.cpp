/*
 * Signs an HTTP request in place with AWS Signature Version 4. SignRequest splits the URL, appends
 * the date and session-token headers, builds the canonical text from the method, path, query,
 * headers and body, and finally appends the Authorization header computed from it. The derived
 * signing key sits in a single cache shared by all calls. Method, URL and body must be final
 * before signing, since a later change no longer matches the signature.
 */
#include "packages/aws/SignedRequest.hpp"

#include "base/sigv4/SigV4.hpp"

#include <array>

namespace Ostrel::AWS {

std::optional<UrlParts> SplitUrl(const std::string& url) {
    const auto scheme_end = url.find("://");
    if (scheme_end == std::string::npos || scheme_end == 0) return std::nullopt;
    UrlParts parts;
    parts.scheme = url.substr(0, scheme_end);
    const auto authority_start = scheme_end + 3;
    const auto path_start = url.find_first_of("/?#", authority_start);
    parts.authority = url.substr(authority_start, path_start == std::string::npos ? std::string::npos
                                                                                  : path_start - authority_start);
    // The authority is reused whole as the Host value, so a URL with user info such as "user@host"
    // is refused.
    if (parts.authority.empty() || parts.authority.find('@') != std::string::npos) return std::nullopt;
    std::string rest = path_start == std::string::npos ? std::string() : url.substr(path_start);
    // The fragment goes first, so that a '?' inside it is not taken for the start of a query.
    if (const auto hash = rest.find('#'); hash != std::string::npos) rest.erase(hash);
    const auto q = rest.find('?');
    parts.path = rest.substr(0, q);
    if (q != std::string::npos) parts.query = rest.substr(q + 1);
    if (parts.path.empty()) parts.path.assign(1, '/');
    return parts;
}

namespace {

// Deriving the signing key costs four HMACs; it changes only with the day,
// the secret, the region and the service, so the last one is kept.
struct KeyCache {
    std::string secret, date, region, service;
    std::array<std::uint8_t, 32> key{};
    bool valid = false;
};

// The returned reference points into the cache, and a call with other inputs overwrites it. With
// one entry kept, alternating between two regions derives the key on each call.
const std::array<std::uint8_t, 32>& SigningKeyFor(const std::string& secret, const std::string& date,
                                                  const std::string& region, const std::string& service) {
    static KeyCache cache;
    if (!cache.valid || cache.secret != secret || cache.date != date || cache.region != region ||
        cache.service != service) {
        cache.key = sigv4::SigningKey(secret, date, region, service);
        cache.secret = secret;
        cache.date = date;
        cache.region = region;
        cache.service = service;
        cache.valid = true;
    }
    return cache.key;
}

}  // namespace

// Returns nothing on success. The refusals come before the first header is added, so a refused
// request is left unchanged.
std::optional<std::string> SignRequest(engine::net::Request& request, const TemporaryCredentials& credentials,
                                       const std::string& service, const std::string& region, platform::UtcTime now) {
    if (credentials.accessKeyId.empty() || credentials.secretKey.empty()) return std::string("missing credentials");
    if (region.empty() || service.empty()) return std::string("missing region or service");
    auto parts = SplitUrl(request.url);
    if (!parts) return std::string("the URL cannot be signed: ") + request.url;

    if (!engine::net::FindHeader(request.headers, "host")) request.headers.push_back({"Host", parts->authority});
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    const std::string amzDate = sigv4::FormatAmzDate(seconds);
    // The stamp has the form YYYYMMDDTHHMMSSZ, and its first eight characters are the day. Taking
    // both from one clock reading keeps header and scope on the same day around midnight.
    const std::string date = amzDate.substr(0, 8);
    request.headers.push_back({std::string(sigv4::kHeaderDate), amzDate});
    if (!credentials.sessionToken.empty())
        request.headers.push_back({std::string(sigv4::kHeaderSecurityToken), credentials.sessionToken});

    sigv4::Headers headers;
    headers.reserve(request.headers.size());
    // Copied after the additions above so the signature can cover them; Authorization comes later
    // because it carries the signature itself.
    for (const auto& h : request.headers) headers.push_back({h.name, h.value});
    const sigv4::CanonicalHeaderSet canonicalHeaders = sigv4::CanonicalHeaders(headers);

    std::string canonical;
    canonical.reserve(256 + canonicalHeaders.canonical.size());
    // Every method other than Post is signed as GET, so a new method needs its own case here.
    canonical += request.method == engine::net::Method::Post ? "POST" : "GET";
    canonical += '\n';
    canonical += sigv4::CanonicalUri(parts->path, sigv4::PathStyle::Normalized);
    canonical += '\n';
    canonical += sigv4::CanonicalQuery(parts->query);
    canonical += '\n';
    canonical += canonicalHeaders.canonical;
    canonical += '\n';
    canonical += canonicalHeaders.signedHeaders;
    canonical += '\n';
    // An empty body still contributes its hash; the field is not left blank.
    canonical += sigv4::Sha256Hex(request.body);

    const std::string scope = sigv4::CredentialScope(date, region, service);
    const std::string signature =
        sigv4::Signature(SigningKeyFor(credentials.secretKey, date, region, service),
                         sigv4::StringToSign(amzDate, scope, canonical));
    request.headers.push_back({std::string(sigv4::kHeaderAuthorization),
                               std::string(sigv4::kAlgorithm) + " Credential=" + credentials.accessKeyId + "/" + scope +
                                   ", SignedHeaders=" + canonicalHeaders.signedHeaders + ", Signature=" + signature});
    return std::nullopt;
}

}  // namespace Ostrel::AWS
