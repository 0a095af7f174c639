/*
 * Translates between region values and region names through one table, and picks a configured
 * connection by key. All three lookups are linear scans in which the first match wins, so the
 * order of the table and of the connection list matters.
 */
#include "packages/aws/AWSConnection.hpp"

#include <array>
#include <utility>

namespace Ostrel::AWS {

namespace {

// APSoutheast3 names the same region as APNortheast1.
constexpr std::array<std::pair<AWSConnection::AWSRegion, const char*>, 16> kRegions{{
    {AWSConnection::AWSRegion::EUWest1, "eu-west-1"},
    {AWSConnection::AWSRegion::EUWest2, "eu-west-2"},
    {AWSConnection::AWSRegion::EUWest3, "eu-west-3"},
    {AWSConnection::AWSRegion::EUCentral1, "eu-central-1"},
    {AWSConnection::AWSRegion::EUNorth1, "eu-north-1"},
    {AWSConnection::AWSRegion::USEast1, "us-east-1"},
    {AWSConnection::AWSRegion::USEast2, "us-east-2"},
    {AWSConnection::AWSRegion::USWest1, "us-west-1"},
    {AWSConnection::AWSRegion::USWest2, "us-west-2"},
    {AWSConnection::AWSRegion::APSouth1, "ap-south-1"},
    {AWSConnection::AWSRegion::APSoutheast1, "ap-southeast-1"},
    {AWSConnection::AWSRegion::APSoutheast2, "ap-southeast-2"},
    {AWSConnection::AWSRegion::APSoutheast3, "ap-northeast-1"},
    {AWSConnection::AWSRegion::APNortheast1, "ap-northeast-1"},
    {AWSConnection::AWSRegion::APNortheast2, "ap-northeast-2"},
    {AWSConnection::AWSRegion::APNortheast3, "ap-northeast-3"},
}};

}  // namespace

std::optional<std::string> RegionSystemName(AWSConnection::AWSRegion region) {
    for (const auto& [value, name] : kRegions)
        if (value == region) return std::string(name);
    return std::nullopt;
}

// The two lookups are not exact inverses: APNortheast1 gives "ap-northeast-1", but that name gives
// APSoutheast3, whose row comes first.
std::optional<AWSConnection::AWSRegion> RegionFromName(const std::string& name) {
    for (const auto& [value, system] : kRegions)
        if (name == system) return value;
    return std::nullopt;
}

// The result points into the caller's vector and is valid only while that vector is neither
// changed nor destroyed.
const AWSConnection* ChooseConnection(const std::vector<AWSConnection>& connections, const std::string& overrideKey,
                                      const std::string& standardKey) {
    for (const auto& c : connections)
        if (c.Key == overrideKey) return &c;
    // A separate second pass lets the override win wherever it stands: with the keys standard,
    // override in that order, the second entry is chosen.
    for (const auto& c : connections)
        if (c.Key == standardKey) return &c;
    return nullptr;
}

}  // namespace Ostrel::AWS
