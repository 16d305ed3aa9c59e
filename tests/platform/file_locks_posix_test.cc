// Which locks other processes hold on bytes of a file, as the system keeps
// them: a child takes plain fcntl locks, the question sees them, on bytes
// within the file and far beyond its end; it waits for nothing, not on a
// FIFO, and answers nothing where nothing can be asked.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "platform/file_locks.h"
#include "support/answer_within.h"
#include "support/test_db.h"

namespace scorebridge::platform {
namespace {

// One byte-range lock for the child to take. `type` is an fcntl lock type and `offset` counts from
// the start of the file. Keep `length` above 0, because fcntl reads a length of 0 as everything
// from the offset onwards.
struct Lock {
  short type;
  std::uint64_t offset;
  std::uint64_t length;
};

// A child process that holds `locks` on the file until the object goes.
class ChildLocks {
 public:
  // Returns once the child has reported through `ready`, so a question asked afterwards cannot
  // overtake the locks. If a pipe cannot be made, no child is started and held() stays false.
  ChildLocks(const std::string& path, const std::vector<Lock>& locks) {
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
    child_ = ::fork();
    if (child_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      // Opened and locked after the fork, because fcntl locks belong to the process that takes
      // them and a child does not inherit its parent's.
      const int fd = ::open(path.c_str(), O_RDWR);
      char ok = fd >= 0 ? 'y' : 'n';
      for (const Lock& lock : locks) {
        struct flock request {};
        request.l_type = lock.type;
        request.l_whence = SEEK_SET;
        request.l_start = static_cast<off_t>(lock.offset);
        request.l_len = static_cast<off_t>(lock.length);
        // F_SETLK fails at once where F_SETLKW would wait. After a failed open `fd` is -1 and the
        // answer is 'n' already.
        if (::fcntl(fd, F_SETLK, &request) != 0) ok = 'n';
      }
      if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
      char byte = 0;
      // Blocks until the parent closes its end, then reads 0 bytes. The child closed its own copy
      // of that end above; with it open, the end of the pipe would never come.
      while (::read(release[0], &byte, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char ok = 'n';
    // A child that dies without reporting also ends this read, with 0 bytes, because the parent
    // has closed its copy of the write end.
    held_ = ::read(ready[0], &ok, 1) == 1 && ok == 'y';
    ::close(ready[0]);
  }
  ~ChildLocks() {
    // Closing comes first: it is what ends the child, and waiting before it would never return.
    if (release_ >= 0) ::close(release_);
    if (child_ > 0) ::waitpid(child_, nullptr, 0);
  }
  ChildLocks(const ChildLocks&) = delete;
  ChildLocks& operator=(const ChildLocks&) = delete;

  bool held() const { return held_; }

 private:
  int child_ = -1;
  int release_ = -1;
  bool held_ = false;
};

// Far past the sixteen bytes the test file holds. fcntl allows locks beyond the end, and they do
// not make the file grow.
constexpr std::uint64_t kFar = 0x40000000;

struct LockCase {
  const char* name;
  std::vector<Lock> held;
  ByteRange asked;
  HeldLock expected;
};

void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }

class FileLocks : public ::testing::TestWithParam<LockCase> {};

TEST_P(FileLocks, SeesAnotherProcesssLocks) {
  testing::TempDir dir;
  const std::string path = dir.file("file.db");
  std::ofstream(path) << "sixteen bytes...";
  const ChildLocks child(path, GetParam().held);
  // Without this check, the cases that expect None could pass just because no lock had been taken.
  ASSERT_TRUE(child.held());
  EXPECT_EQ(lock_held(path, GetParam().asked), GetParam().expected);
  EXPECT_EQ(exclusive_lock_held_without_locking(path, GetParam().asked),
            GetParam().expected == HeldLock::Exclusive);
}

// Ranges are an offset and a length. Shared locks bytes 4 to 11 and asks about byte 10;
// BesideTheRange locks byte 4 and asks about 5 to 14, so it misses by one.
INSTANTIATE_TEST_SUITE_P(
    Each, FileLocks,
    ::testing::Values(
        LockCase{"Exclusive", {{F_WRLCK, 4, 1}}, {4, 1}, HeldLock::Exclusive},
        LockCase{"Shared", {{F_RDLCK, 4, 8}}, {10, 1}, HeldLock::Shared},
        LockCase{"BesideTheRange", {{F_WRLCK, 4, 1}}, {5, 10}, HeldLock::None},
        LockCase{"FarBeyondTheEnd", {{F_WRLCK, kFar + 1, 1}}, {kFar, 512}, HeldLock::Exclusive},
        // The strongest in the range, whichever lies first.
        LockCase{"SharedAndExclusive",
                 {{F_RDLCK, kFar, 1}, {F_WRLCK, kFar + 300, 1}},
                 {kFar, 512},
                 HeldLock::Exclusive},
        LockCase{"None", {}, {0, 16}, HeldLock::None}),
    [](const auto& each) { return std::string(each.param.name); });

// This process's own locks are none of another program's.
TEST(FileLocks, LeavesOutThisProcesssOwnLocks) {
  testing::TempDir dir;
  const std::string path = dir.file("file.db");
  std::ofstream(path) << "x";
  const int fd = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  struct flock request {};
  request.l_type = F_WRLCK;
  request.l_whence = SEEK_SET;
  request.l_start = 0;
  request.l_len = 1;
  ASSERT_EQ(::fcntl(fd, F_SETLK, &request), 0);
  EXPECT_EQ(lock_held(path, {0, 1}), HeldLock::None);
  ::close(fd);
}

TEST(FileLocks, AnswersNothingWhereNothingCanBeAsked) {
  testing::TempDir dir;
  const std::string fifo = dir.file("pipe.db");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto answers = testing::answer_within(std::chrono::seconds(3), [&] {
    return std::make_pair(lock_held(fifo, {0, 1}),
                          exclusive_lock_held_without_locking(fifo, {0, 1}));
  });
  ASSERT_TRUE(answers.has_value()) << "asking about a FIFO waited";
  EXPECT_EQ(answers->first, std::nullopt);
  EXPECT_EQ(answers->second, std::nullopt);
  // A file that is not there gives no answer, which differs from HeldLock::None, the answer for a
  // file that could be asked.
  EXPECT_EQ(lock_held(dir.file("missing.db"), {0, 1}), std::nullopt);
  EXPECT_EQ(exclusive_lock_held_without_locking(dir.file("missing.db"), {0, 1}), std::nullopt);
}

}  // namespace
}  // namespace scorebridge::platform
