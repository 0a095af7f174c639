/*
 * Lists the offers with a player's progress, and pays finished ones by postback. A claim is not
 * credited directly: ClaimOffer builds and signs a postback and gives it to ReceivePostback, which
 * treats it like one from outside. ReceivePostback records the conversion first and then credits
 * the ledger, both under the transaction id, so sending the same postback again completes a
 * payment that was cut off and does not pay twice.
 */
#include "server/ads/Offerwall.hpp"

#include "base/sigv4/SigV4.hpp"
#include "server/Ledger.hpp"
#include "server/Log.hpp"
#include "server/ads/AdCatalog.hpp"

#include <openssl/crypto.h>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <algorithm>
#include <optional>

namespace server::ads {
namespace {

constexpr std::int64_t kMaxPostbackSats = 1'000'000;

const OfferwallSettings& Settings(const InvokeContext& context) {
    static const OfferwallSettings defaults;
    return context.config ? context.config->settings().ads.offerwall : defaults;
}

FunctionResult StorageFailure() {
    return FunctionResult::Error("StorageError", "The offerwall could not be reached; try again.");
}

// What the provider knows of one player, read once per call.
class Progress {
public:
    Progress(const InvokeContext& context, Storage& storage) : context_(context), storage_(storage) {}

    // Gives the current value of the offer's metric. A metric it does not know counts as 0, which
    // with a positive goal leaves the offer open.
    Result<std::int64_t> Of(const OfferDefinition& offer) {
        using R = Result<std::int64_t>;
        // Whole-number division drops the time of day: 90,000,000 ms is in day 1, which starts at
        // 86,400,000.
        const std::int64_t dayStart = UtcDay(context_.nowMs) * kDayMs;
        if (offer.metric == "winsToday") return storage_.CountGames(context_.playerUid, dayStart, true);
        if (offer.metric == "gamesToday") return storage_.CountGames(context_.playerUid, dayStart, false);
        if (offer.metric == "currentStreak" || offer.metric == "bestStreak") {
            // Both streak metrics come from one record, so the first streak offer reads it and
            // later ones reuse it; a failed read is not kept.
            if (!stats_) {
                auto read = storage_.ReadStats(context_.playerUid);
                if (!read) return R::Fail(read.error());
                stats_ = std::move(*read);
            }
            return R::Ok(offer.metric == "bestStreak" ? stats_->bestStreak : stats_->currentStreak);
        }
        if (offer.metric == "tournamentsFinished") return TournamentsFinished();
        return R::Ok(0);
    }

private:
    // Instances the player played in that have ended.
    Result<std::int64_t> TournamentsFinished() {
        auto standings = storage_.TournamentStandings(context_.playerUid);
        if (!standings) return Result<std::int64_t>::Fail(standings.error());
        std::int64_t finished = 0;
        for (const TournamentStanding& s : *standings) {
            if (s.gamesPlayed <= 0 || !context_.config) continue;
            auto instance = context_.config->Tournaments().Instance(s.instance.type, s.instance.startMs);
            // The end is exclusive, so an instance that ends exactly now is finished. One the
            // schedule does not have is left out.
            if (instance && instance->endMs <= context_.nowMs) ++finished;
        }
        return Result<std::int64_t>::Ok(finished);
    }

    const InvokeContext& context_;
    Storage& storage_;
    std::optional<PlayerStats> stats_;
};

// The provider's id of one conversion: the same offer, player and period always give the same id.
std::string TransactionId(const OfferDefinition& offer, const std::string& uid, std::int64_t nowMs) {
    // For a daily offer the period is the UTC day number, so the id changes at midnight UTC; a
    // once offer keeps one id for good.
    const std::string period = offer.repeat == "once" ? "once" : std::to_string(UtcDay(nowMs));
    // A line break cannot occur in a checked offer id, so the joined parts stay distinct. The
    // prefix and 40 hex digits make 43 characters, within the 64 that IsToken allows.
    return "ow-" + sigv4::Sha256Hex(offer.id + "\n" + uid + "\n" + period).substr(0, 40);
}

const OfferDefinition* FindOffer(const OfferwallSettings& s, std::string_view id) {
    for (const OfferDefinition& o : s.offers)
        if (o.id == id) return &o;
    return nullptr;
}

PostbackReply Answer(int status, const char* key, std::string_view value) {
    boost::json::object o;
    o[key] = value;
    return PostbackReply{status, boost::json::serialize(o)};
}

// The lengths must match first, because CRYPTO_memcmp reads the same number of bytes from both. It
// takes the same time wherever they differ, so the timing does not show where the difference lies.
// Upper-case hex in the given signature is accepted.
bool SameSecretMac(std::string_view expected, std::string_view given) {
    if (expected.size() != given.size()) return false;
    std::string lower(given);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c; });
    return CRYPTO_memcmp(expected.data(), lower.data(), expected.size()) == 0;
}

