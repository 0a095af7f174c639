/*
 * Finds out which eligible NFTs an address owns, picks the one that counts, and turns it into
 * amounts for the wallet reply. NftOwnership asks the chain and caches the Holdings; DecideNft
 * combines them with the requested id into an NftStatus; NftBlock renders that status with a
 * balance. OwnedNft refers to its collection by index, so the same settings must be used from the
 * ownership query to the decision. The cache is the only state that changes after construction,
 * and a mutex guards it; the deciding and arithmetic functions are pure.
 */
#include "server/wallet/Nft.hpp"
#include "server/wallet/Ethereum.hpp"

#include "server/Log.hpp"

#include <boost/json/array.hpp>

#include <algorithm>
#include <cmath>

namespace server::wallet {
namespace {

// A node that failed is asked again this soon, not on every request.
constexpr std::int64_t kRetryDownNodeMs = 5000;
// Counts cache entries, which are pairs of address and requested id, so one address can take up
// several.
constexpr std::size_t kMaxCachedAddresses = 10000;

const NftPartner* PartnerOf(const NftSettings& settings, const std::string& id) {
    for (const NftPartner& p : settings.partners)
        if (p.id == id) return &p;
    return nullptr;
}

// Puts the token into each "{id}" of the collection's image pattern. The search resumes behind the
// inserted text: "{id}/{id}.png" with token 7 becomes "7/{id}.png", then "7/7.png".
std::string ImageOf(const NftCollection& c, const std::string& token) {
    std::string out = c.image;
    for (std::size_t at = out.find("{id}"); at != std::string::npos; at = out.find("{id}", at + token.size()))
        out.replace(at, 4, token);
    return out;
}

const char* StateName(NftState s) {
    switch (s) {
        case NftState::Disconnected:
            return "disconnected";
        case NftState::Unavailable:
            return "unavailable";
        case NftState::None:
            return "none";
        case NftState::Choose:
            return "choose";
        case NftState::Verified:
            return "verified";
    }
    return "none";
}

}  // namespace

// Reports the first problem found. Later code relies on these checks: Ask dereferences the parsed
// contract without testing it, and NftBlock divides by the multiplier, which is at least 1 here.
std::optional<std::string> NftSettingsError(const NftSettings& settings) {
    for (const NftCollection& c : settings.collections) {
        // Ids have the form name#token and are split at the first '#', so a name containing one
        // could not be matched again.
        if (c.name.empty() || c.name.find('#') != std::string::npos)
            return "nft collection name '" + c.name + "' is empty or has a '#'";
        if (!ParseAddress(c.contract)) return "nft collection " + c.name + ": contract is not an address";
        if (!std::isfinite(c.multiplier) || c.multiplier < 1 || c.multiplier > 100)
            return "nft collection " + c.name + ": multiplier must be from 1 to 100";
        if (!c.partnerID.empty() && !PartnerOf(settings, c.partnerID))
            return "nft collection " + c.name + ": partner " + c.partnerID + " is not among the partners";
    }
    for (const NftPartner& p : settings.partners)
        if (p.id.empty() || !std::isfinite(p.share) || p.share < 0 || p.share > 1)
            return "nft partner '" + p.id + "': needs an id and a share from 0 to 1";
    if (!settings.nodeUrl.empty() && settings.nodeUrl.rfind("http://", 0) != 0 &&
        settings.nodeUrl.rfind("https://", 0) != 0)
        return "nft nodeUrl must be an http(s) address";
    return std::nullopt;
}

// Settings and clock are kept by reference and must outlive this object. Unusable settings do not
// throw: they are logged and leave the bonus disabled, as does an empty node URL or an empty
// collection list.
NftOwnership::NftOwnership(const NftSettings& settings, const Clock& clock)
    : settings_(settings),
      clock_(clock),
      chain_(settings.nodeUrl, std::chrono::milliseconds(std::clamp<std::int64_t>(settings.rpcTimeoutMs, 100, 30000))) {
    const auto error = NftSettingsError(settings);
    if (error) log::Error("the NFT bonus is off: {}", *error);
    enabled_ = !error && !settings.nodeUrl.empty() && !settings.collections.empty();
}

// Answers from the cache or asks the node. The mutex is released while the node is asked, so a
// slow node does not hold up other players. Two requests that miss on the same key may therefore
// both ask, and the later one to finish overwrites the entry.
Holdings NftOwnership::Of(const std::string& address, const std::string& requestedId) {
    if (!enabled_) return Holdings{false, "no Ethereum node is configured", {}};
    // The requested id is part of the key because it changes the answer: for collections that are
    // not enumerable, only the requested token is looked up.
    const std::string key = address + "|" + requestedId;
    const std::int64_t now = clock_.NowMs();
    {
        std::lock_guard lock(mutex_);
        auto it = cache_.find(key);
        if (it != cache_.end() && it->second.untilMs > now) return it->second.holdings;
    }
    Holdings fresh = Ask(address, requestedId);
    if (!fresh.available) log::Warning("NFT ownership of {} unknown: {}", address, fresh.error);
    std::lock_guard lock(mutex_);
    // Expired entries go first; if the cache is still full of live ones it is emptied, which costs
    // extra node calls but bounds the memory.
    if (cache_.size() >= kMaxCachedAddresses) {
        std::erase_if(cache_, [&](const auto& entry) { return entry.second.untilMs <= now; });
        if (cache_.size() >= kMaxCachedAddresses) cache_.clear();
    }
    // With cacheSeconds at 60, a good answer is kept for 60000 ms and a failure for 5000; with 2,
    // both are kept for 2000.
    const std::int64_t keep = fresh.available ? std::max<std::int64_t>(0, settings_.cacheSeconds) * 1000
                                              : std::min<std::int64_t>(kRetryDownNodeMs, settings_.cacheSeconds * 1000);
    // `now` was read before the node was asked, so the time spent waiting counts against the
    // entry's lifetime.
    cache_[key] = Cached{fresh, now + keep};
    return fresh;
}

// All or nothing: the first failed call drops what was collected so far, so a partial list is
// never taken for the full holdings. Of must have checked enabled_ before this runs.
Holdings NftOwnership::Ask(const std::string& address, const std::string& requestedId) const {
    Holdings out;
    auto fail = [&](const std::string& error) {
        out.available = false;
        out.error = error;
        out.nfts.clear();
        return out;
    };
    auto add = [&](std::size_t index, const std::string& word) {
        const NftCollection& c = settings_.collections[index];
        const std::string token = DecimalOfWord(word);
        const std::string id = c.name + "#" + token;
        // The same token can come up twice, for instance when ownership shifts between the indexed
        // calls; it is listed once.
        for (const OwnedNft& n : out.nfts)
            if (n.id == id) return;
        out.nfts.push_back(OwnedNft{id, index, ImageOf(c, token), c.multiplier});
    };
    const std::size_t hash = requestedId.find('#');
    for (std::size_t i = 0; i < settings_.collections.size(); ++i) {
        const NftCollection& c = settings_.collections[i];
        const std::string contract = *ParseAddress(c.contract);
        if (c.enumerable) {
            auto balance = chain_.BalanceOf(contract, address);
            if (!balance) return fail(balance.error());
            // Each token costs one more call to the node, so the count is capped. The inner max
            // keeps a negative setting from turning into a huge unsigned number.
            const std::uint64_t n = std::min<std::uint64_t>(
                *balance, static_cast<std::uint64_t>(std::max<std::int64_t>(0, settings_.maxTokensPerCollection)));
            for (std::uint64_t k = 0; k < n; ++k) {
                auto token = chain_.TokenOfOwnerByIndex(contract, address, k);
                if (!token) return fail(token.error());
                add(i, *token);
            }
        } else if (hash != std::string::npos && requestedId.substr(0, hash) == c.name) {
            const auto word = TokenWordOfDecimal(requestedId.substr(hash + 1));
            // Text that is no token number means the token is not owned, not that the node failed,
            // so the other collections still count.
            if (!word) continue;
            auto owner = chain_.OwnerOf(contract, *word);
            if (!owner) return fail(owner.error());
            // This is a plain string comparison, so `address` must be written in the same form
            // that OwnerOf returns.
            if (*owner == address) add(i, *word);
        }
    }
    return out;
}

// Settles the state in order: no address stays Disconnected, unknown holdings are Unavailable, and
// after that the owned list decides. The partner fields are filled only for a verified NFT.
NftStatus DecideNft(const NftSettings& settings, const std::string& address, const Holdings& holdings,
                    const std::string& requestedId) {
    NftStatus status;
    status.address = address;
    if (address.empty()) return status;
    if (!holdings.available) {
        status.state = NftState::Unavailable;
        return status;
    }
    status.owned = holdings.nfts;
    for (const OwnedNft& n : status.owned)
        if (!requestedId.empty() && n.id == requestedId) status.chosen = n;
    // A single owned NFT counts even if another was requested: asking for A#7 while owning only
    // A#9 picks A#9. With two or more owned and no match, the player has to choose.
    if (!status.chosen && status.owned.size() == 1) status.chosen = status.owned.front();
    if (!status.chosen) {
        status.state = status.owned.empty() ? NftState::None : NftState::Choose;
        return status;
    }
    status.state = NftState::Verified;
    const NftCollection& c = settings.collections[status.chosen->collection];
    // A collection without a partner leaves the share at 0, so the whole balance is the user's.
    if (const NftPartner* p = PartnerOf(settings, c.partnerID)) {
        status.partnerID = p->id;
        status.partnerName = p->name;
        status.partnerShare = p->share;
    }
    return status;
}

// Rounds down to whole sats: 3 sats at 1.5 give 4.5 and credit 4. A multiplier of 1 or less, or
// one that is not finite, credits the plain base.
std::int64_t BonusCredit(std::int64_t baseSats, double multiplier) {
    if (baseSats <= 0) return 0;
    if (!std::isfinite(multiplier) || multiplier <= 1) return baseSats;
    // The small epsilon keeps 1.1 x 10 at 11 where binary fractions land just below.
    return std::max(baseSats, static_cast<std::int64_t>(std::floor(static_cast<double>(baseSats) * multiplier + 1e-9)));
}

std::int64_t PartnerShareOf(std::int64_t balanceSats, double share) {
    if (balanceSats <= 0 || !std::isfinite(share) || share <= 0) return 0;
    return std::min(balanceSats, static_cast<std::int64_t>(std::floor(static_cast<double>(balanceSats) * share)));
}

// Unless an NFT is verified, the amounts, the split and the multiplier are all reported as 0,
// though owned NFTs are still listed so the player can choose.
boost::json::object NftBlock(const NftStatus& status, std::int64_t balanceSats, std::int64_t amountPerWin) {
    const bool verified = status.Verified();
    const double m = verified ? status.Multiplier() : 0.0;
    const std::int64_t balance = verified ? std::max<std::int64_t>(0, balanceSats) : 0;
    // Works back from the credited balance to the part earned without the bonus: 11 sats at 1.1
    // give a base of 10 and a bonus of 1. The epsilon keeps a quotient just under 10 from becoming
    // 9.
    const std::int64_t base =
        verified ? std::min(balance, static_cast<std::int64_t>(std::floor(static_cast<double>(balance) / m + 1e-9)))
                 : 0;
    const std::int64_t partner = verified ? PartnerShareOf(balance, status.partnerShare) : 0;
    // The user gets the remainder, so the two parts add up to the balance: 11 sats at a share of
    // 0.25 split into 2 and 9.
    const std::int64_t user = balance - partner;
    const std::int64_t nextWin = verified ? BonusCredit(amountPerWin, m) : 0;

    boost::json::object split{{"user", verified ? 1.0 - status.partnerShare : 0.0},
                              {"partner", verified ? status.partnerShare : 0.0}};
    boost::json::object withdrawAmounts{{"partner", partner}, {"user", user}, {"split", split}};
    boost::json::object earnings{
        {"base", base}, {"bonus", static_cast<double>(balance - base)}, {"total", static_cast<double>(balance)}};
    boost::json::object breakdown{{"nftDisconnectedAmount", 0},
                                  {"totalBaseAmount", base},
                                  {"nftConnectedEarnings", earnings},
                                  {"withdrawAmounts", withdrawAmounts}};
    boost::json::array valid;
    for (const OwnedNft& n : status.owned)
        valid.push_back(boost::json::object{{"id", n.id}, {"image", n.image}, {"multiplier", n.multiplier}});
    return boost::json::object{{"validNFTConnected", verified},
                               {"walletID", status.address},
                               {"partnerID", status.partnerID},
                               {"partnerName", status.partnerName},
                               {"nftImage", verified ? status.chosen->image : std::string()},
                               {"currentBonusAmount", static_cast<double>(verified ? nextWin - amountPerWin : 0)},
                               {"nextWin", static_cast<double>(nextWin)},
                               {"earningsMultiplier", m},
                               {"cashoutBreakdown", breakdown},
                               {"currentTotalAmount", static_cast<double>(balance)},
                               {"currentWithdrawAmount", user},
                               {"validNFTs", valid},
                               {"nftStatus", StateName(status.state)}};
}

}  // namespace server::wallet
