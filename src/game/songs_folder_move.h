#pragma once

#include <optional>
#include <string>
#include <vector>

namespace scorebridge::game {

// The song paths that one database holds: chart files and song folders, as
// stored (a Unix path, or a Windows one with a drive letter and backslashes).
struct SongPaths {
  std::vector<std::string> charts;
  std::vector<std::string> folders;
};

// The songs folder moved between two databases: old paths that begin with
// `old_prefix` are new paths once it is replaced by `new_prefix`, all below
// it being the same, with each separator written as `separator` when the new
// database writes them otherwise (a move between Windows and Unix), and, when
// `letter_case_differs`, letters A to Z written in another case. Each folder
// is a part of a stored path, byte for byte.
struct SongsFolderMove {
  std::string old_prefix;
  std::string new_prefix;
  // '/' or '\\' for the separators below the prefix; '\0' keeps them as they are.
  char separator = '\0';
  // Where the old database has its songs: the folder that all the old paths
  // found under the replacement lie in, above their song folders.
  std::string old_folder;
  // Where the new database has that folder.
  std::string new_folder;
  // The new paths that the replacement finds old ones as, a few of each kind.
  SongPaths found;
  // Some old paths are new ones only with the letters' case set aside (a
  // library whose game stored its paths in lower case): the run, which finds
  // a song by its exact path, finds none of them.
  bool letter_case_differs = false;
  // The replacement changes more than the letters' case; when it does not,
  // the old and the new songs folder are one folder spelled in two cases.
  bool folder_moved = true;
};

// The replacement of leading folders under which the most old paths are new
// paths, folders split at '/' and '\', either of which stands for the other;
// nullopt when none finds any. Where setting the letters' case aside finds
// more old paths than the exact search, that search's replacement, with
// `letter_case_differs`. Linear in the paths' length, however many
// folders deep they go. A chart
// counts only when its song folder's name is part of what stays, so that two
// chart files that share only a name ("exh.ksh") tell nothing.
std::optional<SongsFolderMove> find_songs_folder_move(const SongPaths& old_paths,
                                                      const SongPaths& new_paths);

// `old_path` under the move's replacement, written with the new database's separators.
std::string moved_path(const SongsFolderMove& move, const std::string& old_path);

}  // namespace scorebridge::game
