// "Vozeruzaz-Core": the player's statistics (get, submit a finished game,
// set the display name), the daily bonus and the ad-watch reward.

#include "base/json/Records.hpp"
#include "server/Functions.hpp"
#include "server/RequestIds.hpp"
#include "server/ads/AdReward.hpp"
#include "server/functions/DailyBonus.hpp"
#include "server/functions/Statistics.hpp"
#include "server/functions/Text.hpp"

#include <boost/describe/class.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include <optional>

namespace server::functions {
namespace {

// The optional fields let the handlers tell a missing value from a real false or 0, so a lost game
// with 0 moves is accepted while one without moves is refused.
struct CoreInput {
    std::string requestType;
    std::optional<bool> gameWon;
    std::optional<std::int64_t> moves;
    std::optional<std::int64_t> gameTime;
    std::optional<std::string> name;
};
BOOST_DESCRIBE_STRUCT(CoreInput, (), (requestType, gameWon, moves, gameTime, name))

// Far beyond any real deal; anything above is not a game result.
constexpr std::int64_t kMaxMoves = 1'000'000;
// 30 days, or 2,592,000 seconds.
constexpr std::int64_t kMaxGameSeconds = 30LL * 24 * 3600;

FunctionResult Invalid(std::string message) { return FunctionResult::Error("InvalidRequest", std::move(message)); }

// `what` completes the sentence, so pass a participle such as "read" or "saved".
FunctionResult StorageFailure(const std::string& what) {
    return FunctionResult::Error("StorageError", "The statistics could not be " + what + "; try again.");
}

FunctionResult Get(const InvokeContext& context, Storage& storage) {
    auto stats = storage.ReadStats(context.playerUid);
    if (!stats) return StorageFailure("read");
    return FunctionResult::Ok(stats::CoreJson(*stats, stats::TimestampText(context.nowMs)));
}

// Checks the result, then has storage apply it to the player's statistics. A request that turns
// out to be a repeat is answered with the current statistics.
FunctionResult Submit(const InvokeContext& context, const CoreInput& input, Storage& storage) {
    if (!input.gameWon) return Invalid("submit needs gameWon (true or false)");
    if (!input.moves || *input.moves < 0 || *input.moves > kMaxMoves)
        return Invalid("submit needs moves between 0 and " + std::to_string(kMaxMoves));
    if (!input.gameTime || *input.gameTime < 0 || *input.gameTime > kMaxGameSeconds)
        return Invalid("submit needs gameTime in seconds between 0 and " + std::to_string(kMaxGameSeconds));
    GameResult game{*input.gameWon, *input.moves, *input.gameTime, context.nowMs};
    // Day and timestamps come from the server's time for this request, not from the client.
    const std::string date = stats::DateText(context.nowMs);
    // Has to exist before the storage call and outlive it, because Repeated() is asked only
    // afterwards.
    RequestOnce once(RequestKeyOf(context, "submit"));
    // The new statistics are computed inside RecordGame from the values it passes in. Reading them
    // here first could let two games finishing together overwrite each other.
    auto updated = storage.RecordGame(context.playerUid, game,
                                      [&](const PlayerStats& before) { return stats::ApplyGame(before, game, date); });
    if (!updated) return StorageFailure("updated");
    if (once.Repeated()) return Get(context, storage);
    return FunctionResult::Ok(stats::CoreJson(*updated, stats::TimestampText(context.nowMs)));
}

FunctionResult SetDisplayName(const InvokeContext& context, const CoreInput& input, Storage& storage) {
    if (!input.name) return Invalid("setDisplayName needs a name");
    // Trimmed before the checks, so a name of spaces only counts as empty and outer spaces do not
    // use up the limit.
    const std::string_view name = text::TrimSpaces(*input.name);
    // Without a configuration the limit is 16. It is compared with characters, so 16 accented
    // letters fit although they take more bytes.
    const std::size_t limit = context.config ? context.config->DisplayNameLimit() : 16;
    auto length = text::Utf8Length(name);
    if (!length) return Invalid("the display name is not valid UTF-8 text");
    if (*length == 0) return Invalid("the display name is empty");
    if (*length > limit) return Invalid("the display name is longer than " + std::to_string(limit) + " characters");
    if (text::HasControlCharacters(name)) return Invalid("the display name contains control characters");
    if (text::HasMarkupCharacters(name)) return Invalid("the display name may not contain < > { or }");
    RequestOnce once(RequestKeyOf(context, "setDisplayName"));
    if (auto s = storage.SetDisplayName(context.playerUid, std::string(name)); !s) return StorageFailure("saved");
    boost::json::object reply;
    // Answers the trimmed name, which may differ from what the client sent.
    reply["displayName"] = name;
    if (once.Repeated()) {
        // A later change may have replaced the name since: answer what is kept.
        auto stats = storage.ReadStats(context.playerUid);
        if (!stats) return StorageFailure("read");
        reply["displayName"] = stats->displayName;
    }
    return FunctionResult::Ok(boost::json::serialize(reply));
}

// Reads the shared fields, then chooses by requestType. The daily bonus gets the whole input
// because it reads fields of its own that CoreInput lacks.
FunctionResult Handle(const InvokeContext& context, const boost::json::value& input, std::string_view,
                      Storage& storage) {
    if (!input.is_object()) return Invalid("the input must be a JSON object");
    CoreInput request;
    if (auto error = engine::json::ReadValue(input, request)) return Invalid(*error);
    if (request.requestType == "get") return Get(context, storage);
    if (request.requestType == "submit") return Submit(context, request, storage);
    if (request.requestType == "setDisplayName") return SetDisplayName(context, request, storage);
    if (request.requestType == "dailyRewards") return DailyBonus(context, input, storage);
    if (request.requestType == "getReward") return ads::GetReward(context, storage);
    return FunctionResult::Error("InvalidRequestType",
                                 "requestType '" + request.requestType + "' is not one this function answers");
}

}  // namespace

FunctionEntry Core() {
    FunctionEntry entry = PlayerFunction("Vozeruzaz-Core", Handle);
    // Submit and SetDisplayName recognise a repeated request through RequestOnce and build a
    // current answer for it themselves.
    entry.answersRepeats = true;
    return entry;
}

}  // namespace server::functions
