// The checks that the dialogs run on a pick: a table of files, each with the
// sentence that refuses it, or none. Every check leaves the folder as it was.

#include "main/database_choice.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "support/game_layouts.h"

namespace scorebridge {
namespace {

namespace fs = std::filesystem;

// Selects which of the two checks a case calls, and so which set of sentences can be expected.
enum class Dialog { Old, New };

// The sentences are written out in full and compared whole, so a change of wording in a check has
// to be repeated here.
const std::string kNotSqlite =
    "This file is not an SQLite database; pick the game's database file.";
const std::string kEmptyAsOld =
    "This file is empty; pick your old database (for example a backup).";
const std::string kEmptyAsNew = "This file is empty; pick the game's new database.";
// Expected in the second dialog only, where the pick is compared with the old database's path that
// the test passes along.
const std::string kSameFile =
    "This is the file you picked as your old database; pick the game's new database here.";
const std::string kNewAsOld =
    "This is a database in the new layout; pick your old database (for example a backup) here, "
    "and this one in the next window.";
const std::string kOldAsNew =
    "This is a database in the old layout; pick the game's new database here.";
const std::string kNeitherAsOld =
    "This database holds none of the game's tables; pick your old database (for example a "
    "backup).";
const std::string kNeitherAsNew =
    "This database holds none of the game's tables; pick the game's new database.";
// Expected for a new database only; an old one with the same mode is accepted.
const std::string kReadOnly =
    "This file is read-only for your account; make it writable, or pick a copy that you can "
    "change.";
// Concerns the folder and not the file: the cases that expect it pick a file that is itself still
// writable.
const std::string kFolderNotWritable =
    "The folder of this file does not let your account create files, which the database needs "
    "while it is changed; move the file to a folder that you can write to.";
// Shared by both dialogs. The words in parentheses are the system's text for the error EACCES.
const std::string kUnreadable =
    "This file cannot be read (Permission denied); pick a file that your account can open.";

#ifdef _WIN32
// The read-only attribute, which a mode without write bits sets, stops every
// account.
const bool kRoot = false;
// Windows keeps no bits that stop reading a file or creating files in a
// folder, and symbolic links need a right that accounts rarely hold.
const std::set<std::string> kPosixOnly = {"OldFileThroughASymlinkAsNew", "UnreadableOld",
                                          "UnreadableNew", "NewInAFolderClosedForWriting",
                                          "SymlinkToNewInAClosedFolder"};
#else
// Root may read and write whatever the permission bits say: the system, not
// the bits, decides, so those refusals are for other accounts only.
const bool kRoot = ::geteuid() == 0;
#endif

// The game's files in a folder, and the path that a case picks.
struct Folder {
  // Each test builds its own Folder, so a case may drop tables or change modes without affecting
  // another case.
  testing::GameFiles files;
  // Creates one level only, directly inside the test's folder, and returns its path so that a case
  // can append a file name.
  std::string sub(const std::string& name) const {
    const std::string path = files.dir.file(name);
    fs::create_directory(path);
    return path;
  }
  std::string text(const std::string& name, const std::string& content) const {
    const std::string path = files.dir.file(name);
    // The stream is a temporary that is flushed and closed at the end of this statement, so the
    // content is on file before the path is returned. Binary mode keeps Windows from turning a
    // line feed into two bytes.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::string database(const std::string& path, const std::string& sql) const {
    // The connection object is local to this method and is gone before the caller receives the
    // path.
    testing::TestDb db(path);
    db.exec(sql);
    return path;
  }
};

// One row of the table. The file is described by a function rather than a path, because it must be
// built inside the folder that the running test has just created.
struct PickCase {
  // Becomes part of the GoogleTest name, so it has to be unique and made of letters and digits. On
  // Windows it is also looked up in kPosixOnly, so a renamed case must be renamed there too.
  const char* name;
  Dialog dialog;
  // Builds the file to pick; yields its path.
  std::function<std::string(Folder&)> make;
  // No value means that the check must accept the pick.
  std::optional<std::string> refusal;
};

// GoogleTest finds this overload by argument type and prints the case's name, where it would
// otherwise dump the bytes of the struct.
void PrintTo(const PickCase& c, std::ostream* os) { *os << c.name; }

// Every entry of the folder (recursively) with its bytes.
std::map<std::string, std::string> snapshot(const std::string& folder) {
  // Keyed by path, so two snapshots compare equal whatever order the iterator visits the entries
  // in. An added, removed or altered file, such as a journal left beside the database, makes them
  // differ.
  std::map<std::string, std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().string();
    // The entry's type is taken through symbolic links: a link to a database is recorded with the
    // bytes of its target, while a directory gets this fixed mark.
    if (!entry.is_regular_file()) {
      found[name] = "<folder>";
    } else if (::access(name.c_str(), R_OK) != 0) {
      // A file of mode 0 cannot be opened by an ordinary account, but its size comes from the
      // metadata and needs no right to read. For such a file only a change of size, or of its
      // being readable, is noticed.
      found[name] = "<unreadable, " + std::to_string(entry.file_size()) + " bytes>";
    } else {
      found[name] = testing::file_bytes(name);
    }
  }
  return found;
}

// Undoes the modes that the cases set. An ordinary account cannot delete the entries of a folder
// with mode 0555, so without this the test's files could not be removed.
void make_writable_again(const std::string& folder) {
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // The overload with an error code does not throw when a mode cannot be set, so one entry that
    // fails does not keep the others from being restored.
    std::error_code ignored;
    // Setting permissions follows a link to its target, which could be a folder or a file
    // elsewhere. Links are skipped, and targets inside the folder are reached as entries of their
    // own.
    if (!entry.is_symlink()) {
      // A folder gets 0700, because entering it needs the execute bit; a file gets 0600.
      fs::permissions(entry.path(),
                      entry.is_directory() ? fs::perms::owner_all
                                           : fs::perms::owner_read | fs::perms::owner_write,
                      ignored);
    }
  }
}

