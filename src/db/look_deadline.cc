#include "db/look_deadline.h"

#include <sqlite3.h>

#include <algorithm>

namespace scorebridge::db {
namespace {

thread_local std::optional<std::chrono::steady_clock::time_point> current;

// SQLite calls it every this many steps of a statement: often enough to stop
// within a fraction of a millisecond, rarely enough to cost nothing.
constexpr int kStepsBetweenLooks = 1000;

int stop_when_passed(void*) { return LookDeadline::passed() ? 1 : 0; }

}  // namespace

LookDeadline::LookDeadline(std::chrono::steady_clock::duration budget) : outer_(current) {
  const auto end = std::chrono::steady_clock::now() + budget;
  current = outer_ ? std::min(*outer_, end) : end;
}

LookDeadline::~LookDeadline() { current = outer_; }

bool LookDeadline::passed() { return current && std::chrono::steady_clock::now() >= *current; }

void watch_look_deadline(Connection& connection) {
  sqlite3_progress_handler(connection.handle(), kStepsBetweenLooks, stop_when_passed, nullptr);
}

}  // namespace scorebridge::db
