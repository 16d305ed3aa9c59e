/*
 * Checks the console's writing and reading against the process's real standard streams.
 * RedirectedStreams saves the current streams, swaps in a file or a pipe, and puts the saved ones
 * back in its destructor; it has one implementation for Windows handles and one for POSIX
 * descriptors. Each test redirects first and calls make_console afterwards, so a console that
 * looks up its stream when made still gets the redirected one. Output is judged by the file's
 * bytes, input by what successive reads append.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_db.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace scorebridge::platform {
namespace {

using testing::file_bytes;
using testing::TempDir;

// Points the process's standard output and input at test files and pipes for
// the length of a test; ctest's own streams come back afterwards.
class RedirectedStreams {
 public:
  RedirectedStreams();
  ~RedirectedStreams();
  // A copy would restore the streams and close the same handles a second time.
  RedirectedStreams(const RedirectedStreams&) = delete;
  RedirectedStreams& operator=(const RedirectedStreams&) = delete;

  void output_to_file(const std::string& path);
  // A file opened for reading only: every write to it fails.
  void output_to_read_only_file(const std::string& path);
  // A pipe that holds `content` and whose writing end is already closed.
  void input_from_pipe(const std::string& content);

 private:
#ifdef _WIN32
  // Takes ownership of `handle`, which stays open until the destructor.
  void replace(DWORD which, HANDLE handle);
  HANDLE saved_out_;
  HANDLE saved_in_;
  std::vector<HANDLE> opened_;
#else
  void replace(int fd, int with);
  // Duplicates owned by this object, unlike the Windows handles above, which are only remembered
  // and never closed here.
  int saved_out_;
  int saved_in_;
#endif
};

#ifdef _WIN32

HANDLE open_file(const std::string& path, DWORD access, DWORD disposition) {
  HANDLE handle = CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(handle, INVALID_HANDLE_VALUE) << path;
  return handle;
}

RedirectedStreams::RedirectedStreams()
    : saved_out_(GetStdHandle(STD_OUTPUT_HANDLE)), saved_in_(GetStdHandle(STD_INPUT_HANDLE)) {}

RedirectedStreams::~RedirectedStreams() {
  // The saved handles go back first, so the standard streams never name a closed handle.
  SetStdHandle(STD_OUTPUT_HANDLE, saved_out_);
  SetStdHandle(STD_INPUT_HANDLE, saved_in_);
  for (HANDLE handle : opened_) CloseHandle(handle);
}

void RedirectedStreams::replace(DWORD which, HANDLE handle) {
  // Recorded before the check, so the handle is closed even when the swap fails.
  opened_.push_back(handle);
  ASSERT_TRUE(SetStdHandle(which, handle));
}

void RedirectedStreams::output_to_file(const std::string& path) {
  replace(STD_OUTPUT_HANDLE, open_file(path, GENERIC_WRITE, CREATE_ALWAYS));
}

void RedirectedStreams::output_to_read_only_file(const std::string& path) {
  // Creates the file empty, because OPEN_EXISTING below fails on a missing one.
  CloseHandle(open_file(path, GENERIC_WRITE, CREATE_ALWAYS));
  replace(STD_OUTPUT_HANDLE, open_file(path, GENERIC_READ, OPEN_EXISTING));
}

void RedirectedStreams::input_from_pipe(const std::string& content) {
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  // The whole content is written before anything reads, so it has to fit the pipe's buffer or the
  // write would block the test.
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 64 * 1024));
  DWORD written = 0;
  EXPECT_TRUE(
      WriteFile(write_end, content.data(), static_cast<DWORD>(content.size()), &written, nullptr));
  // With the last writing end closed, a reader that has drained the pipe sees the end of input
  // instead of waiting for more.
  CloseHandle(write_end);
  replace(STD_INPUT_HANDLE, read_end);
}

#else

RedirectedStreams::RedirectedStreams()
    : saved_out_(dup(STDOUT_FILENO)), saved_in_(dup(STDIN_FILENO)) {}

RedirectedStreams::~RedirectedStreams() {
  // dup2 also closes the redirected file or pipe that held this number.
  dup2(saved_out_, STDOUT_FILENO);
  dup2(saved_in_, STDIN_FILENO);
  close(saved_out_);
  close(saved_in_);
}

void RedirectedStreams::replace(int fd, int with) {
  ASSERT_GE(with, 0);
  ASSERT_EQ(dup2(with, fd), fd);
  // `fd` now refers to the same open file by itself, so the extra descriptor can go.
  close(with);
}

void RedirectedStreams::output_to_file(const std::string& path) {
  replace(STDOUT_FILENO, open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
}

void RedirectedStreams::output_to_read_only_file(const std::string& path) {
  close(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
  replace(STDOUT_FILENO, open(path.c_str(), O_RDONLY));
}

void RedirectedStreams::input_from_pipe(const std::string& content) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  EXPECT_EQ(write(ends[1], content.data(), content.size()), static_cast<ssize_t>(content.size()));
  close(ends[1]);
  replace(STDIN_FILENO, ends[0]);
}

#endif

TEST(Console, WritesTheBytesUnchanged) {
  TempDir dir;
  const std::string path = dir.file("out.txt");
  // Non-ASCII names, a line break that must not become "\r\n", and bytes that
  // are not UTF-8 at all.
  const std::vector<std::string> texts = {"select your old db\n", "Collection \"Señor ♪ 🎵\"\n",
                                          "raw \xff\xfe bytes\n", "no break"};
  {
    // The inner block ends the redirection before the file is read back and compared.
    RedirectedStreams streams;
    streams.output_to_file(path);
    auto console = make_console();
    for (const std::string& text : texts) ASSERT_TRUE(console->write_out(text));
  }
  std::string expected;
  for (const std::string& text : texts) expected += text;
  EXPECT_EQ(file_bytes(path), expected);
}

TEST(Console, ReportsAFailedWrite) {
  TempDir dir;
  RedirectedStreams streams;
  streams.output_to_read_only_file(dir.file("out.txt"));
  auto written = make_console()->write_out("Done!\n");
  ASSERT_FALSE(written);
  EXPECT_FALSE(written.error().empty());
}

struct ReadCase {
  const char* name;
  std::string input;
  // For "yes\nno" these are "yes\n", "no" and then "", the read at the end of input.
  std::vector<std::string> lines;  // what each read appends, in order
};

class ConsoleRead : public ::testing::TestWithParam<ReadCase> {};

// Each read takes one line and nothing of the next; once the input is at its
// end, reads append nothing and still succeed.
TEST_P(ConsoleRead, TakesOneLineAtATime) {
  const ReadCase& c = GetParam();
  RedirectedStreams streams;
  streams.input_from_pipe(c.input);
  auto console = make_console();
  for (const std::string& expected : c.lines) {
    // The prefix shows that read_line appends: at the end of input the string must still be
    // exactly "kept:".
    std::string line = "kept:";
    ASSERT_TRUE(console->read_line(line));
    EXPECT_EQ(line, "kept:" + expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleRead,
    ::testing::Values(ReadCase{"Empty", "", {"", ""}},
                      ReadCase{"TwoLines", "first\nsecond\n", {"first\n", "second\n", ""}},
                      ReadCase{"LastLineWithoutBreak", "yes\nno", {"yes\n", "no", ""}},
                      ReadCase{"BytesKept", "\r\n\xc3\xa9\xff\n", {"\r\n", "\xc3\xa9\xff\n", ""}}),
    [](const ::testing::TestParamInfo<ReadCase>& param) { return param.param.name; });

}  // namespace
}  // namespace scorebridge::platform
