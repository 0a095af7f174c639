// Tournament data on SQLite. The seed is consumed by a conditional DELETE in
// the transaction that counts the game, so two copies of one result (or two
// server instances answering them) count it once.

#include "server/SqlStorage.hpp"

namespace server {
namespace {

// Keeps tournament seeds, standings, game history, contact rows and prizes for SqlStorage. Reads
// borrow a connection through LeaseReader, while changes run as a lambda inside RunWrite, where
// returning Fail undoes that change. A player holds one seed at a time, and RecordTournamentGame
// swaps it for the next while it updates the standing and creates the instance row if needed.
// UnsettledTournaments then finds instances with work left, SettleTournament turns standings into
// prize rows, and MarkTournamentPrizePaid closes those rows one at a time.
template <typename T> Result<T> Failed(const std::string& error) { return Result<T>::Fail(error); }

// Takes whichever connection the caller has, so the same query serves a plain read and a check
// inside a write transaction. An empty optional means no seed is outstanding; a failed Result
// means the query itself failed.
Result<std::optional<IssuedSeed>> SeedIn(sql::Connection& db, const std::string& uid) {
    return sql::QueryOne(
        db, "SELECT seed, issued_ms FROM tournament_seeds WHERE uid = ?1", [&](sql::Statement& st) { st.Bind(1, uid); },
        [](sql::Statement& st) {
            return IssuedSeed{st.Int(0), st.Int(1)};
        });
}

// An outstanding seed wins over the new one: on a conflict nothing is written and the call still
// succeeds. A caller that needs to know which seed is in force has to read it back, or delete the
// old row first.
Status IssueSeedIn(sql::Connection& db, const std::string& uid, std::int64_t seed, std::int64_t nowMs) {
    return sql::Run(db,
                    "INSERT INTO tournament_seeds(uid, seed, issued_ms) VALUES(?1, ?2, ?3) ON CONFLICT(uid) DO NOTHING",
                    [&](sql::Statement& st) { st.Bind(1, uid).Bind(2, seed).Bind(3, nowMs); });
}

}  // namespace

// Tries to issue first and then reads back, so a repeated call cannot swap a seed for a more
// convenient one. With 41 outstanding and 77 offered, the insert does nothing and the caller gets
// 41 with its original issue time.
Result<IssuedSeed> SqlStorage::TournamentSeed(const std::string& uid, std::int64_t newSeed, std::int64_t nowMs) {
    IssuedSeed out;
    Status s = RunWrite([&](sql::Connection& db) -> Status {
        if (auto issued = IssueSeedIn(db, uid, newSeed, nowMs); !issued) return issued;
        auto seed = SeedIn(db, uid);
        if (!seed) return Fail(seed.error());
        // The insert above either added the row or found one, so a missing row here is an error
        // and not an answer of seed 0.
        if (!*seed) return Fail("no tournament seed after issuing one");
        out = **seed;
        return Ok();
    });
    if (!s) return Failed<IssuedSeed>(s.error());
    return Result<IssuedSeed>::Ok(out);
}

Result<std::optional<IssuedSeed>> SqlStorage::FindTournamentSeed(const std::string& uid) {
    auto db = LeaseReader();
    return SeedIn(*db, uid);
}

// A player without standings gets an empty list, not a failure. The query has no ORDER BY, so
// callers must not rely on the order of the rows.
Result<std::vector<TournamentStanding>> SqlStorage::TournamentStandings(const std::string& uid) {
    using R = Result<std::vector<TournamentStanding>>;
    auto db = LeaseReader();
    auto stmt = db->Prepare(
        "SELECT type, start_ms, wins, games_played, best_time, least_moves FROM tournament_standings WHERE uid = ?1");
    if (!stmt) return R::Fail(stmt.error());
    sql::StatementUse use(*stmt);
    use->Bind(1, uid);
    std::vector<TournamentStanding> out;
    while (true) {
        auto row = use->Step();
        if (!row) return R::Fail(row.error());
        if (!*row) break;
        // The column numbers follow the SELECT list, and the nested braces fill the instance key
        // first. Changing the order of either the query or the struct means changing this line
        // too.
        out.push_back({{use->Text(0), use->Int(1)}, use->Int(2), use->Int(3), use->Int(4), use->Int(5)});
    }
    return R::Ok(std::move(out));
}

// Checks the seed, consumes it, makes sure the instance exists, merges the standing, logs the game
// and issues the next seed, all in one transaction. A Fail at a late step therefore also gives the
// consumed seed back.
Result<TournamentGameResult> SqlStorage::RecordTournamentGame(const TournamentGame& game) {
    TournamentGameResult out;
    Status s = RunWrite([&](sql::Connection& db) -> Status {
        // Clears the result at the start of the job, so nothing from an earlier run of the lambda
        // could survive into this one.
        out = {};
        auto current = SeedIn(db, game.uid);
        if (!current) return Fail(current.error());
        // A game seed of 0 accepts whichever seed is outstanding; another value must match
        // exactly. With 41 outstanding, 0 and 41 pass, while 40 is turned away.
        if (!*current || (game.seed != 0 && (*current)->seed != game.seed)) {
            out.outcome = TournamentGameOutcome::SeedNotOutstanding;
            if (*current) out.seed = **current;
            // A stale seed is a normal answer, so this returns Ok before anything has been
            // written. The caller gets the seed that is outstanding, or a default one when there
            // is none.
            return Ok();
        }
        // Remembers the real seed, because game.seed may be 0 and the row is about to be deleted.
        // Both the DELETE and the game log use this value.
        const std::int64_t consumed = (*current)->seed;
        {
            auto stmt = db.Prepare("DELETE FROM tournament_seeds WHERE uid = ?1 AND seed = ?2");
            if (!stmt) return Fail(stmt.error());
            sql::StatementUse use(*stmt);
            use->Bind(1, game.uid).Bind(2, consumed);
            if (auto run = use->Run(); !run) return run;
            // Changes() speaks of the latest statement, so it has to be read before the next one
            // runs. Anything but one deleted row stops the game from being counted.
            if (db.Changes() != 1) return Fail("the tournament seed changed under the transaction");
        }
        {
            auto stmt = db.Prepare(
                "INSERT INTO tournament_instances(type, start_ms, end_ms) VALUES(?1, ?2, ?3) "
                "ON CONFLICT(type, start_ms) DO NOTHING");
            if (!stmt) return Fail(stmt.error());
            sql::StatementUse use(*stmt);
            // The first counted game of an instance creates its row, and later games leave it
            // alone. The end time of that first game is thus the one UnsettledTournaments compares
            // with.
            use->Bind(1, game.instance.type).Bind(2, game.instance.startMs).Bind(3, game.endMs);
            if (auto run = use->Run(); !run) return run;
        }
        {
            // Best time and least moves are each the best of the accepted wins.
            auto stmt = db.Prepare(
                "INSERT INTO tournament_standings AS t(type, start_ms, uid, wins, games_played, best_time, "
                "least_moves, "
                "reached_ms) VALUES(?1, ?2, ?3, ?4, 1, ?5, ?6, ?7) "
                "ON CONFLICT(type, start_ms, uid) DO UPDATE SET "
                "games_played = t.games_played + 1, "
                "wins = t.wins + excluded.wins, "
                "best_time = CASE WHEN excluded.wins = 0 THEN t.best_time "
                "  WHEN t.wins = 0 OR excluded.best_time < t.best_time THEN excluded.best_time ELSE t.best_time END, "
                "least_moves = CASE WHEN excluded.wins = 0 THEN t.least_moves "
                "  WHEN t.wins = 0 OR excluded.least_moves < t.least_moves THEN excluded.least_moves "
                "  ELSE t.least_moves END, "
                "reached_ms = CASE WHEN excluded.wins = 0 THEN t.reached_ms ELSE excluded.reached_ms END");
            if (!stmt) return Fail(stmt.error());
            sql::StatementUse use(*stmt);
            // In the update, t.* holds the values from before this game, even for wins, which the
            // same statement raises. That is why t.wins = 0 can recognise a first win, where the
            // stored 0 for time and moves must be replaced and not treated as a record.
            use->Bind(1, game.instance.type).Bind(2, game.instance.startMs).Bind(3, game.uid);
            use->Bind(4, std::int64_t{game.won ? 1 : 0});
            // A loss binds zeros that the CASE branches ignore when a standing exists. For a win,
            // time and moves are compared separately: a standing of 90 seconds and 120 moves,
            // followed by a win in 80 seconds and 130 moves, becomes 80 and 120.
            use->Bind(5, game.won ? game.seconds : 0).Bind(6, game.won ? game.moves : 0);
            // Each win overwrites reached_ms, so it holds the time of the latest win, even one
            // that improved neither record. SettleTournament uses it to break ties.
            use->Bind(7, game.won ? game.atMs : 0);
            if (auto run = use->Run(); !run) return run;
        }
        {
            auto stmt = db.Prepare(
                "INSERT INTO tournament_games(uid, type, start_ms, seed, won, moves, seconds, at_ms) "
                "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
            if (!stmt) return Fail(stmt.error());
            sql::StatementUse use(*stmt);
            use->Bind(1, game.uid).Bind(2, game.instance.type).Bind(3, game.instance.startMs).Bind(4, consumed);
            // The log keeps moves and seconds of lost games as well, unlike the standing.
            use->Bind(5, std::int64_t{game.won ? 1 : 0}).Bind(6, game.moves).Bind(7, game.seconds).Bind(8, game.atMs);
            if (auto run = use->Run(); !run) return run;
        }
        // This must come after the DELETE: with the old row still there the insert would do
        // nothing, and the nextSeed reported below would not be the stored one.
        if (auto issued = IssueSeedIn(db, game.uid, game.nextSeed, game.atMs); !issued) return issued;
        out.outcome = TournamentGameOutcome::Recorded;
        out.seed = IssuedSeed{game.nextSeed, game.atMs};
        return Ok();
    });
    if (!s) return Failed<TournamentGameResult>(s.error());
    return Result<TournamentGameResult>::Ok(out);
}

// Insert or full replacement: a later call overwrites both name and email, so an empty argument
// erases what was stored.
Status SqlStorage::SetTournamentUser(const std::string& uid, const std::string& name, const std::string& email,
                                     std::int64_t nowMs) {
    return RunWrite([&](sql::Connection& db) -> Status {
        auto stmt = db.Prepare(
            "INSERT INTO tournament_users(uid, name, email, updated_ms) VALUES(?1, ?2, ?3, ?4) "
            "ON CONFLICT(uid) DO UPDATE SET name = excluded.name, email = excluded.email, "
            "updated_ms = excluded.updated_ms");
        if (!stmt) return Fail(stmt.error());
        sql::StatementUse use(*stmt);
        use->Bind(1, uid).Bind(2, name).Bind(3, email).Bind(4, nowMs);
        return use->Run();
    });
}

Result<bool> SqlStorage::HasTournamentUser(const std::string& uid) {
    auto db = LeaseReader();
    auto stmt = db->Prepare("SELECT 1 FROM tournament_users WHERE uid = ?1");
    if (!stmt) return Result<bool>::Fail(stmt.error());
    sql::StatementUse use(*stmt);
    use->Bind(1, uid);
    // The step result is the answer itself: true when a row was found, false when there was none,
    // and a failure is passed on.
    return use->Step();
}

// Returns two kinds of instance: those that ended before the limit and are not settled, and those
// with a prize still unpaid, whatever their end time. The second kind lets a payout that stopped
// halfway be picked up again. UNION drops duplicates, and an instance ending exactly at
// endedBeforeMs is not yet included.
Result<std::vector<TournamentInstanceKey>> SqlStorage::UnsettledTournaments(std::int64_t endedBeforeMs) {
    using R = Result<std::vector<TournamentInstanceKey>>;
    auto db = LeaseReader();
    auto stmt = db->Prepare(
        "SELECT type, start_ms FROM tournament_instances WHERE settled_ms IS NULL AND end_ms < ?1 "
        "UNION SELECT DISTINCT type, start_ms FROM tournament_prizes WHERE paid_ms IS NULL");
    if (!stmt) return R::Fail(stmt.error());
    sql::StatementUse use(*stmt);
    use->Bind(1, endedBeforeMs);
    std::vector<TournamentInstanceKey> out;
    while (true) {
        auto row = use->Step();
        if (!row) return R::Fail(row.error());
        if (!*row) break;
        out.push_back({use->Text(0), use->Int(1)});
    }
    return R::Ok(std::move(out));
}

// The first call fixes the prizes and later calls read them back, so a caller can repeat it after
// an interruption. Prize amounts passed to a later call are ignored.
Result<std::vector<TournamentPrizeRow>> SqlStorage::SettleTournament(const TournamentInstanceKey& instance,
                                                                     const std::vector<std::int64_t>& prizesSats,
                                                                     std::int64_t nowMs) {
    std::vector<TournamentPrizeRow> out;
    Status s = RunWrite([&](sql::Connection& db) -> Status {
        out.clear();
        auto mark = db.Prepare(
            "UPDATE tournament_instances SET settled_ms = ?3 WHERE type = ?1 AND start_ms = ?2 AND settled_ms IS NULL");
        if (!mark) return Fail(mark.error());
        bool settlingNow = false;
        {
            sql::StatementUse use(*mark);
            use->Bind(1, instance.type).Bind(2, instance.startMs).Bind(3, nowMs);
            if (auto run = use->Run(); !run) return run;
            // The conditional UPDATE decides who settles: one changed row means this call does,
            // zero means it was settled before or is unknown. The count is taken here, before
            // other statements replace it.
            settlingNow = db.Changes() == 1;
        }
        if (settlingNow && !prizesSats.empty()) {
            // Ties on all three go to whoever reached the standing first.
            auto ranked = db.Prepare(
                "SELECT uid FROM tournament_standings WHERE type = ?1 AND start_ms = ?2 AND wins > 0 "
                "ORDER BY wins DESC, best_time ASC, least_moves ASC, reached_ms ASC, uid ASC LIMIT ?3");
            if (!ranked) return Fail(ranked.error());
            std::vector<std::string> uids;
            {
                sql::StatementUse use(*ranked);
                use->Bind(1, instance.type).Bind(2, instance.startMs);
                // Limiting the ranking to the number of prizes also keeps prizesSats[i] below
                // within range. With three prizes and two winners, the third prize goes to nobody;
                // players without a win are not ranked.
                use->Bind(3, static_cast<std::int64_t>(prizesSats.size()));
                while (true) {
                    auto row = use->Step();
                    if (!row) return Fail(row.error());
                    if (!*row) break;
                    uids.push_back(use->Text(0));
                }
            }
            auto insert =
                db.Prepare("INSERT INTO tournament_prizes(type, start_ms, rank, uid, sats) VALUES(?1, ?2, ?3, ?4, ?5)");
            if (!insert) return Fail(insert.error());
            for (std::size_t i = 0; i < uids.size(); ++i) {
                // A prize of zero or less gets no row, but its rank is still used up: prizes of
                // 100, 0 and 50 give rows for ranks 1 and 3.
                if (prizesSats[i] <= 0) continue;
                sql::StatementUse use(*insert);
                use->Bind(1, instance.type).Bind(2, instance.startMs).Bind(3, static_cast<std::int64_t>(i + 1));
                use->Bind(4, uids[i]).Bind(5, prizesSats[i]);
                if (auto run = use->Run(); !run) return run;
            }
        }
        auto rows = db.Prepare(
            "SELECT rank, uid, sats, paid_ms IS NOT NULL FROM tournament_prizes WHERE type = ?1 AND start_ms = ?2 "
            "ORDER BY rank");
        if (!rows) return Fail(rows.error());
        sql::StatementUse use(*rows);
        use->Bind(1, instance.type).Bind(2, instance.startMs);
        while (true) {
            auto row = use->Step();
            if (!row) return Fail(row.error());
            if (!*row) break;
            // Read back from the table in both cases, so a repeated call also sees which prizes
            // have been paid since.
            out.push_back({instance, static_cast<int>(use->Int(0)), use->Text(1), use->Int(2), use->Int(3) != 0});
        }
        return Ok();
    });
    if (!s) return Failed<std::vector<TournamentPrizeRow>>(s.error());
    return Result<std::vector<TournamentPrizeRow>>::Ok(std::move(out));
}

// A prize already paid keeps its first payment time. That case and an unknown rank both change no
// row and still return success, so the status does not tell whether this call did the marking.
Status SqlStorage::MarkTournamentPrizePaid(const TournamentInstanceKey& instance, int rank, std::int64_t nowMs) {
    return RunWrite([&](sql::Connection& db) -> Status {
        auto stmt = db.Prepare(
            "UPDATE tournament_prizes SET paid_ms = ?4 WHERE type = ?1 AND start_ms = ?2 AND rank = ?3 "
            "AND paid_ms IS NULL");
        if (!stmt) return Fail(stmt.error());
        sql::StatementUse use(*stmt);
        use->Bind(1, instance.type).Bind(2, instance.startMs).Bind(3, static_cast<std::int64_t>(rank)).Bind(4, nowMs);
        return use->Run();
    });
}

}  // namespace server
