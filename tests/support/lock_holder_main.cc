// Holds a lock on a database as another program would, for the end-to-end
// runs: `lock_holder PATH KIND` (KIND as support/lock_holder.h names it)
// prints "held" once it holds, then keeps the hold until its standard input
// ends. SQLite's message and status 1 when it cannot hold.

#include <cstdio>
#include <iostream>
#include <string>

#include "support/lock_holder.h"

int main(int argc, char** argv) {
  using scorebridge::testing::held_by_named;
  const auto kind = argc == 3 ? held_by_named(argv[2]) : std::nullopt;
  if (!kind) {
    std::cerr << "usage: lock_holder PATH "
                 "immediate|pending|exclusive|read|wal-write|wal-read|wal-open\n";
    return 2;
  }
  const scorebridge::testing::SqliteHold hold(argv[1], *kind);
  if (!hold.error().empty()) {
    std::cout << hold.error() << std::endl;
    return 1;
  }
  std::cout << "held" << std::endl;
  while (std::getchar() != EOF) {
  }
  return 0;
}
