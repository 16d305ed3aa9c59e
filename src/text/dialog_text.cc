#include "text/dialog_text.h"

#include <optional>
#include <vector>

#include "text/terminal_escape.h"
#include "text/unicode_properties.h"
#include "text/utf8.h"

namespace scorebridge::text {
namespace {

// Written by hand: the line breaking of GTK's Pango is not there on Windows,
// and neither platform's text layout knows where a name lies in our sentence.

constexpr std::string_view kFirstStrongIsolate = "\u2068";
constexpr std::string_view kPopDirectionalIsolate = "\u2069";
constexpr std::string_view kLeftToRightMark = "\u200E";
constexpr std::string_view kZeroWidthSpace = "\u200B";
constexpr std::string_view kEllipsis = "\u2026";

constexpr std::string_view kOpeningPunctuation = "(\"'";
constexpr std::string_view kClosingPunctuation = ".,;:!?)\"'";

// One character of the message as the dialog shows it: a code point as it
// is, or the escape of a terminal control or of a byte that is no UTF-8,
// which is ASCII and is never split.
struct Shown {
  std::string text;
  std::optional<char32_t> code_point;  // none for an escape
  std::string_view bytes;              // what the message holds for it

  bool is(char32_t cp) const { return code_point == cp; }
  bool outside_ascii() const { return code_point && *code_point >= 0x80; }
  bool in(std::string_view set) const {
    return code_point && *code_point < 0x80 &&
           set.find(static_cast<char>(*code_point)) != std::string_view::npos;
  }
  std::size_t length() const { return code_point ? 1 : text.size(); }
};

std::string escaped(std::string_view bytes) {
  std::string out;
  append_terminal_escaped(out, bytes);
  return out;
}

std::vector<Shown> shown_characters(std::string_view message) {
  std::vector<Shown> shown;
  while (!message.empty()) {
    const std::optional<Utf8Failure> failure = find_utf8_failure(message);
    const std::string_view valid =
        message.substr(0, failure ? failure->valid_up_to : message.size());
    std::size_t pos = 0;
    while (pos < valid.size()) {
      const std::size_t start = pos;
      const char32_t cp = next_code_point(valid, pos);
      const std::string_view bytes = valid.substr(start, pos - start);
      if (is_terminal_control(cp)) {
        shown.push_back({escaped(bytes), std::nullopt, bytes});
      } else {
        shown.push_back({std::string(bytes), cp, bytes});
      }
    }
    if (!failure) break;
    const std::size_t bad = failure->error_len.value_or(message.size() - valid.size());
    for (std::size_t i = 0; i < bad; ++i) {
      const std::string_view byte = message.substr(valid.size() + i, 1);
      shown.push_back({escaped(byte), std::nullopt, byte});
    }
    message.remove_prefix(valid.size() + bad);
  }
  return shown;
}

// Where isolates start and end, as indexes into `shown`: each run of
// space-separated words that hold text outside ASCII, without the sentence's
// punctuation around it, which must stay in its place.
struct Isolates {
  std::vector<bool> starts;
  std::vector<bool> ends;
};

Isolates isolates(const std::vector<Shown>& shown) {
  Isolates marks{std::vector<bool>(shown.size()), std::vector<bool>(shown.size())};
  std::optional<std::size_t> first;
  std::size_t last = 0;  // one past the run's last word
  const auto close = [&] {
    if (!first) return;
    std::size_t start = *first;
    std::size_t end = last;
    while (shown[start].in(kOpeningPunctuation)) ++start;
    while (shown[end - 1].in(kClosingPunctuation)) --end;
    marks.starts[start] = true;
    marks.ends[end - 1] = true;
    first.reset();
  };
  std::size_t word = 0;
  while (word < shown.size()) {
    std::size_t end = word;
    bool outside = false;
    for (; end < shown.size() && !shown[end].is(U' '); ++end) {
      outside = outside || shown[end].outside_ascii();
    }
    if (outside) {
      if (!first) first = word;
      last = end;
    } else if (end > word) {
      close();
    }
    word = end + 1;
  }
  close();
  return marks;
}

bool is_regional_indicator(const Shown& c) {
  return c.code_point && *c.code_point >= 0x1F1E6 && *c.code_point <= 0x1F1FF;
}

// Whether `shown[i]` belongs to the character before it: a combining mark,
// an emoji's modifier or joined part, a Hangul syllable's vowel or final
// consonant, the second half of a flag.
bool continues_character(const std::vector<Shown>& shown, std::size_t i,
                         std::size_t indicators_before) {
  const Shown& c = shown[i];
  if (i > 0 && shown[i - 1].is(0x200D)) return true;
  if (!c.code_point) return false;
  const char32_t cp = *c.code_point;
  return is_grapheme_extend(cp) || cp == 0x200D || (cp >= 0x1F3FB && cp <= 0x1F3FF) ||
         (cp >= 0x1160 && cp <= 0x11FF) || (cp >= 0xD7B0 && cp <= 0xD7FF) ||
         (is_regional_indicator(c) && indicators_before % 2 == 1);
}

// Whether a line may not break before `shown[i]`: it continues the character
// before it, or it is the sentence's punctuation after a word.
bool keeps_to_previous(const std::vector<Shown>& shown, std::size_t i,
                       std::size_t indicators_before) {
  const Shown& c = shown[i];
  if (i + 1 == shown.size() || shown[i + 1].is(U' ')) {
    if (c.in(kClosingPunctuation)) return true;
  }
  return continues_character(shown, i, indicators_before);
}

// Where `shown` may be cut without splitting a character: starts[i] for the
// cut before shown[i], starts[shown.size()] for the end.
std::vector<bool> character_starts(const std::vector<Shown>& shown) {
  std::vector<bool> starts(shown.size() + 1, true);
  std::size_t indicators = 0;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    starts[i] = !continues_character(shown, i, indicators);
    indicators = is_regional_indicator(shown[i]) ? indicators + 1 : 0;
  }
  return starts;
}

}  // namespace

