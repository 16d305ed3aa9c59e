// run_lines: classifies a run's standard output, read from standard input, one
// line out for each line in as it comes ("kind<TAB>hash<TAB>reason", the
// fields empty where a line has none), so that a script can follow a run as
// it goes through the same classifier as the C++ tests. A kind that tells of
// an item lost to a failure is written with "failed:" before it.
#include <iostream>
#include <string>

#include "support/run_lines.h"

int main() {
  using namespace scorebridge::testing;
  RunLineReader reader;
  for (std::string text; std::getline(std::cin, text);) {
    const RunLine line = reader.read(text);
    std::cout << (says_failed(line.kind) ? "failed:" : "") << kind_name(line.kind) << '\t'
              << line.hash << '\t' << line.reason << std::endl;
  }
  return 0;
}
