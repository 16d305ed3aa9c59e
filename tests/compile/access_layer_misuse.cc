// Uses of the access layer from outside it, one per build: SOUND_USE must
// build, every other section must be refused by the compiler (see
// CMakeLists.txt for what it must say). Only the public headers are included,
// as in src/run.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "db/connection.h"
#include "db/queries.h"
#include "db/result.h"
#include "db/row.h"
#include "db/rows.h"
#include "db/statement.h"

namespace scorebridge::misuse {

using db::Connection;
using db::Result;

#if defined(SOUND_USE)

Result<std::string> first_name(Connection& connection) {
  SB_TRY_ASSIGN(db::Statement statement, db::prepare(connection, "SELECT name FROM t"));
  SB_TRY_ASSIGN(db::Rows rows, db::start(std::move(statement)));
  SB_TRY_ASSIGN(const std::optional<db::Row> row, rows.next());
  if (!row) return tl::make_unexpected(db::DatabaseError(db::QueryReturnedNoRows{}));
  return row->get<std::string>(0);
}

Result<std::int32_t> count_if_present(Connection& connection) {
  SB_TRY_ASSIGN(db::Statement statement, db::prepare(connection, "SELECT 1 FROM t WHERE x=?"));
  SB_TRY_ASSIGN(const bool present, db::exists(statement, {std::int64_t{1}}));
  if (!present) return 0;
  return db::lookup<std::int32_t>(connection, "SELECT count(*) FROM t");
}

#elif defined(START_WITH_A_BORROWED_STATEMENT)

// The iteration would hold a statement that its caller can move or destroy.
void iterate(db::Statement& statement) { (void)db::start(statement); }

#elif defined(ROW_FROM_AN_ITERATION_THAT_ENDS_HERE)

// The iteration goes at the end of the line, and with it the statement that
// the row would read from.
void first_row(Connection& connection) {
  (void)db::start(db::prepare(connection, "SELECT 1").value()).value().next();
}

#elif defined(ROW_FROM_A_RAW_HANDLE)

void row_of(sqlite3_stmt* stmt) { (void)db::Row(stmt).get<std::int64_t>(0); }

#elif defined(STEP_FAILURE_OUTSIDE_THE_LAYER)

void fail(db::Statement& statement) { (void)statement.step_failure(1); }

#elif defined(STATEMENT_HANDLE_OUTSIDE_THE_LAYER)

void handle_of(const db::Statement& statement) { (void)db::StatementAccess::handle(statement); }

#elif defined(CONNECTION_HANDLE_OUTSIDE_THE_LAYER)

void handle_of(const Connection& connection) { (void)db::ConnectionAccess::handle(connection); }

#elif defined(RAW_HANDLE_OF_A_CONNECTION)

void handle_of(const Connection& connection) { (void)connection.handle(); }

#elif defined(GET_AN_UNSUPPORTED_TYPE)

void read(const db::Row& row) { (void)row.get<float>(0); }

#elif defined(LOOKUP_AN_UNSUPPORTED_TYPE)

void look_up(Connection& connection) { (void)db::lookup<std::uint64_t>(connection, "SELECT 1"); }

#elif defined(DROP_AN_EXECUTE_RESULT)

// A statement that failed, and nobody would hear of it.
void switch_off(Connection& connection) { db::execute(connection, "PRAGMA foreign_keys = OFF"); }

#elif defined(DROP_A_SETTINGS_RESULT)

void settle(Connection& connection) { connection.make_commits_durable(); }

#else
#error "no section chosen"
#endif

}  // namespace scorebridge::misuse
