/*
 * Finds the replacement by a vote, then applies the winner. Each new path looks for its longest
 * tail that an old path shares and votes for the pair of prefixes in front of it. The winning pair
 * is tried on the old paths, and those that land on a new path settle the folders to report. The
 * votes hold views into the caller's path lists, so both lists must stay unchanged until the
 * winner is copied.
 */
#include "db/songs_folder_move.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace scorebridge::db {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// A separator of a path and the number of names after it.
struct Cut {
  // Index of the separator itself, so a tail taken from here begins with it.
  std::size_t at;
  int names;
};

// Every cut of `path`, from the first (the longest tail) on.
std::vector<Cut> cuts_of(std::string_view path) {
  std::vector<Cut> cuts;
  int names = 0;
  bool in_name = false;
  // Walked from the end, "/a/b/c.ksh" gives 1 name at 4, 2 at 2 and 3 at 0. In a run of separators
  // only the one next to the name adds to the count.
  for (std::size_t i = path.size(); i-- > 0;) {
    if (is_separator(path[i])) {
      if (in_name) ++names;
      in_name = false;
      cuts.push_back({i, names});
    } else {
      in_name = true;
    }
  }
  std::reverse(cuts.begin(), cuts.end());
  return cuts;
}

struct Replacement {
  std::string_view old_prefix;
  std::string_view new_prefix;
  bool operator==(const Replacement& other) const {
    return old_prefix == other.old_prefix && new_prefix == other.new_prefix;
  }
};

struct ReplacementHash {
  std::size_t operator()(const Replacement& r) const {
    const std::hash<std::string_view> hash;
    return hash(r.old_prefix) * 31 + hash(r.new_prefix);
  }
};

using Votes = std::unordered_map<Replacement, int, ReplacementHash>;

// Each new path votes for the replacement that makes an old path of it with
// the longest tail the two share, a tail of at least `min_names` names.
void vote(const std::vector<std::string>& old_paths, const std::vector<std::string>& new_paths,
          int min_names, Votes& votes) {
  std::unordered_map<std::string_view, std::size_t> old_by_tail;
  old_by_tail.reserve(old_paths.size() * 4);
  for (std::size_t k = 0; k < old_paths.size(); ++k) {
    const std::string_view path = old_paths[k];
    for (const Cut& cut : cuts_of(path)) {
      // The count of names only falls from one cut to the next, so no later cut can qualify.
      if (cut.names < min_names) break;
      // emplace keeps the first old path for a tail that several share.
      old_by_tail.emplace(path.substr(cut.at), k);
    }
  }
  for (const std::string& new_path : new_paths) {
    const std::string_view path = new_path;
    for (const Cut& cut : cuts_of(path)) {
      if (cut.names < min_names) break;
      const auto found = old_by_tail.find(path.substr(cut.at));
      if (found == old_by_tail.end()) continue;
      const std::string_view old_path = old_paths[found->second];
      // For old "/x/songs/p/a.ksh" and new "/y/songs/p/a.ksh" the longest shared tail is
      // "/songs/p/a.ksh", 14 bytes, which leaves "/x" and "/y".
      const Replacement replacement{old_path.substr(0, old_path.size() - (path.size() - cut.at)),
                                    path.substr(0, cut.at)};
      // Equal prefixes mean that the path is the same on both sides. It casts no vote, and the
      // search still stops, so a shorter tail cannot cast one for it.
      if (replacement.old_prefix != replacement.new_prefix) ++votes[replacement];
      break;
    }
  }
}

// The separator check keeps "/songs2/a" from lying under "/songs".
bool lies_under(std::string_view path, std::string_view prefix) {
  return path.size() > prefix.size() && path.substr(0, prefix.size()) == prefix &&
         is_separator(path[prefix.size()]);
}

// `path` without its last `names` names and the separators before them.
std::string_view without_last_names(std::string_view path, int names) {
  std::size_t end = path.size();
  for (int i = 0; i < names; ++i) {
    while (end > 0 && is_separator(path[end - 1])) --end;
    while (end > 0 && !is_separator(path[end - 1])) --end;
  }
  while (end > 0 && is_separator(path[end - 1])) --end;
  return path.substr(0, end);
}

