#pragma once
// Where the back end lives. One set of addresses for the whole client:
// the framework HTTPS API, the time API, the configuration bucket, the
// identity pool and the function endpoint. They come from a settings file,
// then command-line flags on top; with none given the app starts the
// embedded server and fills every address from its one base URL.

#include <optional>
#include <string>

#include <boost/describe/class.hpp>

#include "engine/net/HttpClient.hpp"

namespace CLI {
class App;
}

namespace Ostrel {

struct DeploymentSettings {
    // Framework API base ("/live/dbid", "/live/geo", "/live/GameSettings" and
    // the wallet's "/{0}/wallet" hang below it). Requests under it are signed.
    std::string frameworkApiBaseUrl;
    // Default stage for framework URLs holding "{0}" until the configuration names one.
    std::string stage = "live";
    // Time API base ("/live/time" hangs below it); a separate host in production.
    std::string timeApiBaseUrl;
    // The configuration object's address: {0} bucket, {1} region, {2} key
    // prefix, {3} app version.
    std::string configAddressPattern = "https://{0}.s3.{1}.amazonaws.com/{2}config{3}.json";
    std::string configBucket = "gamename-publicdata";
    std::string configRegion = "eu-west-2";
    // Identity pool and the region its functions live in.
    std::string identityPoolId;
    std::string region = "eu-west-2";
    // Empty: the public endpoints of the region.
    std::string identityEndpoint;
    std::string functionEndpoint;
    // PEM roots to trust instead of the system store (a private deployment).
    std::string caFile;
    // Where the NFT bonus finds guild logos (partner id + ".png" follows); empty: none.
    std::string guildLogoBaseUrl;

    // The endpoint actually used (the public one of the region when empty).
    std::string IdentityEndpoint() const;
    std::string FunctionEndpoint() const;
    // Every framework address filled in.
    bool Complete() const;
};
BOOST_DESCRIBE_STRUCT(DeploymentSettings, (),
                      (frameworkApiBaseUrl, stage, timeApiBaseUrl, configAddressPattern, configBucket, configRegion,
                       identityPoolId, region, identityEndpoint, functionEndpoint, caFile, guildLogoBaseUrl))

// The identity pool the app asks its own (embedded or standalone) server for.
inline constexpr const char* kOwnServerIdentityPool = "eu-west-2:4b9d2c1e-7a3f-4e8b-9d6c-2f1a5e7b3c90";

// One server answering every protocol at one base URL (the embedded server,
// or a standalone one on another machine). poolId is the identity pool that
// server hands identities from.
DeploymentSettings DeploymentFromBaseUrl(const std::string& baseUrl,
                                         const std::string& poolId = kOwnServerIdentityPool);

// The app's HTTP client set up for this deployment (its private CA, if any).
engine::net::ClientOptions ClientOptionsFor(const DeploymentSettings& settings);

// Reads a settings file (a JSON object with the field names above; missing
// keys keep the values already in `settings`). Returns the error text.
std::optional<std::string> LoadDeploymentFile(const std::string& path, DeploymentSettings& settings);

// Command-line overrides. Register them on the app's parser, parse, then
// call Apply: the file first, then each flag given.
struct DeploymentFlags {
    std::string file;
    std::optional<std::string> apiUrl, stage, timeUrl, configAddress, configBucket, identityPool, region,
        identityEndpoint, functionEndpoint, caFile;

    void Register(CLI::App& app);
    // True when anything names a deployment (else the embedded server is used).
    bool Given() const;
    std::optional<std::string> Apply(DeploymentSettings& settings) const;
};

}  // namespace Ostrel
