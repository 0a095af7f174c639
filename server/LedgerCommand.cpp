#include "server/LedgerCommand.hpp"

#include "server/Clock.hpp"
#include "server/EmbeddedServer.hpp"
#include "server/Ledger.hpp"
#include "server/Log.hpp"
#include "server/SecretBox.hpp"
#include "server/functions/Statistics.hpp"

#include <fmt/format.h>

namespace server {
namespace {

std::string Signed(const LedgerEntry& e, const std::string& account) {
    if (e.toAccount == account) return "+" + std::to_string(e.sats);
    if (e.fromAccount == account) return "-" + std::to_string(e.sats);
    return " " + std::to_string(e.sats);  // between house accounts, for this player's payout
}

}  // namespace

int RunLedgerCommand(const LedgerCommand& c, std::FILE* out, std::FILE* err) {
    auto storage = OpenDataFolder(c.dataDir);
    if (!storage) {
        fmt::print(err, "{}\n", storage.error());
        return 1;
    }
    Ledger ledger(**storage, SystemClock().NowMs());
    if (c.action == LedgerCommand::Action::List) {
        auto entries = ledger.Entries(c.uid, c.limit);
        auto balance = ledger.Balance(c.uid);
        if (!entries || !balance) {
            fmt::print(err, "cannot read the ledger: {}\n", !entries ? entries.error() : balance.error());
            return 1;
        }
        const std::string account = accounts::Player(c.uid);
        for (const LedgerEntry& e : *entries)
            fmt::print(out, "{}\t{}\t{}\t{} -> {}\t{}\t{}\n", e.id, stats::TimestampText(e.createdMs), Signed(e, account),
                       e.fromAccount, e.toAccount, e.reason, e.idempotencyKey);
        fmt::print(out, "balance {} sats\n", *balance);
        return 0;
    }
    const std::string key = c.key.empty() ? "operator:" + RandomUuid() : c.key;
    auto posted = c.action == LedgerCommand::Action::Credit ? ledger.Credit(c.uid, c.sats, c.reason, key)
                                                            : ledger.Debit(c.uid, c.sats, c.reason, key);
    if (!posted) {
        fmt::print(err, "not posted: {}\n", posted.error());
        return 1;
    }
    log::Info("operator {} of {} sats for player {} ({}): {}", c.action == LedgerCommand::Action::Credit ? "credit" : "debit",
              c.sats, c.uid, c.reason, PostingOutcomeName(posted->outcome));
    switch (posted->outcome) {
        case PostingOutcome::Posted:
        case PostingOutcome::Replayed:
            fmt::print(out, "{} entry {} key {}: balance {} sats\n", PostingOutcomeName(posted->outcome),
                       posted->entry.id, key, posted->playerBalanceSats);
            return 0;
        default:
            fmt::print(err, "refused: {} (balance {} sats)\n", PostingOutcomeName(posted->outcome),
                       posted->playerBalanceSats);
            return 1;
    }
}

}  // namespace server
