// What execute reports about a statement that meets a failing file operation
// must be what reached the file: a failure adds no row, a success adds the
// rows it counts.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "db/connection.h"
#include "db/queries.h"
#include "faults/fault_vfs.h"
#include "support/test_db.h"

namespace scorebridge::testing {
namespace {

struct OpCase {
  const char* name;
  FaultVfs::Op op;
};

// GoogleTest finds this function through the argument's namespace and prints the name in place of
// the struct's raw bytes.
void PrintTo(const OpCase& op_case, std::ostream* os) { *os << op_case.name; }

class ExecuteUnderFault : public ::testing::TestWithParam<OpCase> {};

TEST_P(ExecuteUnderFault, ReportsWhatReachedTheFile) {
  FaultVfs& vfs = fault_vfs();
  int failed_inserts = 0;
  int succeeded_inserts = 0;
  // The loop has no upper bound and stops at the first k whose fault does not fire. For a
  // statement that makes three writes, k = 1, 2 and 3 each fail one write, and k = 4 breaks out.
  for (std::int64_t k = 1;; ++k) {
    TempDir dir;
    const std::string path = dir.file("new.db");
    TestDb(path).exec("CREATE TABLE scores (chart_hash TEXT, timestamp INTEGER)");
    auto connection = db::Connection::open(path);
    ASSERT_TRUE(connection);

    // The table and the connection exist before this point, so their own operations do not count
    // towards k. The fault hits once only, which lets the cleanup after it use working operations.
    vfs.arm(Fault::IoError, k, false, GetParam().op);
    const auto inserted = db::execute(*connection, "INSERT INTO scores VALUES (?, ?)",
                                      {std::string_view("hashA"), std::int64_t{1700000001}});
    // Disarming keeps the failure count for the next line, and lets the close and the recount
    // below run without faults.
    vfs.disarm();
    if (vfs.failures() == 0) break;  // k lies past the statement's last such operation
    ASSERT_TRUE(connection->close());

    // A fresh connection counts the rows, so the answer comes from the file and not from the cache
    // of the connection that met the fault.
    const std::string stored = TestDb(path).value("SELECT count(*) FROM scores");
    EXPECT_EQ(stored, inserted ? "1" : "0")
        << "k = " << k << ": " << (inserted ? "success" : inserted.error().description());
    if (inserted) {
      EXPECT_EQ(*inserted, 1) << "k = " << k << ": the count of changed rows";
    }
    ++(inserted ? succeeded_inserts : failed_inserts);
  }
  // Without this check a kind that the statement never uses would break out at k = 1 and pass
  // without testing anything.
  EXPECT_GT(failed_inserts + succeeded_inserts, 0) << "no such operation was reached";
}

INSTANTIATE_TEST_SUITE_P(Ops, ExecuteUnderFault,
                         ::testing::Values(OpCase{"Read", FaultVfs::Op::Read},
                                           OpCase{"Write", FaultVfs::Op::Write},
                                           OpCase{"Sync", FaultVfs::Op::Sync},
                                           OpCase{"Lock", FaultVfs::Op::Lock},
                                           OpCase{"Unlock", FaultVfs::Op::Unlock},
                                           OpCase{"JournalDelete", FaultVfs::Op::Delete}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace scorebridge::testing
