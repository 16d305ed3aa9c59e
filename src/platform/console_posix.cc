#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "platform/console.h"

namespace scorebridge::platform {
namespace {

std::string describe_errno(int error) { return std::strerror(error); }

// Writes all of `text` straight to `fd`: no buffer of ours, so a line is out
// when the call returns, whatever kind of file the stream is.
IoResult write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return tl::make_unexpected(describe_errno(errno));
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

class PosixConsole : public Console {
 public:
  IoResult write_out(std::string_view text) override { return write_all(STDOUT_FILENO, text); }

  void write_err(std::string_view text) override { (void)write_all(STDERR_FILENO, text); }

  IoResult read_line(std::string& line) override {
    while (true) {
      char c = 0;
      const ssize_t got = ::read(STDIN_FILENO, &c, 1);
      if (got < 0) {
        if (errno == EINTR) continue;
        return tl::make_unexpected(describe_errno(errno));
      }
      if (got == 0) return {};
      line += c;
      if (c == '\n') return {};
    }
  }
};

}  // namespace

std::unique_ptr<Console> make_console() {
  // A closed pipe must come back as a failed write, not end the process.
  ::signal(SIGPIPE, SIG_IGN);
  return std::make_unique<PosixConsole>();
}

}  // namespace scorebridge::platform
