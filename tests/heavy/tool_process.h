#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace scorebridge::testing {

// How the child is started, beyond its two files.
struct ToolOptions {
  // Another build of it, such as scorebridge_scripted_slow_sync.
  const char* program = SCOREBRIDGE_SCRIPTED;
  // A limit on the child's address space (RLIMIT_AS), as `prlimit --as` sets it.
  std::optional<std::uint64_t> address_space;
};

// The real program (scorebridge_scripted) running as a child process on two
// database files, its standard output read line by line through a pipe,
// standard error kept for read_err, and standard input at its end, as when
// the user just presses return.
class ToolProcess {
 public:
  ToolProcess(const std::string& old_path, const std::string& new_path);
  ToolProcess(const std::string& old_path, const std::string& new_path, const char* program);
  ToolProcess(const std::string& old_path, const std::string& new_path, const ToolOptions& options);
  ~ToolProcess();
  ToolProcess(const ToolProcess&) = delete;
  ToolProcess& operator=(const ToolProcess&) = delete;

  // The next line of standard output with its line break, or nullopt at its end.
  std::optional<std::string> read_line();
  // Everything still to come on standard output.
  std::string read_rest();
  // Everything on standard error, to its end: once standard output has ended.
  std::string read_err();
  // SIGKILL, as when the console window is closed under the run.
  void kill();
  // Whether the process has ended, without waiting.
  bool finished();
  // Waits for the end; the exit status, or -signal for a killed process.
  int wait();

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  std::string buffer_;
  bool eof_ = false;
  std::optional<int> status_;
};

struct ToolRun {
  int status = 0;
  std::string out;
  std::string err;
};

// A whole run to its end.
ToolRun run_tool(const std::string& old_path, const std::string& new_path);

}  // namespace scorebridge::testing