// A key that is absent or holds something other than a string reads as empty, which the checks in
// ReceivePostback then refuse.
std::string TextOf(const boost::json::object& o, const char* key) {
    const auto* v = o.if_contains(key);
    return v && v->is_string() ? std::string(v->as_string()) : std::string();
}

}  // namespace

FunctionResult Offers(const InvokeContext& context, Storage& storage) {
    const OfferwallSettings& s = Settings(context);
    boost::json::array list;
    std::int64_t paidToday = 0;
    if (s.enabled) {
        std::vector<std::string> ids;
        for (const OfferDefinition& o : s.offers) ids.push_back(TransactionId(o, context.playerUid, context.nowMs));
        auto paid = storage.FindOfferPostbacks(ids);
        if (!paid) return StorageFailure();
        Progress progress(context, storage);
        for (std::size_t i = 0; i < s.offers.size(); ++i) {
            const OfferDefinition& o = s.offers[i];
            auto value = progress.Of(o);
            if (!value) return StorageFailure();
            const bool isPaid = std::any_of(paid->begin(), paid->end(),
                                            [&](const OfferPostback& p) { return p.transactionId == ids[i]; });
            // Progress is capped at the goal, so 7 wins of 5 show as 5. Paid goes before done and
            // open: an offer that was paid stays so even when its metric has fallen since.
            list.push_back(boost::json::object{{"id", o.id},
                                               {"title", o.title},
                                               {"description", o.description},
                                               {"sats", o.sats},
                                               {"progress", std::min(*value, o.goal)},
                                               {"goal", o.goal},
                                               {"status", isPaid             ? "paid"
                                                          : *value >= o.goal ? "done"
                                                                             : "open"}});
        }
        // A once offer may have been paid on an earlier day, so the day is compared before the
        // amount counts towards today.
        for (const OfferPostback& p : *paid)
            if (p.day == UtcDay(context.nowMs)) paidToday += p.sats;
    }
    boost::json::object reply{
        {"offers", std::move(list)}, {"dailyCapSats", s.dailyCapSats}, {"paidTodaySats", paidToday}};
    return FunctionResult::Ok(boost::json::serialize(reply));
}

FunctionResult ClaimOffer(const InvokeContext& context, const std::string& offerId, Storage& storage) {
    const OfferwallSettings& s = Settings(context);
    const OfferDefinition* offer = s.enabled ? FindOffer(s, offerId) : nullptr;
    if (!offer) return FunctionResult::Error("InvalidRequest", "no such offer");
    Progress progress(context, storage);
    auto value = progress.Of(*offer);
    if (!value) return StorageFailure();
    boost::json::object reply{
        {"sats", offer->sats}, {"progress", std::min(*value, offer->goal)}, {"goal", offer->goal}};
    const std::string transaction = TransactionId(*offer, context.playerUid, context.nowMs);
    auto earlier = storage.FindOfferPostbacks({transaction});
    if (!earlier) return StorageFailure();
    // Kept before: the same postback goes again, so a credit a failure cut
    // off is made now (the ledger key holds it to once).
    const std::int64_t sats = earlier->empty() ? offer->sats : earlier->front().sats;
    // The goal is checked just for a first claim: once a postback is kept, a streak that has since
    // fallen must not stop its credit.
    if (earlier->empty() && *value < offer->goal) {
        reply["status"] = "notYet";
        return FunctionResult::Ok(boost::json::serialize(reply));
    }
    // A kept amount wins over the configured one: recorded at 50, the offer is sent again with 50
    // even if it now pays 80.
    reply["sats"] = sats;
    boost::json::object postback{
        {"transactionId", transaction}, {"userId", context.playerUid}, {"offerId", offer->id}, {"sats", sats}};
    // Serialized once, as the signature covers these exact bytes.
    const std::string body = boost::json::serialize(postback);
    const PostbackReply delivered =
        ReceivePostback(s, storage, body, SignPostback(OfferwallSecret(s), body), context.nowMs);
    if (delivered.status == 429) {
        reply["status"] = "capped";
    } else if (delivered.status == 200) {
        reply["status"] = "paid";
    } else {
        log::Warning("offerwall postback for offer {} refused with {}: {}", offer->id, delivered.status,
                     delivered.body);
        return StorageFailure();
    }
    return FunctionResult::Ok(boost::json::serialize(reply));
}

