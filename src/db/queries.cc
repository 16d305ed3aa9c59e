#include "db/queries.h"

#include <sqlite3.h>

#include <utility>

#include "db/connection_access.h"
#include "db/statement_access.h"

namespace scorebridge::db {
namespace {

// What one step did to the database, as SQLite's hooks tell it: whether its
// transaction went into the commit, and how many rows it wrote on the way
// (the update hook sees each row of a rowid table, a trigger's included).
class WriteWatch {
 public:
  explicit WriteWatch(sqlite3* db) : db_(db) {
    sqlite3_commit_hook(db_, on_commit, this);
    sqlite3_update_hook(db_, on_update, this);
  }
  ~WriteWatch() {
    sqlite3_commit_hook(db_, nullptr, nullptr);
    sqlite3_update_hook(db_, nullptr, nullptr);
  }
  WriteWatch(const WriteWatch&) = delete;
  WriteWatch& operator=(const WriteWatch&) = delete;

  bool committing() const { return committing_; }
  std::int64_t rows_written() const { return rows_written_; }

 private:
  static int on_commit(void* watch) {
    static_cast<WriteWatch*>(watch)->committing_ = true;
    return 0;  // let the commit go on
  }
  static void on_update(void* watch, int, const char*, const char*, sqlite3_int64) {
    ++static_cast<WriteWatch*>(watch)->rows_written_;
  }

  sqlite3* db_;
  bool committing_ = false;
  std::int64_t rows_written_ = 0;
};

// A step and what its watch saw.
struct WatchedStep {
  int rc;
  bool committing;
  std::int64_t rows_written;
};

WatchedStep step_watched(sqlite3* db, Statement& statement) {
  const WriteWatch watch(db);
  const int rc = sqlite3_step(StatementAccess::handle(statement));
  return {rc, watch.committing(), watch.rows_written()};
}

// SQLite gives the write lock back as the very last step of a commit, after
// the journal is finalized, and reports a failure to do so as the statement's
// error although the change is stored: calling it failed would report a
// stored row as lost. The same code also comes when the statement never ran
// (a hot journal of a writer that died is rolled back first, then that
// unlock fails), so it counts as stored only when this step went into its
// commit. SQLite counts no changed rows then; the rows the step wrote are its count.
bool stored_before_failing(sqlite3* db, const WatchedStep& step) {
  return step.rc == SQLITE_IOERR_UNLOCK && sqlite3_get_autocommit(db) != 0 && step.committing;
}

// Runs the prepared `statement` of `connection` once; it is left reset.
Result<std::int64_t> execute_prepared(Connection& connection, Statement& statement, Values values) {
  SB_TRY(statement.bind(values));
  sqlite3* db = ConnectionAccess::handle(connection);
  if (sqlite3_stmt_readonly(StatementAccess::handle(statement)) == 0 &&
      sqlite3_get_autocommit(db) != 0) {
    SB_TRY(connection.journal_for_writing());
  }
  const WatchedStep step = step_watched(db, statement);
  const int rc = step.rc;
  if (rc == SQLITE_DONE) {
    StatementAccess::reset(statement);
    return static_cast<std::int64_t>(sqlite3_changes(db));
  }
  if (stored_before_failing(db, step)) {
    StatementAccess::reset(statement);
    return step.rows_written;
  }
  if (rc == SQLITE_ROW) {
    StatementAccess::reset(statement);
    return tl::make_unexpected(DatabaseError(ExecuteReturnedResults{}));
  }
  return tl::make_unexpected(StatementAccess::step_failure(statement, rc));
}

}  // namespace

Result<std::int64_t> execute(Connection& connection, std::string_view sql, Values values) {
  SB_TRY_ASSIGN(Statement statement, prepare(connection, sql));
  return execute_prepared(connection, statement, values);
}

Result<std::int64_t> execute(ReusedStatement& statement, Values values) {
  SB_TRY_ASSIGN(Statement* const compiled, statement.get());
  return execute_prepared(statement.connection(), *compiled, values);
}

Result<Rows> query(Connection& connection, std::string_view sql, Values values) {
  SB_TRY_ASSIGN(Statement statement, prepare(connection, sql));
  return start(std::move(statement), values);
}

Result<bool> exists(Statement& statement, Values values) {
  SB_TRY(statement.bind(values));
  const int rc = sqlite3_step(StatementAccess::handle(statement));
  if (rc == SQLITE_ROW || rc == SQLITE_DONE) {
    StatementAccess::reset(statement);
    return rc == SQLITE_ROW;
  }
  return tl::make_unexpected(StatementAccess::step_failure(statement, rc));
}

Result<bool> exists(ReusedStatement& statement, Values values) {
  SB_TRY_ASSIGN(Statement* const compiled, statement.get());
  return exists(*compiled, values);
}

}  // namespace scorebridge::db
