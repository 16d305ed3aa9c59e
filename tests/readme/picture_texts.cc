// What the README's pictures show, taken from the code itself rather than from
// a screen: the run of the program on a pair, with the second dialog first
// given another old-layout file. picture_texts OLD NEW OTHER_OLD prints one
// JSON object: each dialog's title, the refusal of OTHER_OLD
// as the new database, and the run's standard output. readme_pictures_test
// compares it with what scripts/screenshots recorded beside each picture.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "run/process.h"
#include "support/scripted_platform.h"

namespace {

// A JSON string by hand: the strings are all this needs, and no JSON library
// is among the build's dependencies.
std::string json(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string json_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (const auto& item : items) out += (out.size() > 1 ? ", " : "") + json(item);
  return out + "]";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s OLD_DB NEW_DB OTHER_OLD_DB\n", argv[0]);
    return 2;
  }
  scorebridge::testing::ScriptedPlatform scripted;
  scripted.choose(argv[1]);
  scripted.choose(argv[3]);
  scripted.choose(argv[2]);
  scripted.console.input = "\n";
  const int status = scorebridge::run_process(scripted.platform);

  std::vector<std::string> titles, refusals;
  for (const auto& request : scripted.dialog.requests) titles.push_back(request.title);
  for (const auto& refusal : scripted.dialog.refusals) refusals.push_back(refusal.sentence);
  std::printf("{\"status\": %d, \"titles\": %s, \"refusals\": %s, \"stdout\": %s}\n", status,
              json_list(titles).c_str(), json_list(refusals).c_str(),
              json(scripted.console.out).c_str());
  return 0;
}
