// What another program's locks on a database say: each hold taken for real by
// SQLite in another process (on Windows another handle, whose locks keep this
// one out), asked about as the old and as the new database.

#include "game/database_in_use.h"

#include <gtest/gtest.h>

#include <string>

#include "support/lock_holder.h"
#include "support/test_db.h"

namespace scorebridge::game {
namespace {

using testing::HeldBy;
using testing::LockHolder;
using testing::old_writer_unseen;

struct InUseCase {
  HeldBy kind;
  DatabaseUse as_old;
  DatabaseUse as_new;
};

void PrintTo(const InUseCase& c, std::ostream* os) { *os << testing::name_of(c.kind); }

class DatabaseInUse : public ::testing::TestWithParam<InUseCase> {
 protected:
  testing::TempDir dir;
  std::string path = dir.file("new.db");

  void SetUp() override {
    testing::TestDb db(path);
    db.exec("CREATE TABLE charts(path TEXT, hash TEXT); INSERT INTO charts VALUES ('a', 'h');");
  }
};

TEST_P(DatabaseInUse, SaysWhatTheLocksMean) {
  const InUseCase& c = GetParam();
  {
    const LockHolder holder(path, c.kind);
    ASSERT_TRUE(holder.held()) << holder.error();
    EXPECT_EQ(use_of_old_database(path), old_writer_unseen() ? DatabaseUse::Free : c.as_old);
    EXPECT_EQ(use_of_new_database(path), c.as_new);
  }
  // Once the other program lets go, nothing of the checks keeps a writer out.
  EXPECT_EQ(use_of_new_database(path), DatabaseUse::Free);
  const LockHolder writer(path, HeldBy::Exclusive);
  EXPECT_TRUE(writer.held()) << writer.error();
}

INSTANTIATE_TEST_SUITE_P(
    EachHold, DatabaseInUse,
    ::testing::Values(
        InUseCase{HeldBy::Immediate, DatabaseUse::Writing, DatabaseUse::Writing},
        InUseCase{HeldBy::Pending, DatabaseUse::Writing, DatabaseUse::Writing},
        InUseCase{HeldBy::Exclusive, DatabaseUse::Writing, DatabaseUse::Writing},
        // A reader holds off the run's commits to the new file, not its reads of the old.
        InUseCase{HeldBy::ReadTransaction, DatabaseUse::Free, DatabaseUse::Reading},
        InUseCase{HeldBy::WalWrite, DatabaseUse::Writing, DatabaseUse::Writing},
        // In WAL mode readers hold off no commit, and every open file has a shared lock.
        InUseCase{HeldBy::WalRead, DatabaseUse::Free, DatabaseUse::Free},
        InUseCase{HeldBy::WalOpen, DatabaseUse::Free, DatabaseUse::Free}),
    [](const ::testing::TestParamInfo<InUseCase>& each) {
      std::string name = testing::name_of(each.param.kind);
      for (char& c : name) {
        if (c == '-') c = '_';
      }
      return name;
    });

TEST(DatabaseInUse, IsFreeWithNoOtherProgram) {
  testing::TempDir dir;
  const std::string rollback = dir.file("rollback.db");
  const std::string wal = dir.file("wal.db");
  testing::TestDb(rollback).exec("CREATE TABLE t(x)");
  testing::TestDb(wal).exec("PRAGMA journal_mode = WAL; CREATE TABLE t(x);");
  for (const std::string& path : {rollback, wal, dir.file("missing.db")}) {
    EXPECT_EQ(use_of_old_database(path), DatabaseUse::Free) << path;
    EXPECT_EQ(use_of_new_database(path), DatabaseUse::Free) << path;
  }
}

}  // namespace
}  // namespace scorebridge::game
