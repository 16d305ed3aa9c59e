# The shortest decimal that reads back as a double (a score's gauge in the
# report) comes from std::to_chars where the standard library has it for
# floating point. GCC 10's has it for integers only: there {fmt} gives the
# digits, header-only, so that the program links nothing more for it.
include(CheckCXXSourceCompiles)
check_cxx_source_compiles([[
#include <charconv>
int main() {
  char text[32];
  return std::to_chars(text, text + sizeof text, 0.5, std::chars_format::scientific).ptr == text;
}]] SCOREBRIDGE_HAVE_DOUBLE_TO_CHARS)

if(SCOREBRIDGE_HAVE_DOUBLE_TO_CHARS)
  set(SCOREBRIDGE_SHORTEST_WITH_FMT OFF)
else()
  find_package(fmt QUIET)
  if(NOT TARGET fmt::fmt-header-only)
    message(FATAL_ERROR "This C++ library has no std::to_chars for double, and {fmt} stands in for it: "
                        "install {fmt} (on Debian: package libfmt-dev).")
  endif()
  set(SCOREBRIDGE_SHORTEST_WITH_FMT ON)
endif()
