#pragma once
// GET of a JSON document at an address a player's input chose (an LNURL
// host, its callback): HTTPS only, every address the host resolves to must
// be public, the connection goes to the address that was checked (no second
// lookup to rebind), no redirects, short time-outs, a small reply.

#include "server/Result.hpp"

#include <chrono>
#include <cstddef>
#include <string>

namespace server::wallet {

struct FetchPolicy {
    bool allowLoopback = false;  // tests only: 127.0.0.0/8 and ::1 pass too
    std::string caFile;          // extra trusted certificates; empty: the system's
    std::chrono::milliseconds timeout{5000};
    std::size_t maxBytes = 64 * 1024;
};

struct FetchedDocument {
    int status = 0;
    std::string body;
};

Result<FetchedDocument> FetchJson(const std::string& url, const FetchPolicy& policy);

// Whether an address (text form) may be reached: public unicast only.
bool IsPublicAddress(const std::string& ip, bool allowLoopback);

// Percent-encodes all but the unreserved characters (a path segment or a query value).
std::string EncodeComponent(std::string_view text);

}  // namespace server::wallet
