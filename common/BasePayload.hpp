#pragma once
// The base of every request record. All fields are filled when the record is
// constructed, from the identity known at that moment; derived records add
// their own fields (and describe BasePayload as their base).

#include <optional>
#include <string>

#include <boost/describe/class.hpp>

namespace Ostrel {

struct BasePayload {
    BasePayload();

    std::string gameName;
    std::string UID;
    std::string FBid;
    bool guest = true;
    std::string loginType;
    std::string version;
    std::string geo;
    std::string platform;
    std::string IDFA;
    std::optional<std::string> walletAddress;
    std::optional<std::string> nftID;
    bool zebedeeSupported = true;
};
BOOST_DESCRIBE_STRUCT(BasePayload, (),
                      (gameName, UID, FBid, guest, loginType, version, geo, platform, IDFA, walletAddress, nftID,
                       zebedeeSupported))

}  // namespace Ostrel
