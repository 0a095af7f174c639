/*
 * Turns finished games into a player's running record and that record into JSON, and writes
 * millisecond times as UTC text. ApplyGame works on a copy and leaves storing it to the caller.
 * The record holds totals, not averages, so CoreJson works those out each time. ApplyGame keeps
 * bestTimes sorted fastest first, and CoreJson relies on that order when it reports the front
 * entry as the best.
 */
#include "server/functions/Statistics.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace server::stats {

PlayerStats ApplyGame(const PlayerStats& before, const GameResult& game, std::string_view date) {
    PlayerStats after = before;
    after.played += 1;
    // A loss counts as played and ends the streak, but leaves the totals alone, so averages cover
    // wins only.
    if (!game.won) {
        after.currentStreak = 0;
        return after;
    }
    after.won += 1;
    after.currentStreak += 1;
    after.bestStreak = std::max(after.bestStreak, after.currentStreak);
    after.winSecondsTotal += game.seconds;
    after.winMovesTotal += game.moves;
    // An equal time set later ranks after the earlier one.
    auto at = std::upper_bound(after.bestTimes.begin(), after.bestTimes.end(), game.seconds,
                               [](std::int64_t seconds, const BestTimeEntry& e) { return seconds < e.seconds; });
    after.bestTimes.insert(at, BestTimeEntry{game.seconds, std::string(date)});
    // Trimming after the insert drops the slowest entry, which may be the new one.
    if (after.bestTimes.size() > kBestTimesKept) after.bestTimes.resize(kBestTimesKept);
    return after;
}

std::string CoreJson(const PlayerStats& s, std::string_view serverDate) {
    auto entry = [](const BestTimeEntry& e) {
        boost::json::object o;
        o["time"] = e.seconds;
        o["date"] = e.date;
        return o;
    };
    boost::json::object core;
    core["played"] = s.played;
    core["won"] = s.won;
    core["winRatio"] = s.played > 0 ? static_cast<double>(s.won) / static_cast<double>(s.played) : 0.0;
    // Left out entirely until there is a win, unlike the averages, which are then 0.
    if (!s.bestTimes.empty()) core["bestTime"] = entry(s.bestTimes.front());
    // Rounded to whole seconds: 500 seconds over 3 wins give 167.
    core["averagetime"] =
        s.won > 0 ? static_cast<std::int64_t>(std::llround(static_cast<double>(s.winSecondsTotal) / s.won)) : 0;
    core["averageMoves"] = s.won > 0 ? static_cast<double>(s.winMovesTotal) / static_cast<double>(s.won) : 0.0;
    core["currentStreak"] = s.currentStreak;
    core["bestStreak"] = s.bestStreak;
    boost::json::array times;
    for (const BestTimeEntry& e : s.bestTimes) times.push_back(entry(e));
    core["bestTimes"] = std::move(times);
    core["serverDate"] = serverDate;
    core["displayName"] = s.displayName;
    return boost::json::serialize(core);
}

namespace {
std::tm Utc(std::int64_t unixMs) {
    std::time_t t = static_cast<std::time_t>(unixMs / 1000);
    std::tm tm{};
    // Fills the caller's own struct, so concurrent calls share no buffer.
    gmtime_r(&t, &tm);
    return tm;
}
}  // namespace

std::string DateText(std::int64_t unixMs) {
    std::tm tm = Utc(unixMs);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return buf;
}

std::string TimestampText(std::int64_t unixMs) {
    std::tm tm = Utc(unixMs);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

}  // namespace server::stats
