/*
 * Runs one statement: prepares it, lets the caller's callback bind values, then executes it.
 */
#include "server/Sql.hpp"

namespace server::sql {

Status Run(Connection& db, const char* sql, const Binder& bind) {
    auto stmt = db.Prepare(sql);
    if (!stmt) return Fail(stmt.error());
    StatementUse use(*stmt);
    bind(**stmt);
    return use->Run();
}

}  // namespace server::sql
