/*
 * get() compiles into statement_ once; a failed prepare returns before the emplace, so the next
 * call compiles again.
 */
#include "db/reused_statement.h"

#include <utility>

namespace scorebridge::db {

Result<Statement*> ReusedStatement::get() {
  if (!statement_) {
    SB_TRY_ASSIGN(Statement compiled, prepare(*connection_, sql_));
    statement_.emplace(std::move(compiled));
  }
  return &*statement_;
}

}  // namespace scorebridge::db
