#pragma once
// Where a withdrawal goes, checked before anything touches the network: a
// ZBD gamertag, or a Lightning address (name@domain, LUD-16).

#include "server/Result.hpp"

#include <string>
#include <string_view>

namespace server::wallet {

struct Destination {
    enum class Kind { Gamertag, LightningAddress } kind = Kind::Gamertag;
    std::string text;    // as it will be used: the gamertag, or name@domain in lower case
    std::string name;    // Lightning address: the part before '@'
    std::string domain;  // Lightning address: the host (with ":port" only when loopback is allowed)
};

// `allowPort`: a ":port" after the domain is accepted (loopback test servers only).
Result<Destination> ParseDestination(std::string_view text, bool allowPort);

}  // namespace server::wallet