// The fixture holds nothing: the folder is a local of the test body, so a skipped case creates no
// files.
class PickCheck : public ::testing::TestWithParam<PickCase> {};

TEST_P(PickCheck, RefusesWithItsSentenceAndChangesNothing) {
#ifdef _WIN32
  // Skipped before the case's function runs, since making the link or setting the mode may itself
  // fail there.
  if (kPosixOnly.count(GetParam().name) > 0) GTEST_SKIP() << "a case for POSIX systems";
#endif
  Folder folder;
  // The file is built before the first snapshot, so that the case's own links, copies and dropped
  // tables do not count as changes made by the check.
  const std::string path = GetParam().make(folder);
  const auto before = snapshot(folder.files.dir.path());

  // The check for a new database also receives the old path, as if that file had been picked in
  // the first dialog, even in cases that have nothing to do with it.
  const std::optional<std::string> refusal =
      GetParam().dialog == Dialog::Old ? refuse_as_old_database(path)
                                       : refuse_as_new_database(path, folder.files.old_path);

  // Compares two optionals: an unexpected refusal, a missing one and a different sentence each
  // fail.
  EXPECT_EQ(refusal, GetParam().refusal);
  // Both comparisons are EXPECT and not ASSERT, so a failure still reaches the restoring of the
  // modes below.
  EXPECT_EQ(snapshot(folder.files.dir.path()), before) << "the check changed the folder";
  make_writable_again(folder.files.dir.path());
}

std::string old_file(Folder& f) { return f.files.old_path; }
std::string new_file(Folder& f) { return f.files.new_path; }

// Returns the path it was given, so a case can set the mode and yield the pick in one expression.
// Only the file's own mode changes; its folder stays writable.
std::string with_mode(const std::string& path, mode_t mode) {
  ::chmod(path.c_str(), mode);
  return path;
}

// A copy of the new file in a folder that nobody may create files in.
std::string new_file_in_closed_folder(Folder& f) {
  const std::string folder = f.sub("closed");
  const std::string path = folder + "/new.db";
  // The copy has to come before the chmod, since an ordinary account could not create the file in
  // a folder of mode 0555. The file stays writable, so only the folder can be the reason for the
  // refusal.
  fs::copy_file(f.files.new_path, path);
  ::chmod(folder.c_str(), 0555);
  return path;
}

// A valid SQLite file whose single table is not one of the game's, which separates kNeitherAsOld
// and kNeitherAsNew from kNotSqlite.
std::string unrelated_database(Folder& f) {
  return f.database(f.files.dir.file("notes.db"), "CREATE TABLE notes (day TEXT, text TEXT)");
}

