// Holds a lock on a database as another program would, for the end-to-end
// runs: `lock_holder PATH KIND` (KIND as support/lock_holder.h names it)
// prints "held" once it holds, then keeps the hold until its standard input
// ends. SQLite's message and status 1 when it cannot hold.
//
// With --after-a-commit it opens the file (a WAL kind puts it in WAL mode),
// prints "open", and takes the hold only once another program has committed
// to the file since: the game that starts writing while a run adds scores.
// Until then it holds no lock that a dialog's check would refuse.

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

#include "support/lock_holder.h"

int main(int argc, char** argv) {
  using scorebridge::testing::held_by_named;
  using scorebridge::testing::Take;
  const bool after_a_commit = argc == 4 && std::string(argv[3]) == "--after-a-commit";
  const auto kind = argc == 3 || after_a_commit ? held_by_named(argv[2]) : std::nullopt;
  if (!kind) {
    std::cerr
        << "usage: lock_holder PATH "
           "immediate|pending|exclusive|read|wal-write|wal-read|wal-open [--after-a-commit]\n";
    return 2;
  }
  scorebridge::testing::SqliteHold hold(argv[1], *kind, after_a_commit ? Take::later : Take::now);
  if (after_a_commit && hold.error().empty()) {
    std::cout << "open" << std::endl;
    hold.take_after_a_commit(std::chrono::seconds(30));
  }
  if (!hold.error().empty()) {
    std::cout << hold.error() << std::endl;
    return 1;
  }
  std::cout << "held" << std::endl;
  while (std::getchar() != EOF) {
  }
  return 0;
}
