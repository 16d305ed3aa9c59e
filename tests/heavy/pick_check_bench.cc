// Times the two dialogs' checks on a pair of files, as the dialogs run them
// (scripts/bench --pick-check): "old_median_ms old_max_ms new_median_ms
// new_max_ms" and the new check's sentence, or "taken".
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "run/database_choice.h"

namespace {

double now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Runs the check reps times and returns the durations in ascending order, so the caller finds the
// median by index and the maximum at the back. The sentence left behind is that of the last
// repetition.
template <class Check>
std::vector<double> times_of(int reps, std::optional<std::string>& sentence, Check check) {
  std::vector<double> times;
  for (int i = 0; i < reps; ++i) {
    const double start = now_ms();
    sentence = check();
    times.push_back(now_ms() - start);
  }
  std::sort(times.begin(), times.end());
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OLD NEW [REPS]\n", argv[0]);
    return 2;
  }
  const std::string old_path = argv[1];
  const std::string new_path = argv[2];
  // atoi gives 0 for text that is not a number, and max raises that to 1: with no repetitions the
  // list of times would be empty, and back() and the median index need an element.
  const int reps = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  std::optional<std::string> old_sentence;
  std::optional<std::string> new_sentence;
  const auto old_times =
      times_of(reps, old_sentence, [&] { return scorebridge::refuse_as_old_database(old_path); });
  const auto new_times = times_of(
      reps, new_sentence, [&] { return scorebridge::refuse_as_new_database(new_path, old_path); });
  // With 5 repetitions the median is index 2, the third smallest; with 4 it is also index 2, the
  // upper of the two middle times.
  std::printf("%.1f %.1f %.1f %.1f\n", old_times[old_times.size() / 2], old_times.back(),
              new_times[new_times.size() / 2], new_times.back());
  std::printf("old: %s\n", old_sentence ? old_sentence->c_str() : "taken");
  std::printf("new: %s\n", new_sentence ? new_sentence->c_str() : "taken");
  return 0;
}
