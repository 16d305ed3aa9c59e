#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace scorebridge::text {

// The longest run of code points that dialog_text leaves without a break chance.
inline constexpr std::size_t kLongestUnbroken = 20;

// The longest name, in characters as a dialog shows them (an escape counts
// its every character), that dialog_name leaves whole. Two names of this
// length in the longest refusal, each named where it is told, keep the message
// with its OK button within a 1024x768 screen, on GTK and in Windows' message
// box, for the widest letters and for names with or without break chances.
inline constexpr std::size_t kLongestName = 120;

// How dialog_text keeps a name from reordering the sentence around it.
enum class NameIsolation {
  // U+2068 ... U+2069: the name lays out in its own direction, as one word of
  // the sentence.
  Isolates,
  // U+200E on both sides: the name lays out within the left-to-right sentence,
  // for text layouts that show isolates as boxes.
  LeftToRightMarks,
};

// `message` as a dialog shows it, when its sentence holds names taken from
// files or typed by the player, as they are:
// - every terminal control and byte that is no UTF-8 escaped as
//   append_terminal_escaped writes it, so that no name can hide, reorder or
//   garble what is around it (our sentences hold no controls);
// - every stretch of words that holds text outside ASCII isolated as
//   `isolation` says, so that right-to-left letters in a name lay out within
//   the name and leave the sentence in its order; ASCII alone cannot reorder
//   anything in a left-to-right sentence;
// - a break chance (U+200B) after each path separator and within every run of
//   kLongestUnbroken code points that has none, so that a long name wraps
//   inside the dialog's width instead of widening the dialog beyond the screen.
std::string dialog_text(std::string_view message,
                        NameIsolation isolation = NameIsolation::Isolates);

// `name` as a dialog's message names it: as it is when dialog_text shows it
// in at most kLongestName characters, or else its start and its end, about
// half each, with an ellipsis ("…") between them, cut between whole
// characters (never inside an escape, a combining sequence or a flag).
// Every name that enters a dialog's message goes through it; the console
// shows names whole.
std::string dialog_name(std::string_view name);

}  // namespace scorebridge::text
