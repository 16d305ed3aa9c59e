// What the checks ask of a picked path before any database looks at it: the
// things that hold no file's content are known without being opened, and
// asking whether a path can be read never waits, not even on a FIFO with no
// writer, which a plain open() waits on for good.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <tuple>

#include "platform/file_access.h"
#include "platform/file_identity.h"
#include "support/answer_within.h"
#include "support/test_db.h"

namespace scorebridge::platform {
namespace {

namespace fs = std::filesystem;

struct PathCase {
  const char* name;
  // Makes the thing in the folder; yields its path.
  std::function<std::string(const testing::TempDir&)> make;
  bool special;
  std::optional<std::string> read_failure;
  // Whether it is a regular file, as every question that needs one is answered.
  std::optional<bool> regular;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

std::string fifo(const testing::TempDir& dir) {
  const std::string path = dir.file("pipe.db");
  ::mkfifo(path.c_str(), 0600);
  return path;
}

std::string socket_file(const testing::TempDir& dir) {
  const std::string path = dir.file("socket.db");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof(address.sun_path) - 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  ::close(fd);
  return path;
}

std::string link_to(const testing::TempDir& dir, const std::string& target) {
  const std::string path = dir.file("link.db");
  fs::create_symlink(target, path);
  return path;
}

class FileAccessPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(FileAccessPath, IsToldApartWithoutWaiting) {
  const testing::TempDir dir;
  const std::string path = GetParam().make(dir);
  const auto answers = testing::answer_within(std::chrono::seconds(10), [path] {
    return std::make_tuple(is_special_file(path), read_failure(path), is_regular_file(path),
                           file_identity(path));
  });
  ASSERT_TRUE(answers.has_value()) << "asking about the path did not end within 10 s";
  const auto& [special, why, regular, identity] = *answers;
  EXPECT_EQ(special, GetParam().special);
  EXPECT_EQ(why, GetParam().read_failure);
  EXPECT_EQ(regular, GetParam().regular);
  // One answer: the identity's is the same.
  EXPECT_EQ(identity ? std::optional<bool>(identity->regular) : std::nullopt, GetParam().regular);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, FileAccessPath,
    ::testing::Values(
        PathCase{"RegularFile",
                 [](const testing::TempDir& dir) {
                   const std::string path = dir.file("old.db");
                   std::ofstream(path) << "x";
                   return path;
                 },
                 false, std::nullopt, true},
        PathCase{"Missing", [](const testing::TempDir& dir) { return dir.file("gone.db"); }, false,
                 "No such file or directory", std::nullopt},
        PathCase{"Folder", [](const testing::TempDir& dir) { return dir.path(); }, false,
                 std::nullopt, false},
        PathCase{"Fifo", fifo, true, std::nullopt, false},
        PathCase{"SymlinkToAFifo",
                 [](const testing::TempDir& dir) { return link_to(dir, fifo(dir)); }, true,
                 std::nullopt, false},
        PathCase{"Socket", socket_file, true, "No such device or address", false},
        PathCase{"CharacterDevice",
                 [](const testing::TempDir& dir) { return link_to(dir, "/dev/null"); }, true,
                 std::nullopt, false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace scorebridge::platform
