#pragma once
// Connecting a player's crypto wallet. The game asks for a one-time session
// ("connectStart") and opens its page in the system browser; the page asks
// the browser wallet (EIP-1193) for an account and a personal_sign of a
// sign-in message (EIP-4361) that the server issued for that session; the
// server checks the signature, the message and its nonce (once), and only
// then binds the address to the player. The game polls "connectStatus".

#include "server/Clock.hpp"
#include "server/Config.hpp"
#include "server/Storage.hpp"

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <string>

namespace server::wallet {

struct PageReply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::string contentSecurityPolicy;  // empty: none sent
};

class WalletConnect {
public:
    WalletConnect(const NftSettings& settings, Storage& storage, const Clock& clock);

    // A new session for `uid`, its page under `baseUrl`. Fills `out`; false when storage failed.
    bool Start(const std::string& uid, const std::string& baseUrl, boost::json::object& out);
    // The state of the caller's own session (any other is "expired").
    bool Status(const std::string& uid, const std::string& token, boost::json::object& out);

    // The page and its two steps; `token` is the session from the page's address.
    PageReply Page() const;
    PageReply Script() const;
    PageReply Challenge(const std::string& token, const std::string& address, const std::string& baseUrl);
    PageReply Complete(const std::string& body);

private:
    const NftSettings& settings_;
    Storage& storage_;
    const Clock& clock_;
};

}  // namespace server::wallet
