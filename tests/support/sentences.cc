/*
 * Gives tests the program's sentences by name, with their fields filled in. The first lookup
 * parses the included text into one map, which later lookups share. A malformed line, an unknown
 * name or a field that does not match ends the process through stop(), so no failure comes back as
 * a return value.
 */
#include "support/sentences.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace scorebridge::testing {
namespace {

#include "support/sentences_txt.inc"

[[noreturn]] void stop(const std::string& why) {
  std::fprintf(stderr, "tests/support/sentences.txt: %s\n", why.c_str());
  std::abort();
}

std::map<std::string, std::string, std::less<>> parse(const std::string& text) {
  std::map<std::string, std::string, std::less<>> sentences;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    // Only the first ": " splits the line, so "a: b: c" keeps "b: c" under "a".
    const std::size_t colon = line.find(": ");
    if (colon == std::string::npos) stop("a line without \"name: \": " + line);
    if (!sentences.emplace(line.substr(0, colon), line.substr(colon + 2)).second) {
      stop("a name kept twice: " + line.substr(0, colon));
    }
  }
  return sentences;
}

const std::map<std::string, std::string, std::less<>>& sentences() {
  static const auto kept = parse(kSentencesText);
  return kept;
}

}  // namespace

std::string sentence(std::string_view name, const std::map<std::string, std::string>& fields) {
  const auto kept = sentences().find(name);
  if (kept == sentences().end()) stop("no sentence named " + std::string(name));
  std::string text = kept->second;
  for (const auto& [field, value] : fields) {
    const std::string mark = "{" + field + "}";
    std::size_t at = text.find(mark);
    if (at == std::string::npos) stop(std::string(name) + " has no field " + mark);
    // Searching on after the inserted value keeps a value that contains its own mark from being
    // replaced forever.
    for (; at != std::string::npos; at = text.find(mark, at + value.size())) {
      text.replace(at, mark.size(), value);
    }
  }
  // A "{" with no "}" after it passes as plain text.
  const std::size_t open = text.find('{');
  if (open != std::string::npos && text.find('}', open) != std::string::npos) {
    stop(std::string(name) + " has a field left unfilled: " + text);
  }
  return text;
}

}  // namespace scorebridge::testing
