// "Framework-Nefta": the caller's own NFT assets, read-only. The address
// looked up is the one bound to the caller's player by the wallet
// connection (server/wallet/WalletConnect.hpp); a wallet address in the
// payload is never looked up, so nobody can list another player's holdings.

#include "base/json/Records.hpp"
#include "server/Clock.hpp"
#include "server/Functions.hpp"
#include "server/Log.hpp"
#include "server/wallet/Nft.hpp"

#include <boost/describe/class.hpp>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include <optional>

namespace server::functions {
namespace {

struct NeftaInput {
    std::string action;
    std::optional<std::string> nftID;  // the player's chosen token, for collections that do not list by owner
};
BOOST_DESCRIBE_STRUCT(NeftaInput, (), (action, nftID))

// The call's own instant: each call asks the chain afresh.
class CallClock final : public Clock {
public:
    explicit CallClock(std::int64_t nowMs) : nowMs_(nowMs) {}
    std::int64_t NowMs() const override { return nowMs_; }

private:
    std::int64_t nowMs_;
};

boost::json::object Asset(const NftSettings& settings, const wallet::OwnedNft& nft) {
    const NftCollection& c = settings.collections.at(nft.collection);
    const std::size_t hash = nft.id.find('#');
    boost::json::object traits{{"collection", c.name}, {"multiplier", fmt::format("{:g}", nft.multiplier)}};
    if (!c.partnerID.empty()) traits["partner"] = c.partnerID;
    return boost::json::object{{"traits", std::move(traits)},
                               {"image", nft.image},
                               {"asset_name", nft.id},
                               {"asset_type", "ERC-721"},
                               {"asset_id", hash == std::string::npos ? nft.id : nft.id.substr(hash + 1)}};
}

FunctionResult Handle(const InvokeContext& context, const boost::json::value& input, std::string_view,
                      Storage& storage) {
    if (!input.is_object()) return FunctionResult::Error("InvalidRequest", "the input must be a JSON object");
    NeftaInput request;
    if (auto error = engine::json::ReadValue(input, request)) return FunctionResult::Error("InvalidRequest", *error);
    if (request.action != "get")
        return FunctionResult::Error("InvalidRequestType",
                                     "action '" + request.action.substr(0, 40) + "' is not known");
    auto bound = storage.BoundWalletAddress(context.playerUid);
    if (!bound) return FunctionResult::Error("StorageError", "The assets could not be read; try again.");
    boost::json::array assets;
    if (!bound->empty() && context.config) {
        const NftSettings& settings = context.config->settings().wallet.nft;
        CallClock clock(context.nowMs);
        wallet::NftOwnership ownership(settings, clock);
        if (ownership.Enabled()) {
            const wallet::Holdings held = ownership.Of(*bound, request.nftID.value_or("").substr(0, 120));
            if (!held.available)
                return FunctionResult::Error("Unavailable", "The chain cannot be asked right now; try again.");
            for (const wallet::OwnedNft& nft : held.nfts) assets.push_back(Asset(settings, nft));
        }
    }
    boost::json::object reply{{"balance", static_cast<std::int64_t>(assets.size())}, {"assets", std::move(assets)}};
    return FunctionResult::Ok(boost::json::serialize(reply));
}

}  // namespace

FunctionEntry Nefta() { return PlayerFunction("Framework-Nefta", Handle); }

}  // namespace server::functions