// Most situations appear once for each dialog, because the same file can be right in one and
// refused in the other. The refusals that rest on permission bits depend on kRoot: for root the
// expected result is acceptance.
INSTANTIATE_TEST_SUITE_P(Picks, PickCheck,
                         ::
                             testing::
                                 Values(PickCase{"OldLayoutAsOld", Dialog::Old, old_file,
                                                 std::nullopt},
                                        PickCase{"NewLayoutAsNew", Dialog::New, new_file,
                                                 std::nullopt},
                                        PickCase{"NewLayoutAsOld", Dialog::Old, new_file,
                                                 kNewAsOld},
                                        PickCase{"OldLayoutAsNew", Dialog::New,
                                                 [](Folder& f) {
                                                   // A separate file in the old layout. Picking
                                                   // old_path itself would meet kSameFile instead, as
                                                   // the case OldFileAgainAsNew shows.
                                                   return f.database(
                                                       f.files.dir.file("other-old.db"),
                                                       testing::kOldLayout);
                                                 },
                                                 kOldAsNew},
                                        PickCase{"EmptyFileAsOld", Dialog::Old,
                                                 [](Folder& f) { return f.text("empty.db", ""); },
                                                 kEmptyAsOld},
                                        PickCase{"EmptyFileAsNew", Dialog::New,
                                                 [](Folder& f) { return f.text("empty.db", ""); },
                                                 kEmptyAsNew},
                                        PickCase{"TextFileAsOld", Dialog::Old,
                                                 [](Folder& f) {
                                                   // These 24 bytes are fewer than the 100 of an SQLite
                                                   // header, so this covers a file too short to hold
                                                   // one.
                                                   return f.text("notes.db",
                                                                 "my scores are elsewhere\n");
                                                 },
                                                 kNotSqlite},
                                        PickCase{"TextFileAsNew", Dialog::New,
                                                 [](Folder& f) {
                                                   // At 5000 bytes the file is longer than the 100-byte
                                                   // header and even a page of 4096, so its size alone
                                                   // does not give it away; the content has to.
                                                   return f.text("notes.db",
                                                                 std::string(5000, 'x'));
                                                 },
                                                 kNotSqlite},
                                        PickCase{"UnrelatedDatabaseAsOld", Dialog::Old,
                                                 unrelated_database, kNeitherAsOld},
                                        PickCase{"UnrelatedDatabaseAsNew", Dialog::New,
                                                 unrelated_database, kNeitherAsNew},
                                        PickCase{"DatabaseWithoutTablesAsNew", Dialog::New,
                                                 [](Folder& f) {
                                                   // Setting user_version makes SQLite write its header
                                                   // page. Without a write the file would stay at zero
                                                   // bytes and be the case of an empty file, not of a
                                                   // database without tables.
                                                   return f.database(f.files.dir.file("blank.db"),
                                                                     "PRAGMA user_version = 7");
                                                 },
                                                 kNeitherAsNew},
                                        PickCase{"OldFileAgainAsNew", Dialog::New, old_file,
                                                 kSameFile},
                                        PickCase{"OldFileThroughAHardLinkAsNew", Dialog::New,
                                                 [](Folder& f) {
                                                   const std::string link =
                                                       f.files.dir.file("linked.db");
                                                   // A hard link is a second name for the same file,
                                                   // with nothing to resolve: comparing path texts,
                                                   // even after following symbolic links, would take
                                                   // the two for different files.
                                                   fs::create_hard_link(f.files.old_path, link);
                                                   return link;
                                                 },
                                                 kSameFile},
                                        PickCase{"OldFileThroughASymlinkAsNew", Dialog::New,
                                                 [](Folder& f) {
                                                   const std::string link =
                                                       f.sub("elsewhere") + "/new.db";
                                                   // The link has another name and lies in another
                                                   // folder than the old database, so neither part of
                                                   // the path hints at the file it leads to.
                                                   fs::create_symlink(f.files.old_path, link);
                                                   return link;
                                                 },
                                                 kSameFile},
                                        PickCase{
                                            "OldFileThroughAnotherSpellingAsNew", Dialog::New,
                                            [](Folder& f) { return f.sub("sub") + "/.././old.db"; },
                                            kSameFile},
                                        PickCase{"UnreadableOld", Dialog::Old,
                                                 [](Folder& f) {
                                                   // Mode 0 takes away every right, yet root can still
                                                   // read the file, so for root the old layout is
                                                   // recognised and accepted.
                                                   return with_mode(f.files.old_path, 0);
                                                 },
                                                 kRoot ? std::nullopt
                                                       : std::optional<std::string>(kUnreadable)},
                                        PickCase{"UnreadableNew", Dialog::New,
                                                 [](Folder& f) {
                                                   // This file is neither readable nor writable, and
                                                   // the sentence expected is the one about reading:
                                                   // kUnreadable takes precedence over kReadOnly.
                                                   return with_mode(f.files.new_path, 0);
                                                 },
                                                 kRoot ? std::nullopt
                                                       : std::optional<std::string>(kUnreadable)},
                                        PickCase{"ReadOnlyOldIsFine", Dialog::Old,
                                                 [](Folder& f) {
                                                   // Accepted for every account, so the expectation
                                                   // does not depend on kRoot: an old database need not
                                                   // be writable.
                                                   return with_mode(f.files.old_path, 0444);
                                                 },
                                                 std::nullopt},
                                        PickCase{"ReadOnlyNew", Dialog::New,
                                                 [](Folder& f) {
                                                   // The same mode as in the case before, but in the
                                                   // other dialog, where it is a reason to refuse
                                                   // unless the account is root.
                                                   return with_mode(f.files.new_path, 0444);
                                                 },
                                                 kRoot ? std::nullopt
                                                       : std::optional<std::string>(kReadOnly)},
                                        PickCase{"NewInAFolderClosedForWriting", Dialog::New,
                                                 new_file_in_closed_folder,
                                                 kRoot ? std::nullopt
                                                       : std::optional<std::
                                                                           string>(kFolderNotWritable)},
                                        // The journal goes beside the file that the link leads to.
                                        PickCase{"SymlinkToNewInAClosedFolder", Dialog::New,
                                                 [](Folder& f) {
                                                   // The link itself lies in a folder that is writable
                                                   // and only its target's folder is closed, so a check
                                                   // of the folder in the picked path would wrongly
                                                   // find nothing to refuse.
                                                   const std::string link =
                                                       f.files.dir.file("link.db");
                                                   fs::create_symlink(new_file_in_closed_folder(f),
                                                                      link);
                                                   return link;
                                                 },
                                                 kRoot
                                                     ? std::nullopt
                                                     : std::optional<std::string>(
                                                           kFolderNotWritable)},
                                        PickCase{"OldInAClosedFolderIsFine", Dialog::Old,
                                                 [](Folder& f) {
                                                   // The counterpart of NewInAFolderClosedForWriting:
                                                   // the same closed folder is no obstacle for the old
                                                   // database. As there, the copy is made before the
                                                   // folder is closed.
                                                   const std::string folder = f.sub("closed");
                                                   const std::string path = folder + "/old.db";
                                                   fs::copy_file(f.files.old_path, path);
                                                   ::chmod(folder.c_str(), 0555);
                                                   return path;
                                                 },
                                                 std::nullopt},
                                        // Tables that only some items need are no reason to refuse.
                                        PickCase{"OldWithoutCollectionsOrMaps", Dialog::Old,
                                                 [](Folder& f) {
                                                   // Runs on the connection that the folder already
                                                   // holds to its old database, so the file picked is
                                                   // the standard one with two tables fewer.
                                                   f.files.old_db.exec(
                                                       "DROP TABLE collections; DROP TABLE maps");
                                                   return f.files.old_path;
                                                 },
                                                 std::nullopt},
                                        PickCase{"OldWithOnlyItsScores", Dialog::Old,
                                                 [](Folder& f) {
                                                   // Goes one table further than the case before,
                                                   // dropping difficulties as well; the scores alone
                                                   // are enough for the file to pass as an old
                                                   // database.
                                                   f.files.old_db.exec(
                                                       "DROP TABLE collections; DROP TABLE maps; "
                                                       "DROP TABLE difficulties");
                                                   return f.files.old_path;
                                                 },
                                                 std::nullopt},
                                        PickCase{"NewWithoutChartsOrFolders", Dialog::New,
                                                 [](Folder& f) {
                                                   // The new database's counterpart: with charts and
                                                   // folders gone, the file is still accepted.
                                                   f.files.new_db.exec(
                                                       "DROP TABLE charts; DROP TABLE folders");
                                                   return f.files.new_path;
                                                 },
                                                 std::nullopt},
                                        PickCase{"ScoresTableOfNeitherLayoutAsNew", Dialog::New,
                                                 [](Folder& f) {
                                                   // A scores table with just these two columns is
                                                   // accepted, whereas a database without any of the
                                                   // game's tables is refused with kNeitherAsNew. The
                                                   // check thus refuses only what it can tell to be
                                                   // wrong.
                                                   return f.database(f.files.dir.file("scores.db"),
                                                                     "CREATE TABLE scores (score "
                                                                     "INTEGER, timestamp INTEGER)");
                                                 },
                                                 std::nullopt},
                                        PickCase{"MarksOfBothLayoutsAsOld", Dialog::Old,
                                                 [](Folder& f) {
                                                   // Adds a charts table to a complete old database.
                                                   // The mixture must be accepted in the first dialog
                                                   // and not be refused with kNewAsOld.
                                                   f.files.old_db.exec(
                                                       "CREATE TABLE charts (path, hash)");
                                                   return f.files.old_path;
                                                 },
                                                 std::nullopt}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace scorebridge
