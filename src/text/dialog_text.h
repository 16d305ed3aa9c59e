#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace scorebridge::text {

// The longest run of code points that dialog_text leaves without a break chance.
inline constexpr std::size_t kLongestUnbroken = 20;

// `message` as a dialog shows it, when its sentence holds names taken from
// files or typed by the player, as they are:
// - every terminal control and byte that is no UTF-8 escaped as
//   append_terminal_escaped writes it, so that no name can hide, reorder or
//   garble what is around it (our sentences hold no controls);
// - every stretch of words that holds text outside ASCII isolated (U+2068 ...
//   U+2069), so that right-to-left letters in a name lay out within the name
//   and leave the sentence in its order; ASCII alone cannot reorder anything;
// - a break chance (U+200B) after each path separator and within every run of
//   kLongestUnbroken code points that has none, so that a long name wraps
//   inside the dialog's width instead of widening the dialog beyond the screen.
std::string dialog_text(std::string_view message);

}  // namespace scorebridge::text
