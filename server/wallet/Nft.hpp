#pragma once
// The NFT bonus as the server decides it: what a bound address owns of the
// collections that count (asked on chain, believed for a short while), which
// of those NFTs is the player's, and the "nft" block of wallet replies.

#include "server/Clock.hpp"
#include "server/Config.hpp"
#include "server/wallet/Chain.hpp"

#include <boost/json/object.hpp>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace server::wallet {

// Why settings cannot be used (a collection without a valid contract, a
// share outside 0..1, an unknown partner); nullopt when they can.
std::optional<std::string> NftSettingsError(const NftSettings& settings);

struct OwnedNft {
    std::string id;              // "collection#token" (token in decimal)
    std::size_t collection = 0;  // index into the settings' collections
    std::string image;
    double multiplier = 1;
};

struct Holdings {
    bool available = true;  // false: the node could not be asked; nothing is known
    std::string error;
    std::vector<OwnedNft> nfts;
};

class NftOwnership {
public:
    NftOwnership(const NftSettings& settings, const Clock& clock);

    bool Enabled() const { return enabled_; }
    // The eligible NFTs `address` owns; `requestedId` is checked too when it
    // names a token of a collection that does not list tokens by owner.
    Holdings Of(const std::string& address, const std::string& requestedId);

private:
    Holdings Ask(const std::string& address, const std::string& requestedId) const;

    const NftSettings& settings_;
    const Clock& clock_;
    bool enabled_ = false;
    ChainClient chain_;
    struct Cached {
        Holdings holdings;
        std::int64_t untilMs = 0;
    };
    std::mutex mutex_;
    std::map<std::string, Cached> cache_;
};

enum class NftState { Disconnected, Unavailable, None, Choose, Verified };

struct NftStatus {
    NftState state = NftState::Disconnected;
    std::string address;  // the bound address the request named; empty when not connected
    std::vector<OwnedNft> owned;
    std::optional<OwnedNft> chosen;  // set exactly when verified
    std::string partnerID;
    std::string partnerName;
    double partnerShare = 0;

    bool Verified() const { return state == NftState::Verified; }
    double Multiplier() const { return chosen ? chosen->multiplier : 1.0; }
};

// Which owned NFT counts: the requested one when owned, else the only one.
NftStatus DecideNft(const NftSettings& settings, const std::string& address, const Holdings& holdings,
                    const std::string& requestedId);

// The sats a paid win of `baseSats` credits at a multiplier (rounded down, never below the base).
std::int64_t BonusCredit(std::int64_t baseSats, double multiplier);

// The partner's part of a balance at `share` (rounded down; the user's part is the rest).
std::int64_t PartnerShareOf(std::int64_t balanceSats, double share);

// The "nft" block of a wallet reply for a balance of `balanceSats`.
boost::json::object NftBlock(const NftStatus& status, std::int64_t balanceSats, std::int64_t amountPerWin);

}  // namespace server::wallet