std::string dialog_text(std::string_view message, NameIsolation isolation) {
  const bool isolates_wanted = isolation == NameIsolation::Isolates;
  const std::string_view name_start = isolates_wanted ? kFirstStrongIsolate : kLeftToRightMark;
  const std::string_view name_end = isolates_wanted ? kPopDirectionalIsolate : kLeftToRightMark;
  const std::vector<Shown> shown = shown_characters(message);
  const Isolates marks = isolates(shown);

  std::string out;
  out.reserve(message.size() + message.size() / 4);
  std::size_t unbroken = 0;
  std::size_t indicators = 0;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const Shown& c = shown[i];
    if (marks.starts[i]) out += name_start;
    if (c.is(U' ')) {
      unbroken = 0;
    } else if (unbroken >= kLongestUnbroken && !keeps_to_previous(shown, i, indicators)) {
      out += kZeroWidthSpace;
      unbroken = 0;
    }
    out += c.text;
    if (!c.is(U' ')) unbroken += c.length();
    indicators = is_regional_indicator(c) ? indicators + 1 : 0;
    if (marks.ends[i]) out += name_end;
    const bool separator = c.is(U'/') || c.is(U'\\');
    if (separator && i + 1 < shown.size() && !shown[i + 1].is(U' ')) {
      out += kZeroWidthSpace;
      unbroken = 0;
    }
  }
  return out;
}

std::string dialog_name(std::string_view name) {
  const std::vector<Shown> shown = shown_characters(name);
  std::size_t length = 0;
  for (const Shown& c : shown) length += c.length();
  if (length <= kLongestName) return std::string(name);

  // The start and the end tell a name apart best: a folder's place and its
  // own name. The ellipsis counts as one character.
  const std::vector<bool> starts = character_starts(shown);
  const std::size_t kept = kLongestName - 1;
  const std::size_t head_length = (kept + 1) / 2;
  std::size_t head = 0;  // the cut after the start kept
  for (std::size_t taken = 0, i = 0; i < shown.size(); ++i) {
    taken += shown[i].length();
    if (taken > head_length) break;
    if (starts[i + 1]) head = i + 1;
  }
  std::size_t tail = shown.size();  // the cut before the end kept
  for (std::size_t taken = 0, i = shown.size(); i > head; --i) {
    taken += shown[i - 1].length();
    if (taken > kept - head_length) break;
    if (starts[i - 1]) tail = i - 1;
  }

  std::string out;
  for (std::size_t i = 0; i < head; ++i) out += shown[i].bytes;
  out += kEllipsis;
  for (std::size_t i = tail; i < shown.size(); ++i) out += shown[i].bytes;
  return out;
}

}  // namespace scorebridge::text
