/*
 * Connects the standard streams to bare read and write calls with no buffer between: both output
 * streams go through one write loop, and input comes in a byte at a time. Failures travel up as
 * the errno text.
 */
#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "platform/byte_stream.h"
#include "platform/console.h"

namespace scorebridge::platform {
namespace {

std::string describe_errno(int error) { return std::strerror(error); }

IoResult write_fd(int fd, std::string_view text) {
  return write_all(text, [fd](const char* data, std::size_t size) -> WriteCount {
    while (true) {
      const ssize_t written = ::write(fd, data, size);
      if (written >= 0) return static_cast<std::size_t>(written);
      // EINTR means a signal came before any byte was written, so the same call is repeated; other
      // errors end the write.
      if (errno != EINTR) return tl::make_unexpected(describe_errno(errno));
    }
  });
}

ByteRead read_stdin_byte() {
  while (true) {
    char c = 0;
    const ssize_t got = ::read(STDIN_FILENO, &c, 1);
    if (got > 0) return c;
    // Zero is end of input, which append_line takes as success, keeping a last line that has no
    // line break.
    if (got == 0) return std::nullopt;
    if (errno != EINTR) return tl::make_unexpected(describe_errno(errno));
  }
}

class PosixConsole : public Console {
 public:
  IoResult write_out(std::string_view text) override { return write_fd(STDOUT_FILENO, text); }

  void write_err(std::string_view text) override { (void)write_fd(STDERR_FILENO, text); }

  IoResult read_line(std::string& line) override { return append_line(line, read_stdin_byte); }

  // A terminal's window is the terminal's, not the program's.
  bool window_is_own() override { return false; }
};

}  // namespace

std::unique_ptr<Console> make_console() {
  // A closed pipe must come back as a failed write, not end the process.
  ::signal(SIGPIPE, SIG_IGN);
  return std::make_unique<PosixConsole>();
}

}  // namespace scorebridge::platform
