#include "text/unicode_properties.h"

#include <algorithm>
#include <iterator>

namespace scorebridge::text {
namespace {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

// Built from the Unicode data files by scripts/gen_unicode_tables.py. Tables of
// our own rather than ICU: the Windows cross-build gets the same answer without
// a cross-built ICU.
#include "unicode_tables.inc"

template <std::size_t N>
bool contains(const CodePointRange (&ranges)[N], char32_t code_point) {
  const auto* end = std::end(ranges);
  const auto* found = std::upper_bound(
      std::begin(ranges), end, code_point,
      [](char32_t value, const CodePointRange& range) { return value < range.first; });
  return found != std::begin(ranges) && code_point <= std::prev(found)->last;
}

}  // namespace

bool is_grapheme_extend(char32_t code_point) { return contains(kGraphemeExtendRanges, code_point); }

bool is_printable(char32_t code_point) { return !contains(kNonPrintableRanges, code_point); }

bool starts_new_line(char32_t code_point) { return contains(kLineStartRanges, code_point); }

}  // namespace scorebridge::text
