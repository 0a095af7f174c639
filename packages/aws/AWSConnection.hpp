#pragma once
// One configured region: the key it is chosen by, the identity pool and the
// region the pool and the functions live in.

#include <optional>
#include <string>
#include <vector>

namespace Ostrel::AWS {

struct AWSConnection {
    enum class AWSRegion {
        EUWest1 = 0,
        EUWest2 = 1,
        EUWest3 = 2,
        EUCentral1 = 3,
        EUNorth1 = 4,
        USEast1 = 5,
        USEast2 = 6,
        USWest1 = 7,
        USWest2 = 8,
        APSouth1 = 9,
        APSoutheast1 = 10,
        APSoutheast2 = 11,
        APSoutheast3 = 12,
        APNortheast1 = 13,
        APNortheast2 = 14,
        APNortheast3 = 15,
    };

    std::string Key;
    std::string PoolId;
    AWSRegion RegionName = AWSRegion::EUWest2;
};

// The region name of a value ("eu-west-2"); none for a value outside the table.
std::optional<std::string> RegionSystemName(AWSConnection::AWSRegion region);
// The first value whose region is `name`; none when the table has no such region.
std::optional<AWSConnection::AWSRegion> RegionFromName(const std::string& name);

// The first connection whose key is `overrideKey`, else the first whose key
// is `standardKey`, else none.
const AWSConnection* ChooseConnection(const std::vector<AWSConnection>& connections, const std::string& overrideKey,
                                      const std::string& standardKey);

}  // namespace Ostrel::AWS
