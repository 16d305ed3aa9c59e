/*
 * Starts a program on two database files with fork and exec, and collects its output and its end.
 * The parent keeps only the read ends of two pipes, so end of file on them means that the child's
 * side has been closed. Output is gathered in a buffer and handed out line by line. The exit
 * status is stored once the child has been reaped, and kill, finished, wait and the destructor
 * consult it before they touch the process id again.
 */
#include "tool_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>

namespace scorebridge::testing {

ToolProcess::ToolProcess(const std::string& old_path, const std::string& new_path)
    : ToolProcess(old_path, new_path, SCOREBRIDGE_SCRIPTED) {}

ToolProcess::ToolProcess(const std::string& old_path, const std::string& new_path,
                         const char* program)
    : ToolProcess(old_path, new_path, ToolOptions{program, std::nullopt}) {}

ToolProcess::ToolProcess(const std::string& old_path, const std::string& new_path,
                         const ToolOptions& options) {
  int out[2];
  int err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) {
    ADD_FAILURE() << "pipe failed";
    return;
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    const int null_fd = ::open("/dev/null", O_RDWR);
    ::dup2(null_fd, STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    for (const int fd : {out[0], out[1], err[0], err[1]}) ::close(fd);
    // Set between fork and exec, so the limit binds the child alone; 126 marks a limit that could
    // not be set, 127 a program that could not be started.
    if (options.address_space) {
      const rlimit limit{*options.address_space, *options.address_space};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
    }
    ::execl(options.program, options.program, old_path.c_str(), new_path.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  out_fd_ = out[0];
  err_fd_ = err[0];
  if (pid_ < 0) ADD_FAILURE() << "fork failed";
}

ToolProcess::~ToolProcess() {
  // A child not yet reaped is killed first, so that the wait cannot last and no zombie is left.
  if (!status_ && pid_ > 0) {
    kill();
    wait();
  }
  if (out_fd_ >= 0) ::close(out_fd_);
  if (err_fd_ >= 0) ::close(err_fd_);
}

std::optional<std::string> ToolProcess::read_line() {
  while (true) {
    if (const auto end = buffer_.find('\n'); end != std::string::npos) {
      std::string line = buffer_.substr(0, end + 1);
      buffer_.erase(0, end + 1);
      return line;
    }
    if (eof_) {
      if (buffer_.empty()) return std::nullopt;
      // A last line without a line break is returned as it is; the emptied buffer makes the next
      // call return nullopt.
      return std::exchange(buffer_, {});
    }
    char chunk[4096];
    const ssize_t got = ::read(out_fd_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      eof_ = true;
    } else {
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }
}

std::string ToolProcess::read_rest() {
  std::string rest;
  while (auto line = read_line()) rest += *line;
  return rest;
}

std::string ToolProcess::read_err() {
  std::string err;
  char chunk[4096];
  for (;;) {
    const ssize_t got = ::read(err_fd_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return err;
    err.append(chunk, static_cast<std::size_t>(got));
  }
}

void ToolProcess::kill() {
  // After reaping, the system may give the same id to another process, so no signal is sent then.
  if (pid_ > 0 && !status_) ::kill(pid_, SIGKILL);
}

namespace {

int exit_status(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw); }

}  // namespace

bool ToolProcess::finished() {
  if (status_) return true;
  int raw = 0;
  // With WNOHANG, waitpid returns 0 while the child still runs.
  if (::waitpid(pid_, &raw, WNOHANG) != pid_) return false;
  status_ = exit_status(raw);
  return true;
}

int ToolProcess::wait() {
  if (status_) return *status_;
  int raw = 0;
  while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
  }
  status_ = exit_status(raw);
  return *status_;
}

ToolRun run_tool(const std::string& old_path, const std::string& new_path) {
  ToolProcess tool(old_path, new_path);
  ToolRun run;
  // Both pipes are drained before the wait, because a child blocked on a full pipe would not exit.
  run.out = tool.read_rest();
  run.err = tool.read_err();
  run.status = tool.wait();
  return run;
}

}  // namespace scorebridge::testing
