// "Vozeruzaz-Ads": the house-ad service the desktop ad and offerwall SDKs
// talk to. An ad request hands out a one-time impression id; the reports
// that follow (shown, clicked, closed, completed) are steps of that id's row,
// each taken once, judged on the server's clock. What an impression earns is
// fixed when it is handed out (the format's eCPM) and counts once shown.

#include "base/json/Records.hpp"
#include "base/sigv4/SigV4.hpp"
#include "server/Functions.hpp"
#include "server/SecretBox.hpp"
#include "server/ads/AdCatalog.hpp"
#include "server/ads/Offerwall.hpp"

#include <boost/describe/class.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include <algorithm>

namespace server::functions {
namespace {

// One shape for all request types; a handler reads the fields it needs and checks those itself.
struct AdsInput {
    std::string requestType;
    std::string adUnit;
    std::string format;
    std::string impressionId;
    std::string offerId;
};
// Boost.Describe reports just the members listed here, so a new field must be added to this list
// too.
BOOST_DESCRIBE_STRUCT(AdsInput, (), (requestType, adUnit, format, impressionId, offerId))

constexpr std::int64_t kTripSlackMs = 1000;

FunctionResult Invalid(std::string message) { return FunctionResult::Error("InvalidRequest", std::move(message)); }
FunctionResult Refused(std::string message) { return FunctionResult::Error("ImpressionRefused", std::move(message)); }
FunctionResult StorageFailure() {
    return FunctionResult::Error("StorageError", "The ad service could not be reached; try again.");
}
FunctionResult Json(const boost::json::object& o) { return FunctionResult::Ok(boost::json::serialize(o)); }

// The defaults are static because the function returns a reference, which must outlive the call.
const AdsSettings& Settings(const InvokeContext& context) {
    static const AdsSettings defaults;
    return context.config ? context.config->settings().ads : defaults;
}

FunctionResult AdRequest(const InvokeContext& context, const AdsInput& in, Storage& storage) {
    if (!ads::IsToken(in.adUnit)) return Invalid("adUnit must be 1 to 64 letters, digits or . _ : -");
    if (!ads::IsFormat(in.format)) return Invalid("format must be banner, interstitial or rewarded");
    const AdsSettings& s = Settings(context);
    const AdCreative* creative = ads::Fill(s, in.format);
    // A request without a fill is a normal answer, and no impression is stored for it.
    if (!creative) return Json({{"fill", false}});
    AdImpression a;
    const std::string raw = RandomBytes(16);
    // Sixteen random bytes become 32 hex digits, a form that passes the token check in Step when
    // the client sends it back.
    a.id = sigv4::HexEncode(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size());
    a.uid = context.playerUid;
    a.adUnit = in.adUnit;
    a.format = in.format;
    a.creativeId = creative->id;
    // The shown report travels after the video starts and the completion
    // after it ends: a second of the video's length covers the difference.
    a.durationMs =
        in.format == "rewarded" ? std::max<std::int64_t>(0, creative->durationSeconds * 1000 - kTripSlackMs) : 0;
    a.revenueMicros = ads::ImpressionMicros(s, in.format);
    a.requestedMs = context.nowMs;
    // The configured lifetime is in seconds: 600 gives an expiry 600,000 ms after the request.
    a.expiresMs = context.nowMs + s.impressionTtlSeconds * 1000;
    // The row has to exist before the client learns the id, or its first report would find
    // nothing.
    if (auto stored = storage.CreateAdImpression(a); !stored) return StorageFailure();
    // The client gets the full video length, while the stored row has the shortened one that the
    // completion is judged by. A duration or close delay that does not belong to the format is 0.
    boost::json::object c{{"id", creative->id},
                          {"title", creative->title},
                          {"body", creative->body},
                          {"cta", creative->cta},
                          {"link", ads::WithBaseUrl(creative->link, context.baseUrl)},
                          {"image", ads::WithBaseUrl(creative->image, context.baseUrl)},
                          {"background", creative->background},
                          {"accent", creative->accent},
                          {"durationSeconds", in.format == "rewarded" ? creative->durationSeconds : 0},
                          {"closeDelaySeconds", in.format == "interstitial" ? creative->closeDelaySeconds : 0}};
    return Json({{"fill", true},
                 {"impressionId", a.id},
                 {"adUnit", a.adUnit},
                 {"format", a.format},
                 {"expiresAt", a.expiresMs},
                 {"creative", std::move(c)}});
}

// Takes one step of the caller's impression; none when the id is not the caller's.
Result<AdStepResult> Step(const InvokeContext& context, const AdsInput& in, AdStep step, Storage& storage) {
    // A malformed id gives an empty result without asking storage, so the handlers answer it like
    // an id that is not the player's.
    if (!ads::IsToken(in.impressionId)) return Result<AdStepResult>::Ok(AdStepResult{});
    return storage.TakeAdStep(in.impressionId, context.playerUid, step, context.nowMs);
}

FunctionResult Impression(const InvokeContext& context, const AdsInput& in, Storage& storage) {
    auto step = Step(context, in, AdStep::Shown, storage);
    if (!step) return StorageFailure();
    if (!step->impression) return Refused("no such impression of this player");
    // An impression that was found but not taken has two causes, and shownMs tells them apart: set
    // means a repeated report, 0 means that the time ran out.
    if (!step->taken)
        return Refused(step->impression->shownMs > 0 ? "this impression was reported already"
                                                     : "this impression expired before it was shown");
    const AdImpression& a = *step->impression;
    // Revenue goes out in dollars: 2500 millionths become 0.0025.
    return Json({{"revenue", static_cast<double>(a.revenueMicros) / 1e6},
                 {"network", "house"},
                 {"adUnit", a.adUnit},
                 {"format", a.format},
                 {"placement", a.creativeId}});
}

FunctionResult Click(const InvokeContext& context, const AdsInput& in, Storage& storage) {
    auto step = Step(context, in, AdStep::Clicked, storage);
    if (!step) return StorageFailure();
    if (!step->impression) return Refused("no such impression of this player");
    // Whether the step was taken is not looked at, so a second click on a shown impression still
    // gets its link.
    if (step->impression->shownMs == 0) return Refused("this impression was not shown");
    // The creative may have left the settings since the request; the click then still succeeds,
    // with an empty link.
    const AdCreative* creative = ads::FindCreative(Settings(context), step->impression->creativeId);
    return Json({{"ok", true}, {"link", creative ? ads::WithBaseUrl(creative->link, context.baseUrl) : ""}});
}

FunctionResult Close(const InvokeContext& context, const AdsInput& in, Storage& storage) {
    auto step = Step(context, in, AdStep::Closed, storage);
    if (!step) return StorageFailure();
    if (!step->impression) return Refused("no such impression of this player");
    if (step->impression->shownMs == 0) return Refused("this impression was not shown");
    return Json({{"ok", true}, {"completed", step->impression->completedMs > 0}});
}

// The mediation service's server-side confirmation of a rewarded view.
FunctionResult Complete(const InvokeContext& context, const AdsInput& in, Storage& storage) {
    auto step = Step(context, in, AdStep::Completed, storage);
    if (!step) return StorageFailure();
    if (!step->impression) return Refused("no such impression of this player");
    const AdImpression& a = *step->impression;
    // The row decides, not whether this call took the step, so a repeated report of a completed
    // view is confirmed again.
    if (a.completedMs > 0) return Json({{"confirmed", true}});
    // Not confirming is a normal answer with a reason, not an error. tooEarly comes last because
    // the time left makes sense just for a rewarded view that was shown and is still open.
    boost::json::object o{{"confirmed", false}};
    if (a.format != "rewarded")
        o["reason"] = "notRewarded";
    else if (a.shownMs == 0)
        o["reason"] = "notShown";
    else if (a.closedMs > 0)
        o["reason"] = "closed";
    else {
        o["reason"] = "tooEarly";
        // A 30-second video is stored as 29,000 ms; shown at 100,000 and reported at 120,000, it
        // has 9,000 left. The floor of 1 keeps the answer from telling the client to wait 0 ms or
        // less.
        o["remainingMs"] = std::max<std::int64_t>(1, a.shownMs + a.durationMs - context.nowMs);
    }
    return Json(o);
}

// Reads the input into AdsInput once and passes it on by requestType. The player's uid comes from
// the context in the handlers, so nothing in the input can name another player.
FunctionResult Handle(const InvokeContext& context, const boost::json::value& input, std::string_view,
                      Storage& storage) {
    if (!input.is_object()) return Invalid("the input must be a JSON object");
    AdsInput request;
    if (auto error = engine::json::ReadValue(input, request)) return Invalid(*error);
    if (request.requestType == "adRequest") return AdRequest(context, request, storage);
    if (request.requestType == "adImpression") return Impression(context, request, storage);
    if (request.requestType == "adClick") return Click(context, request, storage);
    if (request.requestType == "adClose") return Close(context, request, storage);
    if (request.requestType == "adComplete") return Complete(context, request, storage);
    if (request.requestType == "offers") return ads::Offers(context, storage);
    if (request.requestType == "claimOffer") return ads::ClaimOffer(context, request.offerId, storage);
    // The unknown type is echoed back, cut to 40 characters so that a long input does not swell
    // the answer.
    return FunctionResult::Error("InvalidRequestType", "requestType '" + request.requestType.substr(0, 40) +
                                                           "' is not one this function answers");
}

}  // namespace

FunctionEntry Ads() { return PlayerFunction("Vozeruzaz-Ads", Handle); }

}  // namespace server::functions
