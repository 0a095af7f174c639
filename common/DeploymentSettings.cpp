/*
 * Builds the set of back-end addresses, either from one base URL or from a JSON file with
 * command-line flags on top. Register ties the flags to the parser, Given tells whether they name
 * a deployment, and Apply merges file and flags into the settings and then checks them with
 * Complete. Functions that can fail return an error text, and no value means success.
 */
#include "common/DeploymentSettings.hpp"

#include <CLI/CLI.hpp>

#include <fstream>
#include <sstream>

#include "base/json/Records.hpp"

namespace Ostrel {

namespace {

std::string TrimSlash(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

}  // namespace

std::string DeploymentSettings::IdentityEndpoint() const {
    return identityEndpoint.empty() ? "https://cognito-identity." + region + ".amazonaws.com" : TrimSlash(identityEndpoint);
}

std::string DeploymentSettings::FunctionEndpoint() const {
    return functionEndpoint.empty() ? "https://lambda." + region + ".amazonaws.com" : TrimSlash(functionEndpoint);
}

bool DeploymentSettings::Complete() const {
    // Stage and bucket are not checked because they have defaults, nor are the two endpoints,
    // because they can be derived from the region.
    return !frameworkApiBaseUrl.empty() && !timeApiBaseUrl.empty() && !configAddressPattern.empty() &&
           !identityPoolId.empty() && !region.empty();
}

DeploymentSettings DeploymentFromBaseUrl(const std::string& baseUrl, const std::string& poolId) {
    const std::string base = TrimSlash(baseUrl);
    // Stage, bucket and regions keep their struct defaults. The address pattern set below has no
    // {1}, so the configuration region plays no part in it.
    DeploymentSettings s;
    s.frameworkApiBaseUrl = base;
    s.timeApiBaseUrl = base;
    // Path-style object addresses: the bucket is the first path segment.
    s.configAddressPattern = base + "/{0}/{2}config{3}.json";
    s.identityPoolId = poolId;
    s.identityEndpoint = base;
    s.functionEndpoint = base;
    return s;
}

engine::net::ClientOptions ClientOptionsFor(const DeploymentSettings& settings) {
    engine::net::ClientOptions options;
    options.ca_file = settings.caFile;
    return options;
}

std::optional<std::string> LoadDeploymentFile(const std::string& path, DeploymentSettings& settings) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot open deployment settings " + path;
    std::ostringstream text;
    text << in.rdbuf();
    // Reading into a copy keeps the present values for missing keys and leaves the caller's
    // settings untouched when the JSON is bad.
    DeploymentSettings read = settings;
    if (auto error = engine::json::Read(text.str(), read)) return "deployment settings " + path + ": " + *error;
    settings = std::move(read);
    return std::nullopt;
}

void DeploymentFlags::Register(CLI::App& app) {
    app.add_option("--deployment", file, "JSON file of back-end addresses")->type_name("FILE");
    auto add = [&](const char* name, std::optional<std::string>& target, const char* help) {
        // The parser keeps a reference to the member, so this DeploymentFlags object must stay
        // alive and in place until parsing is over.
        app.add_option_function<std::string>(name, [&target](const std::string& v) { target = v; }, help)
            ->type_name("TEXT");
    };
    add("--api-url", apiUrl, "Framework API base URL");
    add("--stage", stage, "Default deployment stage");
    add("--time-url", timeUrl, "Time API base URL");
    add("--config-address", configAddress, "Configuration object address pattern ({0} bucket, {1} region, {2} prefix, {3} version)");
    add("--config-bucket", configBucket, "Configuration bucket name");
    add("--identity-pool", identityPool, "Identity pool id");
    add("--region", region, "Region of the identity pool and the functions");
    add("--identity-endpoint", identityEndpoint, "Identity pool endpoint URL (default: the region's public one)");
    add("--function-endpoint", functionEndpoint, "Function endpoint URL (default: the region's public one)");
    add("--ca-file", caFile, "PEM file of the roots to trust instead of the system store");
}

bool DeploymentFlags::Given() const {
    // Stage, bucket, region and CA file don't count here: given alone, they name no back end.
    return !file.empty() || apiUrl || timeUrl || configAddress || identityPool || identityEndpoint || functionEndpoint;
}

std::optional<std::string> DeploymentFlags::Apply(DeploymentSettings& settings) const {
    // The file goes first so that flags override it; if it fails to load, no flag is applied.
    if (!file.empty())
        if (auto error = LoadDeploymentFile(file, settings)) return error;
    auto put = [](const std::optional<std::string>& flag, std::string& field) {
        // A flag that was given replaces the field even when its text is empty.
        if (flag) field = *flag;
    };
    put(apiUrl, settings.frameworkApiBaseUrl);
    put(stage, settings.stage);
    put(timeUrl, settings.timeApiBaseUrl);
    put(configAddress, settings.configAddressPattern);
    put(configBucket, settings.configBucket);
    put(identityPool, settings.identityPoolId);
    put(region, settings.region);
    put(identityEndpoint, settings.identityEndpoint);
    put(functionEndpoint, settings.functionEndpoint);
    put(caFile, settings.caFile);
    // By now the merged values are already in settings, also when this returns an error.
    if (!settings.Complete())
        return std::string("deployment settings are incomplete: the framework API, time API, configuration "
                           "address, identity pool and region are all needed");
    return std::nullopt;
}

}  // namespace Ostrel
