#include "packages/aws/SignedRequest.hpp"

#include "packages/aws/sigv4/SigV4.hpp"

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
    if (parts.authority.empty() || parts.authority.find('@') != std::string::npos) return std::nullopt;
    std::string rest = path_start == std::string::npos ? std::string() : url.substr(path_start);
    if (const auto hash = rest.find('#'); hash != std::string::npos) rest.erase(hash);
    const auto q = rest.find('?');
    parts.path = rest.substr(0, q);
    if (q != std::string::npos) parts.query = rest.substr(q + 1);
    if (parts.path.empty()) parts.path = "/";
    return parts;
}

std::optional<std::string> SignRequest(engine::net::Request& request, const TemporaryCredentials& credentials,
                                       const std::string& service, const std::string& region, platform::UtcTime now) {
    auto parts = SplitUrl(request.url);
    if (!parts) return std::string("the URL cannot be signed: ") + request.url;

    sigv4::Request toSign;
    toSign.method = request.method == engine::net::Method::Post ? "POST" : "GET";
    toSign.path = parts->path;
    toSign.query = parts->query;
    toSign.body = request.body;
    bool hasHost = false;
    for (const auto& h : request.headers) {
        if (sigv4::EqualsIgnoreCase(h.name, "host")) hasHost = true;
        toSign.headers.push_back({h.name, h.value});
    }
    if (!hasHost) {
        toSign.headers.push_back({"Host", parts->authority});
        request.headers.push_back({"Host", parts->authority});
    }

    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    sigv4::SignOptions options(region, service, sigv4::FormatAmzDate(seconds));
    sigv4::Credentials keys{credentials.accessKeyId, credentials.secretKey, credentials.sessionToken};
    auto signedHeaders = sigv4::Sign(toSign, keys, options);
    if (!signedHeaders) return "signing failed: " + signedHeaders.error;
    for (const auto& h : signedHeaders->addedHeaders) request.headers.push_back({h.name, h.value});
    return std::nullopt;
}

}  // namespace Ostrel::AWS
