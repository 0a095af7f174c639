// Wallet connection on SQLite: each step is one transaction whose conditions
// are checked by the statements themselves, so two completions of the same
// challenge cannot both bind.

#include "server/SqlStorage.hpp"

namespace server {
namespace {

// Stores the steps by which a player proves a wallet address and has it bound. A session starts
// pending, ChallengeWalletSession puts an address and a nonce into it, and ConnectWalletSession or
// RefuseWalletSession ends it. Nonces live in a table of their own that outlasts the sessions,
// which is what makes them single-use. Bindings are separate too, so BoundWalletAddress does not
// depend on a session still existing. The status words written here must match the literals in the
// SQL conditions.
const char* StatusText(WalletSessionStatus s) {
    switch (s) {
        case WalletSessionStatus::Pending:
            return "pending";
        case WalletSessionStatus::Connected:
            return "connected";
        case WalletSessionStatus::Refused:
            return "refused";
    }
    // Reached only by a value outside the enum. It is stored as refused, a final state that can be
    // neither challenged nor connected.
    return "refused";
}

// Unknown text reads as Refused, so an unexpected value in the table cannot make a session look
// open or connected.
WalletSessionStatus StatusOf(const std::string& text) {
    if (text == "pending") return WalletSessionStatus::Pending;
    if (text == "connected") return WalletSessionStatus::Connected;
    return WalletSessionStatus::Refused;
}

using sql::Run;

}  // namespace

// Stores only the five fields bound here. Address, nonce, message and detail in the argument are
// not written; the challenge and the refusal fill them in later.
Status SqlStorage::CreateWalletSession(const WalletSession& w) {
    return RunWrite([&](sql::Connection& db) -> Status {
        return Run(db,
                   "INSERT INTO wallet_sessions(id, uid, created_ms, expires_ms, status) VALUES(?1, ?2, ?3, ?4, ?5)",
                   [&](sql::Statement& st) {
                       st.Bind(1, w.id).Bind(2, w.uid).Bind(3, w.createdMs).Bind(4, w.expiresMs);
                       st.Bind(5, StatusText(w.status));
                   });
    });
}

// Returns the session whatever its state, including expired and finished ones, so the caller has
// to check status and expiresMs.
Result<std::optional<WalletSession>> SqlStorage::FindWalletSession(const std::string& id) {
    auto db = LeaseReader();
    return sql::QueryOne(
        *db,
        "SELECT id, uid, created_ms, expires_ms, status, address, nonce, message, message_expires_ms, detail "
        "FROM wallet_sessions WHERE id = ?1",
        [&](sql::Statement& st) { st.Bind(1, id); },
        [](sql::Statement& st) {
            WalletSession w;
            w.id = st.Text(0);
            w.uid = st.Text(1);
            w.createdMs = st.Int(2);
            w.expiresMs = st.Int(3);
            w.status = StatusOf(st.Text(4));
            w.address = st.Text(5);
            w.nonce = st.Text(6);
            w.message = st.Text(7);
            w.messageExpiresMs = st.Int(8);
            w.detail = st.Text(9);
            return w;
        });
}

Result<bool> SqlStorage::ChallengeWalletSession(const std::string& id, const WalletChallenge& c, std::int64_t nowMs) {
    return WriteFor<bool>([&](sql::Connection& db) -> Result<bool> {
        if (auto s = Run(db, "INSERT INTO wallet_nonces(nonce, issued_ms) VALUES(?1, ?2) ON CONFLICT DO NOTHING",
                         [&](sql::Statement& st) { st.Bind(1, c.nonce).Bind(2, nowMs); });
            !s)
            return Result<bool>::Fail(s.error());
        // No inserted row means the nonce was seen before, in this session or another. The answer
        // is false and the session keeps its current challenge.
        if (db.Changes() == 0) return Result<bool>::Ok(false);
        if (auto s = Run(db,
                         "UPDATE wallet_sessions SET address = ?3, nonce = ?4, message = ?5, message_expires_ms = ?6 "
                         "WHERE id = ?1 AND status = 'pending' AND expires_ms > ?2",
                         [&](sql::Statement& st) {
                             // The session must still be pending and expire strictly later than
                             // nowMs: one expiring at 1000 is refused at 1000. A new challenge
                             // overwrites the previous one, whose nonce then no longer matches in
                             // ConnectWalletSession.
                             st.Bind(1, id).Bind(2, nowMs).Bind(3, c.address).Bind(4, c.nonce).Bind(5, c.message);
                             st.Bind(6, c.expiresMs);
                         });
            !s)
            return Result<bool>::Fail(s.error());
        // The nonce stays recorded either way: it is never handed out again.
        return Result<bool>::Ok(db.Changes() > 0);
    });
}

// Checks the session and reads its player and address, uses up the nonce, closes the session and
// then moves the binding. The address comes from the stored challenge and not from the caller, so
// what gets bound is what was challenged.
Result<bool> SqlStorage::ConnectWalletSession(const std::string& id, const std::string& nonce, std::int64_t nowMs) {
    return WriteFor<bool>([&](sql::Connection& db) -> Result<bool> {
        using R = Result<bool>;
        std::string uid, address;
        {
            auto stmt = db.Prepare(
                "SELECT uid, address FROM wallet_sessions WHERE id = ?1 AND status = 'pending' AND nonce = ?2 "
                "AND nonce <> '' AND address <> '' AND expires_ms > ?3 AND message_expires_ms > ?3");
            if (!stmt) return R::Fail(stmt.error());
            sql::StatementUse use(*stmt);
            // The same nowMs is held against both the session's and the message's expiry, and
            // either one running out ends the attempt. The tests for empty text keep a session
            // without a challenge from matching an empty nonce.
            use->Bind(1, id).Bind(2, nonce).Bind(3, nowMs);
            auto row = use->Step();
            if (!row) return R::Fail(row.error());
            if (!*row) return R::Ok(false);
            uid = use->Text(0);
            address = use->Text(1);
        }
        if (auto s = Run(db, "UPDATE wallet_nonces SET used_ms = ?2 WHERE nonce = ?1 AND used_ms IS NULL",
                         [&](sql::Statement& st) { st.Bind(1, nonce).Bind(2, nowMs); });
            !s)
            return R::Fail(s.error());
        // The nonce is the second gate: if it is already used or not recorded, this returns before
        // the session or a binding has been touched.
        if (db.Changes() == 0) return R::Ok(false);
        // Matching on the id alone is enough here, because the SELECT above checked the state
        // within this same transaction.
        if (auto s = Run(db, "UPDATE wallet_sessions SET status = 'connected', finished_ms = ?2 WHERE id = ?1",
                         [&](sql::Statement& st) { st.Bind(1, id).Bind(2, nowMs); });
            !s)
            return R::Fail(s.error());
        // Clears both sides before the insert: the player's earlier address and the address's
        // earlier player. If A holds x, B holds y and A proves y, both rows go, A ends up with y
        // and B has no binding.
        if (auto s = Run(db, "DELETE FROM wallet_bindings WHERE uid = ?1 OR address = ?2",
                         [&](sql::Statement& st) { st.Bind(1, uid).Bind(2, address); });
            !s)
            return R::Fail(s.error());
        if (auto s = Run(db, "INSERT INTO wallet_bindings(uid, address, bound_ms) VALUES(?1, ?2, ?3)",
                         [&](sql::Statement& st) { st.Bind(1, uid).Bind(2, address).Bind(3, nowMs); });
            !s)
            return R::Fail(s.error());
        return R::Ok(true);
    });
}

// Does not look at the expiry, so a pending session that has run out can still be refused. For a
// session that is not pending, both statements match nothing and the call still succeeds.
Status SqlStorage::RefuseWalletSession(const std::string& id, const std::string& detail, std::int64_t nowMs) {
    return RunWrite([&](sql::Connection& db) -> Status {
        // The nonce goes first because the subquery looks for a pending session; after the status
        // update below it would find none and the nonce would stay unused.
        if (auto s = Run(db,
                         "UPDATE wallet_nonces SET used_ms = ?2 WHERE used_ms IS NULL AND nonce = "
                         "(SELECT nonce FROM wallet_sessions WHERE id = ?1 AND status = 'pending')",
                         [&](sql::Statement& st) { st.Bind(1, id).Bind(2, nowMs); });
            !s)
            return s;
        return Run(db,
                   "UPDATE wallet_sessions SET status = 'refused', detail = ?2, finished_ms = ?3 "
                   "WHERE id = ?1 AND status = 'pending'",
                   [&](sql::Statement& st) { st.Bind(1, id).Bind(2, detail).Bind(3, nowMs); });
    });
}

Result<std::string> SqlStorage::BoundWalletAddress(const std::string& uid) {
    using R = Result<std::string>;
    auto db = LeaseReader();
    auto stmt = db->Prepare("SELECT address FROM wallet_bindings WHERE uid = ?1");
    if (!stmt) return R::Fail(stmt.error());
    sql::StatementUse use(*stmt);
    use->Bind(1, uid);
    auto row = use->Step();
    if (!row) return R::Fail(row.error());
    // No binding is reported as an empty string with success, which keeps it apart from a failed
    // read.
    return R::Ok(*row ? use->Text(0) : std::string());
}

// Removes the binding alone; the session that created it stays connected. A player without a
// binding also gets success.
Status SqlStorage::UnbindWalletAddress(const std::string& uid) {
    return RunWrite([&](sql::Connection& db) -> Status {
        return Run(db, "DELETE FROM wallet_bindings WHERE uid = ?1", [&](sql::Statement& st) { st.Bind(1, uid); });
    });
}

// Deletes by expiry whatever the status, and leaves wallet_nonces alone, so nonces of removed
// sessions still count as seen.
Result<std::int64_t> SqlStorage::DeleteWalletSessionsBefore(std::int64_t beforeMs) {
    std::int64_t removed = 0;
    Status s = RunWrite([&](sql::Connection& db) -> Status {
        auto run = Run(db, "DELETE FROM wallet_sessions WHERE expires_ms < ?1",
                       [&](sql::Statement& st) { st.Bind(1, beforeMs); });
        // Has to be read inside the job, while the connection's latest statement is still this
        // DELETE. If the DELETE failed, the number is dropped below together with the error.
        removed = db.Changes();
        return run;
    });
    if (!s) return Result<std::int64_t>::Fail(s.error());
    return Result<std::int64_t>::Ok(removed);
}

}  // namespace server
