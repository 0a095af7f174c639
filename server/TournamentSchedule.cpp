/*
 * Turns the tournament JSON into a checked schedule and works out from it which tournaments run at
 * a given moment. Parse rejects the whole file at the first bad entry, so the later methods can
 * rely on valid times, weekdays and durations. TimingOf reduces each entry to a period and an
 * offset from the epoch; Running uses these to find the current start, and Instance to test a
 * start it is given. No running state is kept: the results follow from the schedule and the time
 * passed in.
 */
#include "server/TournamentSchedule.hpp"

#include "base/json/Records.hpp"

#include <boost/describe/class.hpp>

#include <set>

namespace server {

// Boost.Describe exposes only the members listed here, so a new field must be added to its list as
// well.
BOOST_DESCRIBE_STRUCT(TournamentPrizeText, (), (image, name, buttonText, buttonImage, rulesPrize))
BOOST_DESCRIBE_STRUCT(ScheduledTournament, (),
                      (type, recurrence, weekday, startUtc, durationMinutes, prizesSats, prize, rules, cardBack))

namespace {

struct ScheduleFile {
    std::int64_t timeSlackSeconds = 120;
    std::int64_t maxRecordEntries = 5000;
    std::vector<ScheduledTournament> tournaments;
};
BOOST_DESCRIBE_STRUCT(ScheduleFile, (), (timeSlackSeconds, maxRecordEntries, tournaments))

constexpr std::int64_t kMinuteMs = 60'000;
constexpr std::int64_t kDayMs = 24 * 60 * kMinuteMs;
constexpr std::int64_t kWeekMs = 7 * kDayMs;

// Accepts exactly five characters, so "9:05" is refused and "09:05" gives 9 * 60 + 5 = 545.
std::optional<std::int64_t> MinuteOfDay(std::string_view hhmm) {
    if (hhmm.size() != 5 || hhmm[2] != ':') return std::nullopt;
    for (std::size_t i : {0u, 1u, 3u, 4u})
        if (hhmm[i] < '0' || hhmm[i] > '9') return std::nullopt;
    const int h = (hhmm[0] - '0') * 10 + (hhmm[1] - '0');
    const int m = (hhmm[3] - '0') * 10 + (hhmm[4] - '0');
    if (h > 23 || m > 59) return std::nullopt;
    return h * 60 + m;
}

// Rounds down where C++ division rounds toward zero: for -1 and 7, q starts as 0 and becomes -1.
// Running needs this for times before a tournament's offset.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

}  // namespace

Result<TournamentSchedule> TournamentSchedule::Parse(std::string_view json) {
    using R = Result<TournamentSchedule>;
    ScheduleFile file;
    if (auto error = engine::json::Read(json, file)) return R::Fail("tournaments.json: " + *error);
    TournamentSchedule schedule;
    if (file.timeSlackSeconds < 0) return R::Fail("tournaments.json: timeSlackSeconds is negative");
    if (file.maxRecordEntries <= 0) return R::Fail("tournaments.json: maxRecordEntries must be positive");
    schedule.timeSlackSeconds_ = file.timeSlackSeconds;
    schedule.maxRecordEntries_ = static_cast<std::size_t>(file.maxRecordEntries);
    std::set<std::string> types;
    for (ScheduledTournament& t : file.tournaments) {
        const std::string where = "tournaments.json: tournament '" + t.type + "': ";
        if (t.type.empty()) return R::Fail("tournaments.json: a tournament has no type");
        // Find looks tournaments up by type and returns the first match, so a second entry with
        // the same type could never be reached.
        if (!types.insert(t.type).second) return R::Fail(where + "the type is used twice");
        if (t.recurrence != "daily" && t.recurrence != "weekly")
            return R::Fail(where + "recurrence must be daily or weekly");
        // Checked for daily tournaments too, although TimingOf reads the weekday only for weekly
        // ones.
        if (t.weekday < 1 || t.weekday > 7) return R::Fail(where + "weekday must be 1 (Monday) to 7");
        if (!MinuteOfDay(t.startUtc)) return R::Fail(where + "startUtc must be HH:MM");
        const std::int64_t periodMinutes = (t.recurrence == "daily" ? kDayMs : kWeekMs) / kMinuteMs;
        // The cap is 1440 minutes for daily and 10080 for weekly. It keeps one instance from
        // overlapping the next, which lets Running look at just the latest start.
        if (t.durationMinutes <= 0 || t.durationMinutes > periodMinutes)
            return R::Fail(where + "durationMinutes must be positive and no longer than the recurrence");
        for (std::int64_t sats : t.prizesSats)
            if (sats <= 0) return R::Fail(where + "every prize must be a positive number of sats");
    }
    schedule.tournaments_ = std::move(file.tournaments);
    return R::Ok(std::move(schedule));
}

// Dereferences MinuteOfDay unchecked, which relies on Parse having accepted startUtc.
TournamentSchedule::Timing TournamentSchedule::TimingOf(const ScheduledTournament& t) const {
    const std::int64_t minute = *MinuteOfDay(t.startUtc);
    if (t.recurrence == "daily") return {kDayMs, minute * kMinuteMs};
    // 1970-01-01 was a Thursday (ISO day 4).
    const std::int64_t dayOffset = ((t.weekday - 4) % 7 + 7) % 7;
    // Monday (1) gives (-3 + 7) % 7 = 4 days after that Thursday, which is Monday 5 January;
    // Thursday itself gives 0.
    return {kWeekMs, dayOffset * kDayMs + minute * kMinuteMs};
}

std::vector<TournamentInstance> TournamentSchedule::Running(std::int64_t nowMs) const {
    std::vector<TournamentInstance> out;
    for (const ScheduledTournament& t : tournaments_) {
        const Timing timing = TimingOf(t);
        // The latest start at or before nowMs. For a daily 18:00 tournament at 02:00 this is 18:00
        // the day before, so one that runs past midnight is still found.
        const std::int64_t start =
            timing.offsetMs + FloorDiv(nowMs - timing.offsetMs, timing.periodMs) * timing.periodMs;
        const std::int64_t end = start + t.durationMinutes * kMinuteMs;
        // The end is exclusive, so a tournament as long as its period hands over to the next
        // instance without both being listed. The instance points into tournaments_ and must not
        // outlive the schedule.
        if (nowMs >= start && nowMs < end) out.push_back({&t, start, end});
    }
    return out;
}

std::optional<TournamentInstance> TournamentSchedule::Instance(std::string_view type, std::int64_t startMs) const {
    const ScheduledTournament* t = Find(type);
    if (!t) return std::nullopt;
    const Timing timing = TimingOf(*t);
    // Only exact starts of the recurrence are accepted; a startMs one millisecond off yields
    // nothing. Whether that instance is past, running or still to come isn't checked.
    if ((startMs - timing.offsetMs) % timing.periodMs != 0) return std::nullopt;
    return TournamentInstance{t, startMs, startMs + t->durationMinutes * kMinuteMs};
}

const ScheduledTournament* TournamentSchedule::Find(std::string_view type) const {
    for (const ScheduledTournament& t : tournaments_)
        if (t.type == type) return &t;
    return nullptr;
}

}  // namespace server
