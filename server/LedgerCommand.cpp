/*
 * Runs one ledger action for an operator and reports it as text and an exit status. It opens the
 * storage first, then each action reads or writes and returns from its own block; credit and debit
 * share the end of the function. Results go to `out` and failures to `err`, and changes to money
 * are also logged.
 */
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

// The sign is seen from `account`: 50 sats coming in give +50, going out -50. The leading space in
// the third case keeps the digits aligned with the signed ones.
std::string Signed(const LedgerEntry& e, const std::string& account) {
    if (e.toAccount == account) return "+" + std::to_string(e.sats);
    if (e.fromAccount == account) return "-" + std::to_string(e.sats);
    return " " + std::to_string(e.sats);  // between house accounts, for this player's payout
}

}  // namespace

int RunLedgerCommand(const LedgerCommand& c, std::FILE* out, std::FILE* err) {
    auto storage = OpenDataFolder(c.dataDir, c.database);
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
        // This is the whole balance, while the lines above stop at the limit, so they need not add
        // up to it.
        fmt::print(out, "balance {} sats\n", *balance);
        return 0;
    }
    if (c.action == LedgerCommand::Action::Payouts) {
        auto pending = (*storage)->PendingPayouts(INT64_MAX, c.limit);
        if (!pending) {
            fmt::print(err, "cannot read the payouts: {}\n", pending.error());
            return 1;
        }
        for (const PayoutRecord& p : *pending)
            fmt::print(out, "{}\t{}\t{}\t{} sats\t{}\t{}\tref {}\tkey {}\t{}\n", p.id, stats::TimestampText(p.createdMs),
                       p.uid, p.sats, p.provider, p.destination, p.providerRef.empty() ? "-" : p.providerRef,
                       p.providerKey, p.detail);
        // Counts the rows listed, so a number equal to the limit may mean that more are waiting.
        fmt::print(out, "{} pending\n", pending->size());
        return 0;
    }
    if (c.action == LedgerCommand::Action::Settle) {
        const PayoutStatus status = c.paid ? PayoutStatus::Paid : PayoutStatus::Failed;
        // The operator's reason goes into the payout record as well as the log, marked as a manual
        // decision.
        auto settled = (*storage)->SettlePayout(c.payoutId, status, "", "settled by an operator: " + c.reason,
                                                SystemClock().NowMs());
        if (!settled) {
            fmt::print(err, "not settled: {}\n", settled.error());
            return 1;
        }
        // A repeated settle counts as a failure here, so a script can tell that its choice of paid
        // or failed had no effect.
        if (!settled->changed) {
            fmt::print(err, "payout {} was settled before; nothing changed\n", c.payoutId);
            return 1;
        }
        log::Info("operator settled payout {} of {} sats for player {} as {} ({})", c.payoutId, settled->payout.sats,
                  settled->payout.uid, c.paid ? "paid" : "failed", c.reason);
        fmt::print(out, "payout {} {}: balance {} sats\n", c.payoutId, c.paid ? "paid" : "failed, returned",
                   settled->wallet.balanceSats);
        return 0;
    }
    // Without a given key each run gets its own, so the same command run twice posts twice. With a
    // given key the second run is a replay.
    const std::string key = c.key.empty() ? "operator:" + RandomUuid() : c.key;
    // The other actions have returned by now, and whatever is not Credit is debited. A new action
    // must therefore return above this point.
    auto posted = c.action == LedgerCommand::Action::Credit ? ledger.Credit(c.uid, c.sats, c.reason, key)
                                                            : ledger.Debit(c.uid, c.sats, c.reason, key);
    if (!posted) {
        fmt::print(err, "not posted: {}\n", posted.error());
        return 1;
    }
    // Logged before the outcome is examined, so refused attempts leave a line too.
    log::Info("operator {} of {} sats for player {} ({}): {}", c.action == LedgerCommand::Action::Credit ? "credit" : "debit",
              c.sats, c.uid, c.reason, PostingOutcomeName(posted->outcome));
    switch (posted->outcome) {
        case PostingOutcome::Posted:
        case PostingOutcome::Replayed:
            fmt::print(out, "{} entry {} key {}: balance {} sats\n", PostingOutcomeName(posted->outcome),
                       posted->entry.id, key, posted->playerBalanceSats);
            return 0;
        // Covers insufficient funds, an unknown player and a key conflict; an outcome added later
        // would also count as refused.
        default:
            fmt::print(err, "refused: {} (balance {} sats)\n", PostingOutcomeName(posted->outcome),
                       posted->playerBalanceSats);
            return 1;
    }
}

}  // namespace server
