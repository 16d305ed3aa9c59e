#include "game/songs_folder_move.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace scorebridge::game {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Letters A to Z as a to z, when the letters' case is set aside.
char folded(char c, bool fold) {
  return fold && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string folded(std::string_view path) {
  std::string out(path);
  for (char& c : out) c = folded(c, true);
  return out;
}

// A tail of a path: from one of its separators to its end, with the number of
// names in it and a hash of its bytes, either separator hashed alike (and,
// when the case is set aside, either case of a letter).
struct Tail {
  std::size_t at;
  int names;
  std::uint64_t hash;
};

// A polynomial hash modulo the prime 2^61 - 1, which inputs made to collide
// under a power of two (Thue-Morse strings) do not defeat.
constexpr std::uint64_t kModulus = (std::uint64_t{1} << 61) - 1;
constexpr std::uint64_t kBase = 1'000'003;
__extension__ using Wide = unsigned __int128;

std::uint64_t hash_step(std::uint64_t hash, char c, bool fold) {
  const auto byte = static_cast<unsigned char>(is_separator(c) ? '/' : folded(c, fold));
  const Wide product = static_cast<Wide>(hash) * kBase + byte + 1;
  const auto low = static_cast<std::uint64_t>(product & kModulus);
  const auto high = static_cast<std::uint64_t>(product >> 61);
  const std::uint64_t sum = low + high;
  return sum >= kModulus ? sum - kModulus : sum;
}

// Every tail of `path` of at least `min_names` names, from the longest on,
// each hashed from its end: the whole path is read once.
void find_tails(std::string_view path, int min_names, bool fold, std::vector<Tail>& tails) {
  tails.clear();
  int names = 0;
  bool in_name = false;
  std::uint64_t hash = 0;
  for (std::size_t i = path.size(); i-- > 0;) {
    hash = hash_step(hash, path[i], fold);
    if (is_separator(path[i])) {
      if (in_name) ++names;
      in_name = false;
      if (names >= min_names) tails.push_back({i, names, hash});
    } else {
      in_name = true;
    }
  }
  std::reverse(tails.begin(), tails.end());
}

// Whether two tails of the same length are the same, either separator
// standing for the other (and either case of a letter, with `fold`).
bool same_tail(std::string_view a, std::string_view b, bool fold) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (folded(a[i], fold) != folded(b[i], fold) && !(is_separator(a[i]) && is_separator(b[i]))) {
      return false;
    }
  }
  return true;
}

// Whether two tails that are the same write their separators alike.
bool same_separators(std::string_view a, std::string_view b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (is_separator(a[i]) && a[i] != b[i]) return false;
  }
  return true;
}

struct Replacement {
  std::string_view old_prefix;
  std::string_view new_prefix;
  char separator;
  bool operator==(const Replacement& other) const {
    return old_prefix == other.old_prefix && new_prefix == other.new_prefix &&
           separator == other.separator;
  }
};

struct ReplacementHash {
  std::size_t operator()(const Replacement& r) const {
    const std::hash<std::string_view> hash;
    return (hash(r.old_prefix) * 31 + hash(r.new_prefix)) * 31 +
           static_cast<unsigned char>(r.separator);
  }
};

using Votes = std::unordered_map<Replacement, int, ReplacementHash>;

// The old paths' tails by length and hash. Tails of one key are chained in
// the order of the old paths, so that the first old path with a tail is the
// one found, as an exact index of the tails would find it.
class TailIndex {
 public:
  TailIndex(const std::vector<std::string>& paths, int min_names, bool fold)
      : paths_(paths), fold_(fold) {
    entries_.reserve(paths.size() * 4);
    chains_.reserve(paths.size() * 4);
    std::vector<Tail> tails;
    for (std::size_t k = 0; k < paths.size(); ++k) {
      find_tails(paths[k], min_names, fold, tails);
      for (const Tail& tail : tails) {
        const Key key{tail.hash, paths[k].size() - tail.at};
        entries_.push_back({k, tail.at, kNone});
        const std::size_t added = entries_.size() - 1;
        const auto [chain, fresh] = chains_.try_emplace(key, Chain{added, added});
        if (!fresh) {
          entries_[chain->second.last].next = added;
          chain->second.last = added;
        }
      }
    }
  }

