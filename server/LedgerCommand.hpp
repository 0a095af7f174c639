#pragma once
// `brightpip-server ledger ...`: support's way to credit, debit and read a
// player's ledger on a data folder, also while a server runs on it (the
// database takes one writer at a time and every rule lives in the database).
// `payouts` lists the withdrawals still pending; `settle` closes one whose
// outcome support has confirmed with the provider (paid, or failed: the sats
// go back to the player), once.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace server {

struct LedgerCommand {
    enum class Action { Credit, Debit, List, Payouts, Settle } action = Action::List;
    std::filesystem::path dataDir;
    std::string database;  // postgresql://...: that database instead of the folder's
    std::string uid;
    std::int64_t sats = 0;
    std::string reason;
    std::string key;  // empty: a fresh one (printed, so a retry can pass it again)
    int limit = 50;
    std::int64_t payoutId = 0;
    bool paid = false;  // settle: paid, else failed
};

// Exit status: 0 done (also a replay of a key), 1 refused or failed.
int RunLedgerCommand(const LedgerCommand& command, std::FILE* out, std::FILE* err);

}  // namespace server
