#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace scorebridge::platform {

// The stream logic that every platform's console shares; each platform hands
// in its own primitive call.

// How many bytes one write call took, or why it failed.
using WriteCount = base::Result<std::size_t, std::string>;
// One byte, nothing at the end of input, or why reading failed.
using ByteRead = base::Result<std::optional<char>, std::string>;

// Writes all of `text` with `write_some(const Char*, std::size_t)`, which may
// take less than it is given and counts in characters of `Char`. There is no
// buffer of ours, so a line is out of the process when this returns.
template <typename Char, typename WriteSome>
IoResult write_all(std::basic_string_view<Char> text, WriteSome&& write_some) {
  while (!text.empty()) {
    const WriteCount written = write_some(text.data(), text.size());
    if (!written) return tl::make_unexpected(written.error());
    // A stream that takes nothing would keep this loop going for ever.
    if (*written == 0) return tl::make_unexpected(std::string("the stream took no data"));
    text.remove_prefix(*written);
  }
  return {};
}

// Appends the bytes up to and including the next '\n', or up to the end of
// input, to `line`. It reads byte by byte so that nothing after the line break
// is taken from the stream, whatever kind of file standard input is.
template <typename ReadByte>
IoResult append_line(std::string& line, ReadByte&& read_byte) {
  while (true) {
    const ByteRead got = read_byte();
    if (!got) return tl::make_unexpected(got.error());
    if (!*got) return {};
    line += **got;
    if (**got == '\n') return {};
  }
}

}  // namespace scorebridge::platform
