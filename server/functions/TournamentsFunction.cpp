// "Vozeruzaz-Tournaments": the running tournaments with the player's
// standings and seed ("get"), the player's name and e-mail ("setUserInfo"),
// and finished deals ("addStats"). A win counts only once its record has
// been replayed from the issued seed; a result that does not hold up gets
// the ordinary reply and changes nothing, with the reason in the log.
// Ended instances are settled on the next call after their end: ranked once
// and their prizes credited through the ledger under one key per prize.

#include "base/json/Records.hpp"
#include "base/text/EmailAddress.hpp"
#include "game/rules/TournamentDeal.hpp"
#include "game/rules/json/RulesJson.hpp"
#include "server/Functions.hpp"
#include "server/Ledger.hpp"
#include "server/Log.hpp"
#include "server/RequestIds.hpp"
#include "server/functions/Text.hpp"

#include <boost/describe/class.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include <mutex>
#include <optional>
#include <random>

namespace server::functions {
namespace {

// One record serves all three actions. The optional fields let an action tell a field that was
// left out from an empty one, and each action checks for those it needs.
struct TournamentsInput {
    std::string action;
    std::optional<std::string> name;
    std::optional<std::string> email;
    std::optional<std::string> type;
    std::int64_t startDate = 0;
    std::int64_t moves = 0;
    std::int64_t time = 0;
    bool won = false;
    boost::json::value gameData;
    std::int64_t seed = 0;
};
// The member names listed here are the names the input is read by, so a new field has to be added
// to this list as well.
BOOST_DESCRIBE_STRUCT(TournamentsInput, (), (action, name, email, type, startDate, moves, time, won, gameData, seed))

constexpr const char* kFunction = "Vozeruzaz-Tournaments";
constexpr std::size_t kMaxNameCharacters = 64;
// A won deal brings its whole game record along in the input, hence the generous limit.
constexpr std::size_t kMaxInputBytes = 1024 * 1024;

FunctionResult Invalid(std::string message) { return FunctionResult::Error("InvalidRequest", std::move(message)); }
// `what` completes the sentence "could not be ...", so it has to be a participle such as "read" or
// "saved".
FunctionResult StorageFailure(const std::string& what) {
    return FunctionResult::Error("StorageError", "The tournaments could not be " + what + "; try again.");
}

// Both ends of the range can be drawn. The result is only a candidate until storage has taken it.
std::int64_t DrawSeed() {
    // Seeds decide deals: unpredictable, from the system's random source.
    static std::mutex mutex;
    // One device is shared by all calls, and the standard does not promise that it may be used
    // from several threads at once, so the draw happens under the lock.
    static std::random_device device;
    std::lock_guard lock(mutex);
    std::uniform_int_distribution<std::int64_t> range(rules::kTournamentSeedMin, rules::kTournamentSeedMax);
    return range(device);
}

// The search resumes behind the inserted address, so a base URL that itself held the placeholder
// could not make the loop run forever.
std::string WithBaseUrl(std::string text, std::string_view baseUrl) {
    static constexpr std::string_view kPlaceholder = "{{baseUrl}}";
    for (std::size_t at = text.find(kPlaceholder); at != std::string::npos;
         at = text.find(kPlaceholder, at + baseUrl.size()))
        text.replace(at, kPlaceholder.size(), baseUrl);
    return text;
}

// Returns a reference, so the fallback for a missing configuration is a static, default-built
// schedule that outlives the call.
const TournamentSchedule& Schedule(const InvokeContext& context) {
    static const TournamentSchedule kNone;
    return context.config ? context.config->Tournaments() : kNone;
}

// Prizes of instances that ended (grace included) go out once; a prize
// whose credit failed is tried again on a later call with the same key.
void SettleEnded(const InvokeContext& context, Storage& storage) {
    // AddStats accepts results for this same grace after the end. Settling earlier would rank an
    // instance while late results may still change it.
    const std::int64_t graceMs = std::chrono::milliseconds(rules::kTournamentEndGrace).count();
    auto due = storage.UnsettledTournaments(context.nowMs - graceMs);
    // Failures here are only logged: the player whose call triggered the settling still gets an
    // answer to their own request.
    if (!due) return log::Warning("{}: cannot list ended tournaments: {}", kFunction, due.error());
    for (const TournamentInstanceKey& key : *due) {
        const ScheduledTournament* t = Schedule(context).Find(key.type);
        // A type that has left the schedule is settled with an empty prize list, so it does not
        // stay due for want of a definition.
        const std::vector<std::int64_t> prizes = t ? t->prizesSats : std::vector<std::int64_t>{};
        auto rows = storage.SettleTournament(key, prizes, context.nowMs);
        if (!rows) {
            log::Warning("{}: cannot settle {} of {}: {}", kFunction, key.type, key.startMs, rows.error());
            continue;
        }
        Ledger ledger(storage, context.nowMs);
        for (const TournamentPrizeRow& prize : *rows) {
            if (prize.paid) continue;
            // The key is built only from what identifies the prize, so each attempt yields the
            // same one: rank 1 of type "weekly" started at 1000 for player p7 gives
            // "tournaments:prize:weekly:1000:1:p7".
            const std::string idempotencyKey = "tournaments:prize:" + key.type + ":" + std::to_string(key.startMs) +
                                               ":" + std::to_string(prize.rank) + ":" + prize.uid;
            auto posted = ledger.Credit(prize.uid, prize.sats, "tournament prize", idempotencyKey);
            if (!posted) {
                log::Warning("{}: prize {} of {} not paid yet: {}", kFunction, prize.rank, key.type, posted.error());
                continue;
            }
            // Replayed counts as success: an earlier call credited the prize but did not get as
            // far as marking it.
            if (posted->outcome != PostingOutcome::Posted && posted->outcome != PostingOutcome::Replayed) {
                log::Error("{}: prize {} of {} {} refused by the ledger: {}", kFunction, prize.rank, key.type,
                           key.startMs, PostingOutcomeName(posted->outcome));
                continue;
            }
            // Marking comes after the credit. The other way round, a stop between the two steps
            // would leave a prize marked as paid that nobody received; this way the next attempt
            // is a replay under the same key.
            if (auto marked = storage.MarkTournamentPrizePaid(key, prize.rank, context.nowMs); !marked)
                log::Warning("{}: prize paid but not marked: {}", kFunction, marked.error());
            else
                log::Info("{}: paid {} sats for place {} of {} {}", kFunction, prize.sats, prize.rank, key.type,
                          key.startMs);
        }
    }
}

// The instance must point at its schedule entry, which is read without a check. Without a matching
// standing the reply has no "userStats" at all, rather than one full of zeros.
boost::json::object InfoJson(const TournamentInstance& instance, const std::vector<TournamentStanding>& standings,
                             std::string_view baseUrl) {
    const ScheduledTournament& t = *instance.tournament;
    boost::json::object info;
    info["type"] = t.type;
    info["startDate"] = instance.startMs;
    info["endDate"] = instance.endMs;
    boost::json::object prize;
    prize["image"] = WithBaseUrl(t.prize.image, baseUrl);
    prize["name"] = t.prize.name;
    prize["buttonText"] = t.prize.buttonText;
    prize["buttonImage"] = WithBaseUrl(t.prize.buttonImage, baseUrl);
    prize["rulesPrize"] = t.prize.rulesPrize;
    info["prize"] = std::move(prize);
    info["rules"] = t.rules;
    info["cardBack"] = WithBaseUrl(t.cardBack, baseUrl);
    for (const TournamentStanding& s : standings) {
        // The standings cover more than this instance, and a type can run again, so both type and
        // start have to match.
        if (s.instance.type != t.type || s.instance.startMs != instance.startMs) continue;
        boost::json::object stats;
        stats["bestTime"] = s.bestTime;
        stats["leastMoves"] = s.leastMoves;
        stats["wins"] = s.wins;
        stats["gamesPlayed"] = s.gamesPlayed;
        info["userStats"] = std::move(stats);
    }
    return info;
}

// The TournamentsResponse: the running tournaments with the player's
// standings, whether their details are held, and their outstanding seed.
FunctionResult Answer(const InvokeContext& context, Storage& storage, std::optional<IssuedSeed> seed = std::nullopt) {
    // A caller that has just recorded a game passes the seed it got back. Otherwise a fresh draw
    // is offered to storage, and the reply carries the seed storage returns, which need not be the
    // one drawn.
    if (!seed) {
        auto issued = storage.TournamentSeed(context.playerUid, DrawSeed(), context.nowMs);
        if (!issued) return StorageFailure("read");
        seed = *issued;
    }
    auto standings = storage.TournamentStandings(context.playerUid);
    if (!standings) return StorageFailure("read");
    auto collected = storage.HasTournamentUser(context.playerUid);
    if (!collected) return StorageFailure("read");
    boost::json::array list;
    for (const TournamentInstance& instance : Schedule(context).Running(context.nowMs))
        list.push_back(InfoJson(instance, *standings, context.baseUrl));
    boost::json::object reply;
    reply["tournaments"] = std::move(list);
    reply["userInfoCollected"] = *collected;
    reply["seed"] = seed->seed;
    return FunctionResult::Ok(boost::json::serialize(reply));
}

FunctionResult SetUserInfo(const InvokeContext& context, const TournamentsInput& input, Storage& storage) {
    if (!input.name || !input.email) return Invalid("setUserInfo needs a name and an e-mail address");
    // The trimmed name is the one measured and stored, so spaces around it cannot help a short
    // name reach three characters.
    const std::string_view name = text::TrimSpaces(*input.name);
    const auto length = text::Utf8Length(name);
    if (!length || text::HasControlCharacters(name)) return Invalid("the name is not plain text");
    // Counted in code points, not bytes: 64 letters of two bytes each still fit.
    if (*length < 3 || *length > kMaxNameCharacters)
        return Invalid("the name needs 3 to " + std::to_string(kMaxNameCharacters) + " characters");
    // The leading :: is needed, since a plain text:: would find server::text here.
    if (!::text::IsEmailAddress(*input.email)) return Invalid("the e-mail address is not valid");
    RequestOnce once(RequestKeyOf(context, "setUserInfo"));
    if (auto s = storage.SetTournamentUser(context.playerUid, std::string(name), *input.email, context.nowMs); !s)
        return StorageFailure("saved");
    return Answer(context, storage);
}

// Why a claimed win does not count, or nothing when it does.
std::optional<std::string> CheckWin(const InvokeContext& context, const TournamentsInput& input,
                                    const IssuedSeed& issued) {
    // The cheap comparisons come first and the replay last, so a claim that fails on its seed or
    // its numbers never costs a replay.
    if (input.seed != issued.seed) return "the seed is not the one issued to this player";
    if (input.gameData.is_null()) return "no game record";
    rules::GameRecord record;
    if (auto error = rules::ReadGameRecord(input.gameData, record)) return "the game record does not read: " + *error;
    // Nobody can have played longer than the seed has been out. Issued 90,500 ms ago with a slack
    // of 5 s, the division gives 90 and the limit is 95: a time of 95 passes, 96 does not.
    const std::int64_t heldSeconds = (context.nowMs - issued.issuedMs) / 1000 + Schedule(context).timeSlackSeconds();
    if (input.time > heldSeconds)
        return "time " + std::to_string(input.time) + " s is longer than the seed has been out";
    // These bounds also come before the narrowing to int below, so a huge move count is refused
    // instead of being cut to a plausible one.
    if (input.moves < 0 || input.moves > 1'000'000 || input.time < 0) return "moves or time out of range";
    const rules::TournamentClaim claim{input.seed, static_cast<int>(input.moves), static_cast<int>(input.time)};
    auto verified = rules::verifyTournamentWin(claim, record, Schedule(context).maxRecordEntries());
    if (!verified) return verified.error();
    return std::nullopt;
}

FunctionResult AddStats(const InvokeContext& context, const TournamentsInput& input, Storage& storage) {
    if (!input.type) return Invalid("addStats needs the tournament type");
    // Refusals end in the ordinary answer, so the client sees no error and the reason stands only
    // in the log. Storage failures do not go this way; they are reported as errors.
    auto refuse = [&](const std::string& why) {
        log::Warning("{}: {} result of player {} in {} not counted: {}", kFunction, input.won ? "won" : "abandoned",
                     context.playerUid, *input.type, why);
        return Answer(context, storage);
    };
    // The start date has to name an instance of the schedule; what is stored later is taken from
    // that instance, not from the input.
    const auto instance = Schedule(context).Instance(*input.type, input.startDate);
    if (!instance) return refuse("no such tournament instance");
    const std::int64_t graceMs = std::chrono::milliseconds(rules::kTournamentEndGrace).count();
    if (context.nowMs < instance->startMs || context.nowMs > instance->endMs + graceMs)
        return refuse("the tournament is not running");

    auto outstanding = storage.FindTournamentSeed(context.playerUid);
    if (!outstanding) return StorageFailure("read");
    // The outer value tells whether the read worked, the inner one whether the player has a seed
    // at all.
    if (!*outstanding) return refuse("no seed is outstanding");

    TournamentGame game;
    game.uid = context.playerUid;
    game.instance = {instance->tournament->type, instance->startMs};
    game.endMs = instance->endMs;
    game.won = input.won;
    game.atMs = context.nowMs;
    // The following seed goes in together with the result, and the reply then carries the seed
    // that recording returns.
    game.nextSeed = DrawSeed();
    if (input.won) {
        // The win is judged before anything is written, so a refused one leaves the standings
        // alone. Time and moves are copied only after they have passed.
        if (auto why = CheckWin(context, input, **outstanding)) return refuse(*why);
        game.seconds = input.time;
        game.moves = input.moves;
        game.seed = input.seed;
    } else {
        // An abandoned deal names its seed when the client knows it; 0 gives up whichever is out.
        if (input.seed != 0 && input.seed != (*outstanding)->seed) return refuse("the seed is not the outstanding one");
        // Taken from storage, because the input may hold 0 here. Time and moves of an abandoned
        // deal are ignored.
        game.seed = (*outstanding)->seed;
    }
    RequestOnce once(RequestKeyOf(context, "addStats"));
    auto recorded = storage.RecordTournamentGame(game);
    if (!recorded) return StorageFailure("updated");
    // Asked before the outcome is looked at: a repeated request is answered from what is stored
    // and is not logged as a refused result.
    if (once.Repeated()) return Answer(context, storage);
    // The seed was read before the checks, and another call may have used it up since then.
    // Recording reports that here, so one seed does not count for two results.
    if (recorded->outcome == TournamentGameOutcome::SeedNotOutstanding)
        return refuse("the seed was consumed by another result");
    return Answer(context, storage, recorded->seed);
}

FunctionResult Handle(const InvokeContext& context, const boost::json::value& input, std::string_view,
                      Storage& storage) {
    if (!input.is_object()) return Invalid("the input must be a JSON object");
    TournamentsInput request;
    if (auto error = engine::json::ReadValue(input, request)) return Invalid(*error);
    // Runs for each well-formed request whatever its action, and before the dispatch, so the
    // answer is put together after any settling that was due.
    SettleEnded(context, storage);
    if (request.action == "get") return Answer(context, storage);
    if (request.action == "setUserInfo") return SetUserInfo(context, request, storage);
    if (request.action == "addStats") return AddStats(context, request, storage);
    return FunctionResult::Error("InvalidAction", "action '" + request.action + "' is not one this function answers");
}

}  // namespace

// Standings, seed and user details are all looked up by the calling player's id, so the entry asks
// for a player.
FunctionEntry Tournaments() {
    FunctionEntry entry;
    entry.name = kFunction;
    entry.maxInputBytes = kMaxInputBytes;
    entry.bindsPlayer = true;
    entry.requiresPlayer = true;
    entry.handler = Handle;
    return entry;
}

}  // namespace server::functions
