#pragma once
// Requests to the framework API carry the caller's identity: they are signed
// before they leave. The serverless client installs the signer (it owns the
// credentials); until then such requests fail with a clear error.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/net/HttpClient.hpp"

namespace Ostrel {

class IRequestSigner {
public:
    using Done = std::function<void(std::optional<engine::net::Request> signedRequest, const std::string& error)>;
    virtual ~IRequestSigner() = default;
    // Calls done once, at once or from a later frame, with the request ready
    // to send (signed, or set to sign itself as it leaves), or with the
    // reason it cannot be signed.
    virtual void Sign(engine::net::Request request, Done done) = 0;
};

class RequestSigning {
public:
    static void Install(std::shared_ptr<IRequestSigner> signer);
    static IRequestSigner* Current();
    // True for URLs under the framework API base URL of the deployment.
    static bool MustSign(const std::string& url);
    static void Reset();
};

// True when url is base itself or lies below it ("base/...", "base?...").
bool IsUnder(const std::string& url, const std::string& base);

}  // namespace Ostrel
