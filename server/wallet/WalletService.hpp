#pragma once
// The wallet endpoint ("/{stage}/wallet"): "get", "add", "changeLimit",
// "withdraw", "claimJackpot" and the wallet connection ("connectStart",
// "connectStatus", "disconnectWallet") for the caller's own player. The NFT
// bonus holds only for the address bound to the player, named in the request. The server decides every amount;
// every rule on money is a conditional statement in the database. Every
// reply, refusals too, carries the wallet and a server time that grows with
// each reply to the same player, so a client can drop replies that arrive
// late. Refusals are 4xx with a "message".

#include "server/Clock.hpp"
#include "server/Config.hpp"
#include "server/Storage.hpp"
#include "server/wallet/Nft.hpp"
#include "server/wallet/Payouts.hpp"
#include "server/wallet/WalletConnect.hpp"
#include "server/wallet/WalletRules.hpp"

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <memory>
#include <string>

namespace server::wallet {

struct WalletCall {
    std::string uid;         // the caller's player, already checked against the signature
    std::string requestKey;  // unique per signed request (its signature): a replay has the same
    const boost::json::value* body = nullptr;
    std::string baseUrl;  // where this server was reached, for the links it hands out
};

struct WalletReply {
    int status = 200;
    std::string body;
    std::int64_t retryAfterSeconds = 0;
};

// The wallet fields every wallet reply carries (the wallet endpoint's, and
// the functions that pay a player and answer with the wallet after it).
boost::json::object WalletFields(const WalletSettings& settings, const Standing& standing, const std::string& uid,
                                 const WalletView& wallet, std::int64_t nowMs, bool zebedeeSupported);

class WalletService {
public:
    WalletService(const WalletSettings& settings, Storage& storage, const Clock& clock,
                  std::unique_ptr<PayoutProvider> provider);

    WalletReply Handle(const WalletCall& call);
    // Asks the provider about payouts left pending by an unknown outcome.
    void Reconcile();

    const PayoutProvider& Provider() const { return *provider_; }
    WalletConnect& Connect() { return connect_; }

private:
    WalletReply Get(const WalletCall& call, const Standing& standing);
    WalletReply Add(const WalletCall& call, const Standing& standing);
    WalletReply ChangeLimit(const WalletCall& call, const Standing& standing);
    WalletReply Withdraw(const WalletCall& call, const Standing& standing);
    WalletReply ClaimJackpot(const WalletCall& call, const Standing& standing);
    WalletReply ConnectStart(const WalletCall& call, const Standing& standing);
    WalletReply ConnectStatus(const WalletCall& call, const Standing& standing);
    WalletReply DisconnectWallet(const WalletCall& call);
    // Other players' recent jackpot wins, for the toasts.
    void AddJackpotNews(boost::json::object& body, const std::string& uid) const;
    WalletReply WithdrawReply(const PayoutRecord& payout, const WalletView& wallet, const std::string& uid,
                              const Standing& standing);
    WalletReply Refuse(int status, const std::string& message, const std::string& uid, const Standing& standing,
                       const WalletView* wallet = nullptr, std::int64_t retryAfterSeconds = 0);
    WalletReply StorageFailure(const std::string& what, const std::string& error);
    boost::json::object WalletJson(const std::string& uid, const WalletView& wallet, const Standing& standing) const;
    // The NFT standing of the caller: only the bound address, and only when the request names it.
    Standing StandingOf(const WalletCall& call);

    const WalletSettings& settings_;
    Storage& storage_;
    const Clock& clock_;
    std::unique_ptr<PayoutProvider> provider_;
    NftOwnership nft_;
    WalletConnect connect_;
};

}  // namespace server::wallet
