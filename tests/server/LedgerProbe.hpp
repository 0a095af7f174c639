#pragma once
// A player's balance read straight from a server's database file (what the
// ledger credited, whichever way the test reached the server).

#include "server/Sqlite.hpp"

#include <cstdint>
#include <filesystem>
#include <string>

namespace server::testing {

// -1 when the database cannot be read; 0 for a player never paid.
inline std::int64_t LedgerBalance(sql::Connection& db, const std::string& uid) {
    auto stmt = db.Prepare("SELECT sats FROM ledger_balances WHERE account = ?1");
    if (!stmt) return -1;
    (*stmt)->Bind(1, "player:" + uid);
    auto row = (*stmt)->Step();
    return row && *row ? (*stmt)->Int(0) : 0;
}

inline std::int64_t LedgerBalance(const std::filesystem::path& database, const std::string& uid) {
    auto db = sqlite::Database::Open(database, true);
    return db ? LedgerBalance(**db, uid) : -1;
}

}  // namespace server::testing
