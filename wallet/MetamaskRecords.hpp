#pragma once
// The wallet requests of the crypto-wallet connection: a one-time sign-in
// session for the browser, its status, and the unbinding of the address.

#include <cstdint>
#include <string>
#include <vector>

#include <boost/describe/class.hpp>

#include "packages/wallet/WalletRecords.hpp"

namespace Ostrel::Wallet {

struct ConnectStartPayload : BaseWalletPayload {
    std::string requestType = "connectStart";
};
BOOST_DESCRIBE_STRUCT(ConnectStartPayload, (BaseWalletPayload), (requestType))

struct ConnectStatusPayload : BaseWalletPayload {
    std::string requestType = "connectStatus";
    std::string session;
};
BOOST_DESCRIBE_STRUCT(ConnectStatusPayload, (BaseWalletPayload), (requestType, session))

struct DisconnectWalletPayload : BaseWalletPayload {
    std::string requestType = "disconnectWallet";
};
BOOST_DESCRIBE_STRUCT(DisconnectWalletPayload, (BaseWalletPayload), (requestType))

struct ConnectStartResponse {
    std::string session;
    std::string url;
    std::int64_t expiresAt = 0;  // server milliseconds
};
BOOST_DESCRIBE_STRUCT(ConnectStartResponse, (), (session, url, expiresAt))

struct ConnectStatusResponse {
    std::string status;  // "pending", "connected", "expired" or "refused"
    std::string walletAddress;
    std::string message;
};
BOOST_DESCRIBE_STRUCT(ConnectStatusResponse, (), (status, walletAddress, message))

// From the game configuration text.
struct ConfigMetaMask {
    bool metamaskEnabled = false;
};
BOOST_DESCRIBE_STRUCT(ConfigMetaMask, (), (metamaskEnabled))

// From the game settings text; kept, not used.
struct AvailableWalletsSettings {
    std::vector<std::string> availableWallets;
};
BOOST_DESCRIBE_STRUCT(AvailableWalletsSettings, (), (availableWallets))

}  // namespace Ostrel::Wallet
