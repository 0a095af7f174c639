// "Framework-Wallet": referral codes. "get" hands the player's own code and
// pays the rewards of friends who used it since the last time; "use" redeems
// a friend's code for a new player. Every payment goes through the ledger
// under a key that names the redemption, so overlapping or repeated calls
// pay once. A refused or repeated "use" is a normal answer with no reward:
// the same referral reaches a client several times by design.

#include "base/json/Records.hpp"
#include "server/Functions.hpp"
#include "server/Ledger.hpp"
#include "server/functions/Text.hpp"
#include "server/wallet/WalletService.hpp"

#include <boost/describe/class.hpp>
#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <algorithm>
#include <limits>

namespace server::functions {
namespace {

struct ReferralInput {
    std::string requestType;
    std::string referralRequestType;
    std::string code;
    std::string deviceInfo;  // the device record, itself JSON text
};
BOOST_DESCRIBE_STRUCT(ReferralInput, (), (requestType, referralRequestType, code, deviceInfo))

constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;

FunctionResult Invalid(std::string message) { return FunctionResult::Error("InvalidRequest", std::move(message)); }
FunctionResult StorageFailure() {
    return FunctionResult::Error("StorageError", "The referral could not be handled; try again.");
}

const ServerSettings& Settings(const InvokeContext& context) {
    static const ServerSettings defaults;
    return context.config ? context.config->settings() : defaults;
}

std::string DeviceIdOf(const ReferralInput& input) {
    boost::system::error_code ec;
    auto v = boost::json::parse(input.deviceInfo, ec);
    if (ec || !v.is_object()) return {};
    auto* id = v.as_object().if_contains("deviceUniqueIdentifier");
    return id && id->is_string() ? std::string(id->as_string()) : std::string();
}

int Wire(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, 0, std::numeric_limits<std::int32_t>::max()));
}

// The reply: the wallet as it stands after the payment, and the referral fields.
FunctionResult Reply(const InvokeContext& context, Storage& storage, const std::string& code, std::int64_t reward,
                     std::int64_t count) {
    auto wallet = storage.ReadWallet(context.playerUid, context.nowMs);
    if (!wallet) return StorageFailure();
    const ServerSettings& s = Settings(context);
    boost::json::object o =
        wallet::WalletFields(s.wallet, wallet::Standing{}, context.playerUid, *wallet, context.nowMs, true);
    o.erase("zebedeeSupported");  // the wallet endpoint's to say
    o["code"] = code;
    o["context"] = s.referrals.context;
    o["referralReward"] = Wire(reward);
    o["newReferralCount"] = Wire(count);
    return FunctionResult::Ok(boost::json::serialize(o));
}

FunctionResult Get(const InvokeContext& context, const ReferralInput& input, Storage& storage) {
    auto code = storage.ReferralCodeOf(context.playerUid, DeviceIdOf(input), text::RandomCode, context.nowMs);
    if (!code) return StorageFailure();
    auto friends = storage.UnclaimedReferrals(context.playerUid);
    if (!friends) return StorageFailure();
    Ledger ledger(storage, context.nowMs);
    const std::int64_t each = Settings(context).referrals.inviterRewardSats;
    std::int64_t paid = 0, count = 0;
    for (const std::string& redeemer : *friends) {
        if (each <= 0) break;
        auto posting =
            ledger.Credit(context.playerUid, each, "referral: a friend used the code", "referral:inviter:" + redeemer);
        if (!posting) return StorageFailure();
        if (posting->outcome == PostingOutcome::Posted) {
            paid += each;
            ++count;
        }
    }
    if (!friends->empty())
        if (auto marked = storage.MarkReferralsClaimed(context.playerUid, *friends); !marked) return StorageFailure();
    return Reply(context, storage, *code, paid, count);
}

FunctionResult Use(const InvokeContext& context, const ReferralInput& input, Storage& storage) {
    const ServerSettings& s = Settings(context);
    auto own = storage.ReferralCodeOf(context.playerUid, DeviceIdOf(input), text::RandomCode, context.nowMs);
    if (!own) return StorageFailure();
    const auto code = text::NormaliseCode(input.code);
    if (!code) return Reply(context, storage, *own, 0, 0);
    const std::int64_t dayStart = context.nowMs - context.nowMs % kDayMs;
    auto redeemed = storage.RedeemReferral(context.playerUid, *code, DeviceIdOf(input), context.nowMs, dayStart,
                                           s.referrals.dailyRedemptionsPerInviter);
    if (!redeemed) return StorageFailure();
    // The credit is keyed by the redemption: a repeat of the same code pays
    // only what a crash between the two steps may have left unpaid.
    const bool mine = redeemed->outcome == RedeemOutcome::Redeemed ||
                      (redeemed->outcome == RedeemOutcome::AlreadyRedeemed && redeemed->redeemedCode == *code);
    std::int64_t paid = 0;
    if (mine && s.referrals.redeemerRewardSats > 0) {
        auto posting = Ledger(storage, context.nowMs)
                           .Credit(context.playerUid, s.referrals.redeemerRewardSats, "referral: used a friend's code",
                                   "referral:redeemer:" + context.playerUid);
        if (!posting) return StorageFailure();
        if (posting->outcome == PostingOutcome::Posted) paid = s.referrals.redeemerRewardSats;
    }
    return Reply(context, storage, *own, paid, paid > 0 ? 1 : 0);
}

FunctionResult Handle(const InvokeContext& context, const boost::json::value& input, std::string_view,
                      Storage& storage) {
    if (!input.is_object()) return Invalid("the input must be a JSON object");
    ReferralInput request;
    if (auto error = engine::json::ReadValue(input, request)) return Invalid(*error);
    if (request.requestType != "referral")
        return FunctionResult::Error("InvalidRequestType",
                                     "requestType '" + request.requestType + "' is not one this function answers");
    if (request.referralRequestType == "get") return Get(context, request, storage);
    if (request.referralRequestType == "use") return Use(context, request, storage);
    return FunctionResult::Error("InvalidRequestType",
                                 "referralRequestType '" + request.referralRequestType + "' is not known");
}

}  // namespace

FunctionEntry Referrals() { return PlayerFunction("Framework-Wallet", Handle); }

}  // namespace server::functions