  // The first old path whose tail is `tail` (hashed as `hash`), with where
  // that tail starts in it.
  std::optional<std::pair<std::string_view, std::size_t>> find(std::string_view tail,
                                                               std::uint64_t hash) const {
    const auto chain = chains_.find(Key{hash, tail.size()});
    if (chain == chains_.end()) return std::nullopt;
    for (std::size_t e = chain->second.first; e != kNone; e = entries_[e].next) {
      const std::string_view path = paths_[entries_[e].path];
      if (same_tail(path.substr(entries_[e].at), tail, fold_)) {
        return std::make_pair(path, entries_[e].at);
      }
    }
    return std::nullopt;
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  struct Key {
    std::uint64_t hash;
    std::size_t size;
    bool operator==(const Key& other) const { return hash == other.hash && size == other.size; }
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const {
      return static_cast<std::size_t>(key.hash ^ (key.size * 0x9E3779B97F4A7C15ULL));
    }
  };
  struct Entry {
    std::size_t path;
    std::size_t at;
    std::size_t next;
  };
  struct Chain {
    std::size_t first;
    std::size_t last;
  };
  const std::vector<std::string>& paths_;
  bool fold_;
  std::vector<Entry> entries_;
  std::unordered_map<Key, Chain, KeyHash> chains_;
};

// Each new path votes for the replacement that makes an old path of it with
// the longest tail the two share, a tail of at least `min_names` names. With
// `fold`, the tails' letters may differ in case, and a path that differs from
// an old one in nothing else votes too, for keeping its leading folders.
void vote(const std::vector<std::string>& old_paths, const std::vector<std::string>& new_paths,
          int min_names, bool fold, Votes& votes) {
  const TailIndex old_tails(old_paths, min_names, fold);
  std::vector<Tail> tails;
  for (const std::string& new_path : new_paths) {
    const std::string_view path = new_path;
    find_tails(path, min_names, fold, tails);
    for (const Tail& tail : tails) {
      const std::string_view new_tail = path.substr(tail.at);
      const auto found = old_tails.find(new_tail, tail.hash);
      if (!found) continue;
      const auto [old_path, old_at] = *found;
      const std::string_view old_tail = old_path.substr(old_at);
      // The new side's way of writing separators, when it differs from the old side's.
      const char separator = same_separators(old_tail, new_tail) ? '\0' : path[tail.at];
      const Replacement replacement{old_path.substr(0, old_at), path.substr(0, tail.at), separator};
      if (replacement.old_prefix != replacement.new_prefix ||
          (fold && !same_tail(old_tail, new_tail, false))) {
        ++votes[replacement];
      }
      break;
    }
  }
}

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

constexpr std::size_t kSamples = 3;

}  // namespace

std::string moved_path(const SongsFolderMove& move, const std::string& old_path) {
  std::string moved = move.new_prefix + old_path.substr(move.old_prefix.size());
  if (move.separator != '\0') {
    for (std::size_t i = move.new_prefix.size(); i < moved.size(); ++i) {
      if (is_separator(moved[i])) moved[i] = move.separator;
    }
  }
  return moved;
}

namespace {

// Whether `a` and `b` are the same folder but for the letters' case, either
// separator standing for the other.
bool same_but_for_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && same_tail(a, b, true);
}

struct Search {
  SongsFolderMove move;
  // How many old paths the move finds.
  std::size_t found = 0;
};

