#pragma once
// The tournaments the server runs, from tournaments.json: each a daily or
// weekly recurrence with its prizes in sats and the texts and pictures the
// list shows. An instance is one run of a tournament: [start, end).

#include "server/Result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace server {

struct TournamentPrizeText {
    std::string image;
    std::string name;
    std::string buttonText;
    std::string buttonImage;
    std::string rulesPrize;
};

struct ScheduledTournament {
    std::string type;
    std::string recurrence = "daily";  // "daily" or "weekly"
    int weekday = 1;                   // weekly: ISO day of the week it starts, 1 = Monday
    std::string startUtc = "00:00";    // time of day it starts, UTC
    std::int64_t durationMinutes = 1440;
    std::vector<std::int64_t> prizesSats;  // by rank, first place first
    TournamentPrizeText prize;
    std::string rules;
    std::string cardBack;  // URL of its card back; "{{baseUrl}}" is this server
};

struct TournamentInstance {
    const ScheduledTournament* tournament = nullptr;
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;
};

class TournamentSchedule {
public:
    static Result<TournamentSchedule> Parse(std::string_view json);

    const std::vector<ScheduledTournament>& tournaments() const { return tournaments_; }
    std::int64_t timeSlackSeconds() const { return timeSlackSeconds_; }
    std::size_t maxRecordEntries() const { return maxRecordEntries_; }

    // The instances running at `nowMs` (started, not yet ended), in config order.
    std::vector<TournamentInstance> Running(std::int64_t nowMs) const;
    // The instance of `type` that starts exactly at `startMs`, if the schedule has one.
    std::optional<TournamentInstance> Instance(std::string_view type, std::int64_t startMs) const;
    const ScheduledTournament* Find(std::string_view type) const;

private:
    struct Timing {
        std::int64_t periodMs = 0;
        std::int64_t offsetMs = 0;  // a start lies at offset + k * period
    };
    Timing TimingOf(const ScheduledTournament& t) const;

    std::vector<ScheduledTournament> tournaments_;
    std::int64_t timeSlackSeconds_ = 120;
    std::size_t maxRecordEntries_ = 5000;
};

}  // namespace server
