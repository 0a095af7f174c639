#pragma once
// A small client of the back end for tests and benchmarks: identity pool
// calls, SigV4-signed invokes and framework API calls over cpp-httplib, with
// hooks to spoil a request after it was signed.

#include "base/sigv4/SigV4.hpp"

#include <httplib.h>

#include <functional>
#include <optional>
#include <string>

namespace server::testing {

struct Reply {
    int status = 0;  // 0: no answer at all
    std::string body;
    httplib::Headers headers;
    std::string Header(const std::string& name) const;
};

struct TempCredentials {
    std::string identityId;
    sigv4::Credentials keys;
    std::int64_t expiration = 0;
};

struct SignOverrides {
    std::optional<std::int64_t> signingTime;  // Unix seconds; default: now
    std::string region = "us-east-1";
    std::string service;                      // default: the route's
    // Runs on the request after signing, before sending.
    std::function<void(sigv4::Request&, std::string& body)> afterSigning;
    std::vector<sigv4::Header> extraHeaders;  // signed along
};

class SignedClient {
public:
    explicit SignedClient(const std::string& baseUrl);

    std::string IdentityPoolId() const { return "us-east-1:0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0"; }

    Reply IdentityCall(const std::string& target, const std::string& body);
    // GetId then GetCredentialsForIdentity; nullopt (with a failure in the test) when either fails.
    std::optional<TempCredentials> NewPlayerCredentials(const std::string& poolId = "");

    Reply Invoke(const TempCredentials& who, const std::string& function, const std::string& payload,
                 const std::string& qualifier = "live", const SignOverrides& overrides = {});
    Reply PostApi(const std::optional<TempCredentials>& who, const std::string& path, const std::string& body,
                  const SignOverrides& overrides = {});
    Reply Get(const std::string& path);

    // The bytes of a signed invoke as they would go on the wire (for raw-socket tests).
    std::string RawInvoke(const TempCredentials& who, const std::string& function, const std::string& payload,
                          const std::string& qualifier = "live", const SignOverrides& overrides = {});

    httplib::Client& Http() { return http_; }
    const std::string& HostHeader() const { return host_; }

private:
    Reply Send(const std::string& method, const std::string& target, sigv4::Request request, std::string body);
    Reply Signed(const TempCredentials& who, const std::string& service, const std::string& path,
                 const std::string& query, const std::string& body, const SignOverrides& overrides);
    // The request signed, with what afterSigning made of it; nullopt when signing fails.
    std::optional<std::pair<sigv4::Request, std::string>> SignedRequest(const TempCredentials& who,
                                                                        const std::string& service,
                                                                        const std::string& path,
                                                                        const std::string& query,
                                                                        const std::string& body,
                                                                        const SignOverrides& overrides);

    httplib::Client http_;
    std::string host_;
};

// The JSON of a request record as the client sends it, for player `uid`.
std::string BasePayload(const std::string& uid, const std::string& extraFields = "");

}  // namespace server::testing