PostbackReply ReceivePostback(const OfferwallSettings& s, Storage& storage, std::string_view body,
                              std::string_view signature, std::int64_t nowMs) {
    if (!s.enabled) return Answer(404, "message", "The offerwall is switched off.");
    // Checked over the raw body before it is parsed, so a body with a wrong signature gets no
    // further.
    if (!SameSecretMac(SignPostback(OfferwallSecret(s), body), signature)) {
        log::Warning("offerwall postback refused: its signature does not match");
        return Answer(403, "message", "The signature does not match.");
    }
    boost::system::error_code ec;
    boost::json::value parsed = boost::json::parse(body, ec);
    const auto* o = ec ? nullptr : parsed.if_object();
    if (!o) return Answer(400, "message", "The body must be a JSON object.");
    OfferPostback p;
    p.transactionId = TextOf(*o, "transactionId");
    p.uid = TextOf(*o, "userId");
    p.offerId = TextOf(*o, "offerId");
    const auto* sats = o->if_contains("sats");
    // Amounts must be JSON integers: 5.0 or "5" reads as 0 and is refused below.
    p.sats = sats && sats->is_int64() ? sats->as_int64() : 0;
    p.day = UtcDay(nowMs);
    p.receivedMs = nowMs;
    if (!IsToken(p.transactionId) || !IsToken(p.offerId) || p.uid.empty() || p.uid.size() > 128)
        return Answer(400, "message", "transactionId, userId and offerId are needed.");
    if (p.sats <= 0 || p.sats > kMaxPostbackSats) return Answer(400, "message", "sats must be a positive amount.");
    // Storage gets the daily cap together with the postback and decides on both in one call;
    // nothing is credited before it answers.
    auto kept = storage.RecordOfferPostback(p, s.dailyCapSats);
    if (!kept) return Answer(500, "message", "The postback could not be kept; send it again.");
    switch (kept->outcome) {
        case PostbackOutcome::UnknownPlayer:
            return Answer(404, "message", "No such player.");
        case PostbackOutcome::Capped:
            return Answer(429, "status", "capped");
        case PostbackOutcome::Conflict:
            log::Warning("offerwall postback {} refused: the transaction id was used for another conversion",
                         p.transactionId);
            return Answer(409, "message", "This transaction id was used for another conversion.");
        case PostbackOutcome::Recorded:
        case PostbackOutcome::Replayed:
            break;
    }
    // Recorded and Replayed both go on to the credit, since a replay may be the retry of one that
    // failed here. The payment uses the kept row, not the body just received.
    Ledger ledger(storage, nowMs);
    auto paid = ledger.Credit(kept->postback.uid, kept->postback.sats, "offerwall " + kept->postback.offerId,
                              "offerwall:" + kept->postback.transactionId);
    // A replayed credit means the sats were paid before, which is success for the sender.
    if (!paid || (paid->outcome != PostingOutcome::Posted && paid->outcome != PostingOutcome::Replayed))
        return Answer(500, "message", "The credit could not be made; send the postback again.");
    if (paid->outcome == PostingOutcome::Posted)
        log::Info("offerwall postback {}: {} sats for offer {} to player {}", p.transactionId, kept->postback.sats,
                  kept->postback.offerId, kept->postback.uid);
    // The word follows the record, not the ledger: a replay whose credit was made just now is
    // still answered with "replayed".
    return Answer(200, "status", kept->outcome == PostbackOutcome::Recorded ? "paid" : "replayed");
}

}  // namespace server::ads
