// The ledger with one player holding 1,000,000 entries: the balance check a
// withdrawal makes (the cached balance row), the full audit that adds every
// entry up, and a posting on top of that history.

#include "base/log/Log.hpp"
#include "server/Ledger.hpp"
#include "server/Sqlite.hpp"
#include "server/SqliteStorage.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

namespace {

// Measures ledger operations against one SQLite database whose player account already has a
// million entries. The first benchmark to ask for the history builds it, before its timed loop,
// and the others reuse it. The credit benchmark is registered last, so in the default order the
// audit sees only the seeded rows. Each seeded entry moves 1 sat, so this count must match the two
// balances written out in the SQL below, or the audit fails.
constexpr std::int64_t kEntries = 1'000'000;

struct History {
    std::filesystem::path dir;
    std::unique_ptr<server::SqliteStorage> storage;
    std::int64_t posted = 0;

    History() {
        engine::log::SetLevel(engine::log::Level::Warning);
        // The process id keeps runs at the same time apart; the removal below clears what an
        // earlier process with the same id may have left.
        dir = std::filesystem::temp_directory_path() / ("brightpip-ledger-bench-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        const auto file = dir / "db.sqlite";
        {
            // Opened in a scope of its own, so this storage is gone before the direct connection
            // starts its long transaction.
            auto opened = server::SqliteStorage::Open(file);
            (*opened)->CreateIdentity({"id-bench", "pool", 1});
            (*opened)->BindPlayer("id-bench", "bench", "dbid-bench", 1);
        }
        // A million postings through the writer would take an hour of fsyncs;
        // the rows are written the same way in one transaction instead.
        auto db = server::sqlite::Database::Open(file, false);
        (*db)->Exec("BEGIN");
        auto insert = (*db)->Prepare(
            "INSERT INTO ledger_entries(idempotency_key, from_account, to_account, sats, reason, uid, created_ms) "
            "VALUES(?1, 'house:rewards', 'player:bench', 1, 'bench', 'bench', ?2)");
        for (std::int64_t i = 0; i < kEntries; ++i) {
            server::sqlite::StatementUse use(*insert);
            use->Bind(1, "bench:" + std::to_string(i)).Bind(2, i);
            use->Run();
        }
        (*db)->Exec("INSERT INTO ledger_balances(account, sats) VALUES('player:bench', 1000000), ('house:rewards', -1000000)");
        (*db)->Exec("COMMIT");
        db->reset();
        auto reopened = server::SqliteStorage::Open(file);
        storage = std::move(reopened.value());
    }
    // Closes the storage before deleting its directory; the member itself would be destroyed only
    // after this body, with the files already removed.
    ~History() {
        storage.reset();
        std::filesystem::remove_all(dir);
    }
};

History& Shared() {
    static History history;
    return history;
}

void BM_LedgerBalanceCheck(benchmark::State& state) {
    server::Ledger ledger(*Shared().storage, 0);
    for (auto _ : state) benchmark::DoNotOptimize(ledger.Balance("bench"));
}

void BM_LedgerAuditOneMillionEntries(benchmark::State& state) {
    server::Ledger ledger(*Shared().storage, 0);
    for (auto _ : state) {
        auto audit = ledger.Audit("bench");
        // Compares the sum of the entries with the cached balance, both 1,000,000 on the seeded
        // history.
        if (!audit || audit->entriesSats != audit->cachedSats) state.SkipWithError("the audit disagrees");
        benchmark::DoNotOptimize(audit);
    }
    state.counters["entries"] = static_cast<double>(kEntries);
}

// The counter lives in the shared history because the library may call this function several times
// while it settles the iteration count; a local one would repeat idempotency keys. The "more:"
// prefix keeps them apart from the seeded "bench:" keys.
void BM_LedgerCreditOnTopOfTheHistory(benchmark::State& state) {
    History& h = Shared();
    server::Ledger ledger(*h.storage, 0);
    for (auto _ : state)
        if (!ledger.Credit("bench", 1, "bench", "more:" + std::to_string(h.posted++))) state.SkipWithError("not posted");
}

BENCHMARK(BM_LedgerBalanceCheck)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LedgerAuditOneMillionEntries)->Unit(benchmark::kMillisecond)->Iterations(5);
// Wall time, since time spent waiting for the disk does not show up as CPU time.
BENCHMARK(BM_LedgerCreditOnTopOfTheHistory)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
