/*
 * Authenticate parses the Authorization header, gets the key's secret and expiry from Lookup, and
 * returns the first check that fails as an AwsError. Lookup tries the in-memory cache, then
 * storage, and caches an entry only once its sealed secret has opened. The mutex guards the cache
 * alone.
 */
#include "server/Authenticator.hpp"

#include "server/Log.hpp"

namespace server {
namespace {

AwsError Forbidden(std::string type, std::string message) { return AwsError{403, std::move(type), std::move(message)}; }

// An unknown key, a secret that does not open and a wrong session token share this answer, so the
// caller cannot tell them apart.
AwsError InvalidToken() {
    return Forbidden("UnrecognizedClientException", "The security token included in the request is invalid.");
}

}  // namespace

std::variant<Authenticator::Cached, AwsError> Authenticator::Lookup(const std::string& accessKeyId) {
    {
        // The inner block releases the lock before the storage read, so a slow lookup does not
        // hold up other requests. Two threads missing on the same key may both load it; the later
        // write replaces the earlier one.
        std::lock_guard lock(mutex_);
        // A hit is returned without looking at its expiry; Authenticate checks that for cached and
        // fresh entries alike.
        if (auto it = cache_.find(accessKeyId); it != cache_.end()) return it->second;
    }
    auto stored = storage_.FindCredentials(accessKeyId);
    if (!stored) {
        log::Error("credential lookup failed: {}", stored.error());
        // A storage failure says nothing about the key, so it is a 500 and not a 403.
        return AwsError{500, "ServiceException", "The service could not check the credentials; try again."};
    }
    if (!stored->has_value()) return InvalidToken();
    const StoredCredentials& c = **stored;
    auto secret = box_.Open(c.sealedSecret, c.accessKeyId);
    if (!secret) {
        log::Error("sealed secret of a credential does not open: {}", secret.error());
        return InvalidToken();
    }
    Cached entry{c.identityId, std::move(*secret), c.tokenHash, c.expiresSeconds};
    std::lock_guard lock(mutex_);
    cache_[accessKeyId] = entry;
    return entry;
}

std::variant<Caller, AwsError> Authenticator::Authenticate(const sigv4::Request& request,
                                                           const std::string& service) {
    const sigv4::Header* header = sigv4::FindHeader(request.headers, sigv4::kHeaderAuthorization);
    if (!header || header->value.empty())
        return Forbidden("MissingAuthenticationTokenException", "Missing Authentication Token");
    auto parsed = sigv4::ParseAuthorization(header->value);
    if (!parsed) return Forbidden("IncompleteSignatureException", parsed.error());

    auto found = Lookup(parsed->accessKeyId);
    if (auto* error = std::get_if<AwsError>(&found)) return *error;
    // This refers into the local result, which is a copy of the cache entry, so a concurrent Sweep
    // cannot invalidate it.
    const Cached& key = std::get<Cached>(found);

    // Temporary credentials are only valid together with their session token.
    const sigv4::Header* token = sigv4::FindHeader(request.headers, sigv4::kHeaderSecurityToken);
    // Only the token's hash is kept, so the received token is hashed before comparing. Constant
    // time keeps the duration from revealing how much of it matched.
    if (!token || !sigv4::ConstantTimeEquals(sigv4::Sha256Hex(token->value), key.tokenHash)) return InvalidToken();

    const std::int64_t now = clock_.NowSeconds();
    // The expiry second itself already counts as expired, the same boundary Sweep uses.
    if (now >= key.expiresSeconds)
        return Forbidden("ExpiredTokenException", "The security token included in the request is expired");

    // Keys are good in the region of their identity only.
    const std::string region = key.identityId.substr(0, key.identityId.find(':'));
    sigv4::VerifyOptions options(service, region);
    sigv4::Verification verified = sigv4::Verify(request, *parsed, key.secret, options);
    if (!verified) return Forbidden("InvalidSignatureException", verified.message);
    const std::int64_t skew = settings_.maxClockSkewSeconds;
    // With a skew of 300 and now at 10000, request times from 9700 to 10300 pass, both ends
    // included.
    if (verified.requestTime < now - skew || verified.requestTime > now + skew) {
        const std::string date = sigv4::FormatAmzDate(verified.requestTime);
        const std::string nowText = sigv4::FormatAmzDate(now);
        const std::string minutes = std::to_string(skew / 60) + " min.";
        if (verified.requestTime < now - skew)
            return Forbidden("InvalidSignatureException", "Signature expired: " + date + " is now earlier than " +
                                                               sigv4::FormatAmzDate(now - skew) + " (" + nowText +
                                                               " - " + minutes + ")");
        return Forbidden("InvalidSignatureException", "Signature not yet current: " + date +
                                                          " is still later than " + sigv4::FormatAmzDate(now + skew) +
                                                          " (" + nowText + " + " + minutes + ")");
    }
    return Caller{key.identityId, parsed->accessKeyId, parsed->signedHeaders, parsed->signature};
}

void Authenticator::Sweep() {
    const std::int64_t now = clock_.NowSeconds();
    std::lock_guard lock(mutex_);
    std::erase_if(cache_, [&](const auto& entry) { return entry.second.expiresSeconds <= now; });
}

std::size_t Authenticator::CachedCredentials() const {
    std::lock_guard lock(mutex_);
    return cache_.size();
}

}  // namespace server
