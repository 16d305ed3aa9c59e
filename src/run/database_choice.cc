#include "run/database_choice.h"

#include <chrono>

#include "db/look_deadline.h"
#include "game/database_in_use.h"
#include "game/pair_probe.h"
#include "platform/file_access.h"
#include "platform/file_identity.h"
#include "text/dialog_text.h"

namespace scorebridge {
namespace {

using game::DatabaseContent;

// How long a check may look at the files: the dialog does not answer
// meanwhile. What it cannot finish in time it cannot tell, and such a file is
// taken. The heavy library's slowest check, with a 1 GiB -wal and its songs
// folder moved, takes half of it.
constexpr auto kCheckBudget = std::chrono::milliseconds(1500);

constexpr const char* kNotSqlite =
    "This file is not an SQLite database; pick the game's database file.";
constexpr const char* kEmptyAsOld =
    "This file is empty; pick your old database (for example a backup).";
constexpr const char* kEmptyAsNew = "This file is empty; pick the game's new database.";
constexpr const char* kSameFile =
    "This is the file you picked as your old database; pick the game's new database here.";
constexpr const char* kNewAsOld =
    "This is a database in the new layout; pick your old database (for example a backup) here, "
    "and this one in the next window.";
constexpr const char* kOldAsNew =
    "This is a database in the old layout; pick the game's new database here.";
constexpr const char* kNeitherAsOld =
    "This database holds none of the game's tables; pick your old database (for example a "
    "backup).";
constexpr const char* kNeitherAsNew =
    "This database holds none of the game's tables; pick the game's new database.";
constexpr const char* kInterruptedAsOld =
    "A program stopped in the middle of changing this database, and its unfinished change waits "
    "in the file beside it whose name ends in -journal; do not delete that file. Copy both files "
    "together to a folder that you can write to, open the copy once with the game version that "
    "made it or another SQLite program, which undoes the change, and pick the copy; or pick "
    "another backup.";
constexpr const char* kReadOnly =
    "This file is read-only for your account; make it writable, or pick a copy that you can "
    "change.";
constexpr const char* kNothingToCarry =
    "This database holds no scores and no collection entries, so there is nothing to carry "
    "over; pick your old database (for example a backup) that holds them.";
constexpr const char* kNoSongs =
    "This database holds no charts and no song folders: the game has not scanned your songs "
    "into it yet; start the game once on it with your songs in place, close the game, then "
    "pick this file again.";
constexpr const char* kNoSongShared =
    "None of the songs of your old database is in this one; pick the new database of the same "
    "game installation.";
constexpr const char* kFolderNotWritable =
    "The folder of this file does not let your account create files, which the database needs "
    "while it is changed; move the file to a folder that you can write to.";

// The game still open, often still scanning songs into its new database: the
// run would wait on every score for the lock.
constexpr const char* kNewInUse =
    "Another program, most likely the game still scanning your songs, is using this database, "
    "and this tool could not add to it meanwhile; close the game, or wait until it has finished "
    "scanning, then press OK and pick this file again.";
constexpr const char* kOldBeingWritten =
    "Another program, most likely the game, is writing to this database right now; close the "
    "game, or wait until it has finished, then press OK and pick this file again.";

constexpr const char* kNotAFile =
    "This is a pipe, a device or a socket, not a file; pick the database file itself.";

std::optional<std::string> refuse_unreadable(const std::string& path) {
  if (platform::is_special_file(path)) return kNotAFile;
  if (auto why = platform::read_failure(path)) {
    return "This file cannot be read (" + *why + "); pick a file that your account can open.";
  }
  return std::nullopt;
}

// The folders are named as the dialog can show them: a folder of thousands of
// characters would push the message off the screen.
std::string songs_folder_moved(const std::string& old_path, const std::string& new_path) {
  const std::string old_folder = text::dialog_name(old_path);
  const std::string new_folder = text::dialog_name(new_path);
  return "Your old database has its songs in " + old_folder + " and this one has them in " +
         new_folder +
         ", and this tool finds a song by where it lies; put the songs folder back in " +
         old_folder +
         " or point the game at that place, let the game scan the songs, run this tool, and "
         "move the folder afterwards if you want; or pick the new database that belongs to "
         "this backup.";
}

// The songs' paths are the same but for the letters' case (a library moved to
// a system where the game stored its paths in another case).
std::string songs_folder_case_differs(const std::string& old_path, const std::string& new_path) {
  return "Your old database has its songs in " + text::dialog_name(old_path) +
         " and this one has them in " + text::dialog_name(new_path) +
         ", and their paths differ in nothing but the letters' case; this tool finds a song by "
         "its exact path, letter case included, so it would carry nothing over: let the game "
         "scan the songs where their paths are spelled as in your old database (on the system "
         "where it was made), run this tool on that new database, and move the folder "
         "afterwards if you want; or pick the new database that belongs to this backup.";
}

// A pair over which the run would carry nothing. Whatever cannot be told is
// taken, as an unknown file is.
std::optional<std::string> refuse_pair(const game::PairLinks& links) {
  switch (links.kind) {
    case game::PairLinks::Kind::NoSongs:
      return kNoSongs;
    case game::PairLinks::Kind::FolderMoved:
      return songs_folder_moved(links.old_folder, links.new_folder);
    case game::PairLinks::Kind::LetterCaseDiffers:
      return songs_folder_case_differs(links.old_folder, links.new_folder);
    case game::PairLinks::Kind::None:
      return kNoSongShared;
    case game::PairLinks::Kind::Some:
    case game::PairLinks::Kind::Unknown:
      break;
  }
  return std::nullopt;
}

bool same_file(const std::string& a, const std::string& b) {
  const auto first = platform::file_identity(a);
  return first && first == platform::file_identity(b);
}

}  // namespace

std::optional<std::string> refuse_as_old_database(const std::string& path) {
  const db::LookDeadline deadline(kCheckBudget);
  if (auto refusal = refuse_unreadable(path)) return refusal;
  // Before what the file holds: a change under way may make it look like anything.
  if (game::use_of_old_database(path) == game::DatabaseUse::Writing) return kOldBeingWritten;
  const game::OldProbe probe = game::probe_old_database(path);
  switch (probe.content) {
    case DatabaseContent::Empty:
      return kEmptyAsOld;
    case DatabaseContent::NotSqlite:
      return kNotSqlite;
    case DatabaseContent::NewLayout:
      return kNewAsOld;
    case DatabaseContent::Neither:
      return kNeitherAsOld;
    case DatabaseContent::Interrupted:
      return kInterruptedAsOld;
    case DatabaseContent::OldLayout:
    case DatabaseContent::Unknown:
      break;
  }
  if (probe.items == game::OldItems::None) return kNothingToCarry;
  return std::nullopt;
}

std::optional<std::string> refuse_as_new_database(const std::string& path,
                                                  const std::string& old_path) {
  const db::LookDeadline deadline(kCheckBudget);
  if (auto refusal = refuse_unreadable(path)) return refusal;
  if (same_file(path, old_path)) return kSameFile;
  if (game::use_of_new_database(path) != game::DatabaseUse::Free) return kNewInUse;
  const game::NewProbe probe = game::probe_new_database(path, old_path);
  switch (probe.content) {
    case DatabaseContent::Empty:
      return kEmptyAsNew;
    case DatabaseContent::NotSqlite:
      return kNotSqlite;
    case DatabaseContent::OldLayout:
      return kOldAsNew;
    case DatabaseContent::Neither:
      return kNeitherAsNew;
    // The run's write plays the journal back, as the game would.
    case DatabaseContent::Interrupted:
    case DatabaseContent::NewLayout:
    case DatabaseContent::Unknown:
      break;
  }
  // What the file holds comes before what the account may do with it: making
  // the wrong file writable would not help.
  if (auto refusal = refuse_pair(probe.links)) return refusal;
  if (!platform::may_write(path)) return kReadOnly;
  if (!platform::may_create_files_beside(path)) return kFolderNotWritable;
  return std::nullopt;
}

}  // namespace scorebridge
