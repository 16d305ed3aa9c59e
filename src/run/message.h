#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "text/terminal_escape.h"

namespace scorebridge {

// Text for the console that a terminal can only show: the program's own
// words as they stand, and every value added to them (a path, a name, a hash,
// a database's message, a dialog's text) with its terminal controls escaped
// by text::append_terminal_escaped. Only a string literal counts as the
// program's own words; anything else added is a value:
//
//   print(console, Message("Lost entry to \"") + name + "\" chart id " + std::to_string(id));
//
// A std::string never becomes a Message unescaped, so a line built as a plain
// string does not compile where a Message is wanted.
class Message {
 public:
  Message() = default;
  // The program's own words, from a string literal.
  template <std::size_t N>
  Message(const char (&own_words)[N]) : text_(own_words, N - 1) {}  // NOLINT: implicit by design

  template <std::size_t N>
  Message& operator+=(const char (&own_words)[N]) {
    text_.append(own_words, N - 1);
    return *this;
  }
  Message& operator+=(const Message& other) {
    text_ += other.text_;
    return *this;
  }
  Message& operator+=(std::string_view value) {
    text::append_terminal_escaped(text_, value);
    return *this;
  }

  // What the console is given.
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

template <std::size_t N>
Message operator+(Message message, const char (&own_words)[N]) {
  return message += own_words;
}
inline Message operator+(Message message, const Message& other) { return message += other; }
inline Message operator+(Message message, std::string_view value) { return message += value; }

}  // namespace scorebridge