// The best replacement under `fold`, with what it finds.
std::optional<Search> search(const SongPaths& old_paths, const SongPaths& new_paths, bool fold) {
  Votes votes;
  // A chart's tail holds its song folder's name and its own; a folder's, its name.
  vote(old_paths.charts, new_paths.charts, 2, fold, votes);
  vote(old_paths.folders, new_paths.folders, 1, fold, votes);
  if (votes.empty()) return std::nullopt;
  const auto best = std::max_element(votes.begin(), votes.end(), [](const auto& a, const auto& b) {
    return std::tie(a.second, b.first.old_prefix, b.first.new_prefix, b.first.separator) <
           std::tie(b.second, a.first.old_prefix, a.first.new_prefix, a.first.separator);
  });

  Search result;
  SongsFolderMove& move = result.move;
  move.old_prefix = std::string(best->first.old_prefix);
  move.new_prefix = std::string(best->first.new_prefix);
  move.separator = best->first.separator;
  std::optional<std::string_view> common;
  std::string first_found;
  std::string first_new;
  const auto take = [&](const std::vector<std::string>& olds, const std::vector<std::string>& news,
                        int song_names, std::vector<std::string>& found) {
    // Each new path by its bytes, or by its bytes with the case set aside.
    std::vector<std::string> folded_news;
    if (fold) {
      folded_news.reserve(news.size());
      for (const std::string& path : news) folded_news.push_back(folded(path));
    }
    std::unordered_map<std::string_view, std::string_view> new_paths_by_key;
    new_paths_by_key.reserve(news.size());
    for (std::size_t k = 0; k < news.size(); ++k) {
      new_paths_by_key.emplace(fold ? std::string_view(folded_news[k]) : news[k], news[k]);
    }
    for (const std::string& old_path : olds) {
      if (!lies_under(old_path, move.old_prefix)) continue;
      const std::string moved = moved_path(move, old_path);
      const std::string key = fold ? folded(moved) : moved;
      const auto new_path = new_paths_by_key.find(key);
      if (new_path == new_paths_by_key.end()) continue;
      ++result.found;
      if (moved != new_path->second) move.letter_case_differs = true;
      if (found.size() < kSamples) found.emplace_back(new_path->second);
      if (first_found.empty()) {
        first_found = old_path;
        first_new = std::string(new_path->second);
      }
      std::string_view above = without_last_names(old_path, song_names);
      if (above.size() < move.old_prefix.size()) above = move.old_prefix;
      common = common ? common_folder(*common, above) : above;
    }
  };
  take(old_paths.charts, new_paths.charts, 2, move.found.charts);
  take(old_paths.folders, new_paths.folders, 1, move.found.folders);
  if (!common) return std::nullopt;

  move.old_folder = folder_of(first_found, common->size());
  // Letters folded keep their length: the new path's folder ends where the old one's does.
  move.new_folder =
      folder_of(first_new, move.new_prefix.size() + (common->size() - move.old_prefix.size()));
  move.folder_moved = !same_but_for_case(move.old_prefix, move.new_prefix);
  // Leading folders replaced by the same in another case are a case difference too.
  if (!move.folder_moved) move.letter_case_differs = true;
  return result;
}

}  // namespace

std::optional<SongsFolderMove> find_songs_folder_move(const SongPaths& old_paths,
                                                      const SongPaths& new_paths) {
  auto exact = search(old_paths, new_paths, false);
  // An exact move that finds every old path leaves nothing for case to add.
  if (exact && exact->found == old_paths.charts.size() + old_paths.folders.size()) {
    return std::move(exact->move);
  }
  // Where the letters' case hides songs from the exact search, the search
  // that sets it aside names the whole songs folder, and says so.
  auto any_case = search(old_paths, new_paths, true);
  if (any_case && any_case->move.letter_case_differs &&
      (!exact || any_case->found > exact->found)) {
    return std::move(any_case->move);
  }
  if (!exact) return std::nullopt;
  return std::move(exact->move);
}

}  // namespace scorebridge::game
