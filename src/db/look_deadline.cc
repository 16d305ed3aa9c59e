/*
 * Keeps one current limit per thread, each object holding the one it replaced.
 */
#include "db/look_deadline.h"

#include <algorithm>

namespace scorebridge::db {
namespace {

thread_local std::optional<std::chrono::steady_clock::time_point> current;

}  // namespace

LookDeadline::LookDeadline(std::chrono::steady_clock::duration budget) : outer_(current) {
  const auto end = std::chrono::steady_clock::now() + budget;
  current = outer_ ? std::min(*outer_, end) : end;
}

// Objects must go in reverse order of making, or an ended limit returns.
LookDeadline::~LookDeadline() { current = outer_; }

bool LookDeadline::passed() { return current && std::chrono::steady_clock::now() >= *current; }

}  // namespace scorebridge::db
