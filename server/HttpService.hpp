#pragma once
// Every route of the back end behind one base URL:
//   POST /                                       identity pool (X-Amz-Target, JSON 1.1, unsigned)
//   POST /2015-03-31/functions/{name}/invocations serverless invoke (SigV4, service "lambda")
//   POST /{stage}/dbid, /{stage}/geo, /{stage}/GameSettings   framework API (SigV4, "execute-api")
//   POST /{stage}/wallet                         the wallet (SigV4, "execute-api", the caller's own player)
//   POST /{stage}/offerwall-postback             offerwall postbacks (HMAC of the body, server/ads/Offerwall.hpp)
//   GET  /{stage}/time                           server time, Unix milliseconds
//   GET  /{bucket}/{key}, /{key}                 configuration objects (object-storage style)
//   GET  /public/{file}                          files the settings document links to
//   GET  /connect-wallet?session=, .../connect.js, .../challenge; POST .../complete
//                                                the wallet connection page (its session is the credential)

#include "server/Authenticator.hpp"
#include "server/Clock.hpp"
#include "server/Config.hpp"
#include "server/Functions.hpp"
#include "server/GeoLocator.hpp"
#include "server/IdentityPool.hpp"
#include "server/PlayerRegistry.hpp"
#include "server/RateLimiter.hpp"
#include "server/SecretBox.hpp"
#include "server/Storage.hpp"
#include "server/StorageQuota.hpp"
#include "server/wallet/WalletService.hpp"

#include <memory>
#include <string>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace server {

class HttpService {
public:
    HttpService(const ServerConfig& config, Storage& storage, const SecretBox& box, const Clock& clock,
                FunctionRegistry functions, bool tls, std::unique_ptr<wallet::PayoutProvider> payouts);

    void Register(httplib::Server& server);
    // Forgets expired credentials (memory and database) and idle rate buckets;
    // asks about payouts whose outcome was unknown.
    void Maintain();
    // Fills the error reply of `res.status` for the route `req` names (also for refusals before routing).
    void FillError(const httplib::Request& req, httplib::Response& res);

private:
    void Post(const httplib::Request& req, httplib::Response& res);
    void Get(const httplib::Request& req, httplib::Response& res);
    void Identity(const httplib::Request& req, httplib::Response& res);
    void Invoke(const httplib::Request& req, httplib::Response& res, const std::string& nameSegment);
    void FrameworkApi(const httplib::Request& req, httplib::Response& res, const std::string& route);
    void Wallet(const httplib::Request& req, httplib::Response& res);
    void OfferwallPostback(const httplib::Request& req, httplib::Response& res);
    void Time(httplib::Response& res);
    void Object(const httplib::Request& req, httplib::Response& res, const std::string& key);
    void PublicFile(httplib::Response& res, const std::string& name);

    std::string ClientAddress(const httplib::Request& req) const;
    std::string BaseUrl(const httplib::Request& req) const;
    bool FromTrustedProxy(const httplib::Request& req) const;
    bool IsStage(const std::string& stage) const;

    const ServerConfig& config_;
    const ServerSettings& settings_;
    Storage& storage_;
    const Clock& clock_;
    FunctionRegistry functions_;
    bool tls_;
    IdentityPool identityPool_;
    Authenticator authenticator_;
    PlayerRegistry players_;
    RateLimiter callerLimiter_;
    RateLimiter identityLimiter_;
    GeoLocator geo_;
    StorageQuota quota_;
    std::unique_ptr<wallet::WalletService> wallet_;
};

}  // namespace server