// The longest leading folder that `a` and `b` share.
std::string_view common_folder(std::string_view a, std::string_view b) {
  std::size_t k = 0;
  while (k < a.size() && k < b.size() && a[k] == b[k]) ++k;
  const bool a_ends = k == a.size() || is_separator(a[k]);
  const bool b_ends = k == b.size() || is_separator(b[k]);
  // The match ended inside a name: "/s/ab" and "/s/ac" agree up to "/s/a", which goes back to
  // "/s".
  if (!(a_ends && b_ends)) {
    while (k > 0 && !is_separator(a[k - 1])) --k;
  }
  while (k > 0 && is_separator(a[k - 1])) --k;
  return a.substr(0, k);
}

// The first `size` bytes of `path` as a folder: a root ("" or "C:") keeps the
// separator after it.
std::string folder_of(std::string_view path, std::size_t size) {
  const std::string_view folder = path.substr(0, size);
  if ((folder.empty() || folder.back() == ':') && size < path.size()) {
    return std::string(path.substr(0, size + 1));
  }
  return std::string(folder);
}

// Limits the samples of each kind, and with them the database lookups that run_finds_a_moved_path
// makes, to six at most.
constexpr std::size_t kSamples = 3;

}  // namespace

// The caller must know that old_path begins with old_prefix: only the length is used here, and
// substr throws when old_path is shorter.
std::string moved_path(const SongsFolderMove& move, const std::string& old_path) {
  return move.new_prefix + old_path.substr(move.old_prefix.size());
}

std::optional<SongsFolderMove> find_songs_folder_move(const SongPaths& old_paths,
                                                      const SongPaths& new_paths) {
  Votes votes;
  // A chart's tail holds its song folder's name and its own; a folder's, its name.
  vote(old_paths.charts, new_paths.charts, 2, votes);
  vote(old_paths.folders, new_paths.folders, 1, votes);
  if (votes.empty()) return std::nullopt;
  // The prefixes are compared crosswise, so that among equal votes the smallest old_prefix, then
  // the smallest new_prefix, wins whatever order the map has.
  const auto best = std::max_element(votes.begin(), votes.end(), [](const auto& a, const auto& b) {
    return std::tie(a.second, b.first.old_prefix, b.first.new_prefix) <
           std::tie(b.second, a.first.old_prefix, a.first.new_prefix);
  });

  SongsFolderMove move;
  move.old_prefix = std::string(best->first.old_prefix);
  move.new_prefix = std::string(best->first.new_prefix);
  std::optional<std::string_view> common;
  std::string first_found;
  const auto take = [&](const std::vector<std::string>& olds, const std::vector<std::string>& news,
                        int song_names, std::vector<std::string>& found) {
    const std::unordered_set<std::string_view> new_set(news.begin(), news.end());
    for (const std::string& old_path : olds) {
      if (!lies_under(old_path, move.old_prefix)) continue;
      const std::string moved = moved_path(move, old_path);
      if (new_set.count(moved) == 0) continue;
      if (found.size() < kSamples) found.push_back(old_path);
      if (first_found.empty()) first_found = old_path;
      std::string_view above = without_last_names(old_path, song_names);
      // A chart directly under old_prefix loses two names and ends up above it. The folder is then
      // held at old_prefix, as only what lies below that is known to be the same on both sides.
      if (above.size() < move.old_prefix.size()) above = move.old_prefix;
      common = common ? common_folder(*common, above) : above;
    }
  };
  take(old_paths.charts, new_paths.charts, 2, move.found.charts);
  take(old_paths.folders, new_paths.folders, 1, move.found.folders);
  if (!common) return std::nullopt;

  move.old_folder = folder_of(first_found, common->size());
  const std::string first_moved = moved_path(move, first_found);
  // The part below the prefix is equally long on both sides: with "/x" replaced by "/yy" and
  // "/x/songs" in common, 3 + (8 - 2) = 9 bytes give "/yy/songs".
  move.new_folder =
      folder_of(first_moved, move.new_prefix.size() + (common->size() - move.old_prefix.size()));
  return move;
}

}  // namespace scorebridge::db
