// The checks that the dialogs run on a pick: a table of files, each with the
// sentence that refuses it, or none, and a table of pairs that would carry
// nothing over. Every check leaves the folder as it was.

#include "run/database_choice.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "support/answer_within.h"
#include "support/game_layouts.h"
#include "support/lock_holder.h"
#include "support/sentences.h"
#include "text/dialog_text.h"

namespace scorebridge {
namespace {

namespace fs = std::filesystem;

// Calls refuse_as_old_database and refuse_as_new_database on files built in a fresh folder and
// compares the optional sentence they return with the one that a case expects; nullopt means that
// the pick is taken. The Picks suite varies one file, Pairs what two files share, Bounded files
// that could block or never end, and EachHold the lock that a LockHolder keeps. In the first
// three, a case prepares its files, a snapshot is taken, the check runs and the folder is
// compared, so a case's own changes belong to the baseline. The second dialog's check also gets
// the old file's path, because it judges the two files together.
enum class Dialog { Old, New };

using testing::sentence;

// Built during static initialization, in the order written here, so these strings are ready before
// the case tables further down copy them. The tests compare whole sentences, not keys: two keys
// with the same text could not be told apart here.
const std::string kNotSqlite = sentence("not_sqlite");
const std::string kEmptyAsOld = sentence("empty_as_old");
const std::string kEmptyAsNew = sentence("empty_as_new");
const std::string kSameFile = sentence("same_file");
const std::string kNewAsOld = sentence("new_as_old");
const std::string kOldAsNew = sentence("old_as_new");
const std::string kNeitherAsOld = sentence("neither_as_old");
const std::string kNeitherAsNew = sentence("neither_as_new");
const std::string kReadOnly = sentence("read_only");
const std::string kFolderNotWritable = sentence("folder_not_writable");
// The reason is filled in as the system words a refused open, so this matches only if the check
// passes that text on unchanged.
const std::string kUnreadable = sentence("unreadable", {{"reason", "Permission denied"}});
const std::string kInterruptedAsOld = sentence("interrupted_as_old");
const std::string kNewInUse = sentence("new_in_use");
const std::string kOldBeingWritten = sentence("old_being_written");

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

// One song that both files hold, with a score and a collection entry: a pair
// that the checks take.
constexpr const char* kOldSong = R"sql(
  INSERT INTO maps(rowid, path) VALUES (1, 'songs/a');
  INSERT INTO difficulties(rowid, mapid, path) VALUES (1, 1, 'songs/a/exh.ksh');
  INSERT INTO scores(diffid, score, crit, near, miss, gauge, gameflags, timestamp)
    VALUES (1, 9000000, 1000, 20, 3, 0.75, 0, 1700000001);
  INSERT INTO collections(collection, mapid) VALUES ('fav', 1);
)sql";
// Both links to kOldSong are by path: the chart's path equals the old difficulty's path, which
// links the score, and the folder's path equals the old map's path 'songs/a', which links the
// collection entry. Changing a path on one side alone breaks that link.
constexpr const char* kNewSong = R"sql(
  INSERT INTO folders(rowid, path) VALUES (1, 'songs/a');
  INSERT INTO charts(folderid, path, hash) VALUES (1, 'songs/a/exh.ksh', 'hash-a');
)sql";

// The game's files in a folder, holding one song, and the path that a case picks.
struct Folder {
  // Supplies the two databases in their layouts, connections to them for a case's SQL, their paths
  // and the folder around them. Each test builds its own, so a case may drop tables, remove files
  // or close folders without touching another case.
  testing::GameFiles files;
  // Both files need rows, because the checks also look at the contents. With bare layouts, a valid
  // old file would be refused as holding nothing and a valid new file as never scanned, as
  // OldWithNothingToCarry and NewNeverScanned show, and the cases about a single file would fail
  // for the wrong reason.
  Folder() {
    files.old_db.exec(kOldSong);
    files.new_db.exec(kNewSong);
  }
  // Yields the path without a separator at its end; callers append "/name" themselves. A folder
  // that already exists is no error for create_directory, so its path simply comes back.
  std::string sub(const std::string& name) const {
    const std::string path = files.dir.file(name);
    fs::create_directory(path);
    return path;
  }
  // Binary mode keeps a line feed one byte on Windows too. The stream is a temporary, closed at
  // the end of its statement, so the bytes are in the file before the path is returned. Empty
  // content still creates the file, with 0 bytes.
  std::string text(const std::string& name, const std::string& content) const {
    const std::string path = files.dir.file(name);
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  // The connection is a local of this method, so it is gone before the check opens the path. The
  // SQL has to write something: SQLite leaves a new database file at 0 bytes until the first
  // write, and that would be the case of the empty file.
  std::string database(const std::string& path, const std::string& sql) const {
    testing::TestDb db(path);
    db.exec(sql);
    return path;
  }
};

// One file to pick and the answer expected for it. Both PickCheck and BoundedCheck take these
// cases; the second runs the check under a time guard.
struct PickCase {
  // Becomes the end of the test's name, so within a suite it has to be unique and made of letters,
  // digits and underscores. In the Picks suite it is also the key that kPosixOnly is searched for:
  // rename a case in both places, or it runs on Windows again.
  const char* name;
  Dialog dialog;
  // Builds the file to pick; yields its path.
  std::function<std::string(Folder&)> make;
  // The full sentence expected, or nullopt when the check has to take the file.
  std::optional<std::string> refusal;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it a
// failure would show the bytes of the struct instead of the case's name.
void PrintTo(const PickCase& c, std::ostream* os) { *os << c.name; }

// Every entry of the folder (recursively) with its bytes.
std::map<std::string, std::string> snapshot(const std::string& folder) {
  // Keyed by path, so a file that appears or vanishes shows up as a difference just as changed
  // bytes do. That catches a journal left beside a database, and also a journal that the check
  // played back and removed.
  std::map<std::string, std::string> found;
  // The iterator does not descend through symbolic links to folders, which is its default, so the
  // walk stays inside this folder.
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().string();
    // Asks about the target of a link, not the link itself: a link to a database is recorded with
    // the database's bytes. FIFOs, sockets and links to a device get the folder mark and are not
    // opened, since reading a FIFO without a writer would block and /dev/zero has no end.
    if (!entry.is_regular_file()) {
      found[name] = "<folder>";
    } else if (::access(name.c_str(), R_OK) != 0) {
      // The bytes cannot be read here, so the size stands in for them. A file with mode 0 can
      // therefore still be compared before and after the check, though a change that keeps its
      // size would not show.
      found[name] = "<unreadable, " + std::to_string(entry.file_size()) + " bytes>";
    } else {
      found[name] = testing::file_bytes(name);
    }
  }
  return found;
}

// An ordinary account cannot delete entries from a folder of mode 0555, so the owner's rights have
// to come back before the test's folder can be cleared away. Call it after the last snapshot: a
// file that becomes readable again would be recorded by its bytes instead of its size, and the
// comparison would fail.
void make_writable_again(const std::string& folder) {
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // Choosing the overload with an error code keeps a failed change of rights from throwing out
    // of the test; the loop goes on with the next entry.
    std::error_code ignored;
    // fs::permissions follows links, so without this test a link to something outside the folder
    // would have its target's rights changed.
    if (!entry.is_symlink()) {
      fs::permissions(entry.path(),
                      entry.is_directory() ? fs::perms::owner_all
                                           : fs::perms::owner_read | fs::perms::owner_write,
                      ignored);
    }
  }
}

// Adds nothing to the GoogleTest fixture: the whole state of a test is its local Folder.
class PickCheck : public ::testing::TestWithParam<PickCase> {};

// The two results are checked with EXPECT, not ASSERT, so after a wrong sentence the folder is
// still compared and its rights are still restored.
TEST_P(PickCheck, RefusesWithItsSentenceAndChangesNothing) {
#ifdef _WIN32
  // Skips before a Folder exists, so nothing of a case is prepared on a system where its links or
  // permission bits do not work as it needs.
  if (kPosixOnly.count(GetParam().name) > 0) GTEST_SKIP() << "a case for POSIX systems";
#endif
  Folder folder;
  const std::string path = GetParam().make(folder);
  // Taken after the case has made its file, so dropped tables, links and copied journals count as
  // the state that the check must leave alone.
  const auto before = snapshot(folder.files.dir.path());

  // For the first dialog only the picked path is passed, as no new file is chosen yet. For the
  // second, the old path stands for the earlier pick: the same-file cases need it, and so do the
  // comparisons of songs.
  const std::optional<std::string> refusal =
      GetParam().dialog == Dialog::Old ? refuse_as_old_database(path)
                                       : refuse_as_new_database(path, folder.files.old_path);

  EXPECT_EQ(refusal, GetParam().refusal);
  EXPECT_EQ(snapshot(folder.files.dir.path()), before) << "the check changed the folder";
  make_writable_again(folder.files.dir.path());
}

// This and new_file pick the files as Folder made them, so the same function can serve a case that
// is taken and one that is refused: old_file is fine as the old database, but as the new one it is
// the same file again.
std::string old_file(Folder& f) { return f.files.old_path; }
std::string new_file(Folder& f) { return f.files.new_path; }

// Permission bits are looked at when a file is opened, so this affects the handles that the check
// opens later, not a connection that is already open. That is why the case can fill the database
// first and close it to readers or writers afterwards.
std::string with_mode(const std::string& path, mode_t mode) {
  ::chmod(path.c_str(), mode);
  return path;
}

// A copy of the new file in a folder that nobody may create files in.
std::string new_file_in_closed_folder(Folder& f) {
  // The order matters: the copy is made while the folder still accepts new entries, then the
  // folder is closed. Mode 0555 leaves reading and searching, so new.db itself stays readable and
  // keeps its own rights; what fails is creating the journal that SQLite puts beside a database it
  // writes to.
  const std::string folder = f.sub("closed");
  const std::string path = folder + "/new.db";
  fs::copy_file(f.files.new_path, path);
  ::chmod(folder.c_str(), 0555);
  return path;
}

// A copy of the file at `path` as a writer leaves it when it dies in the
// middle of `change`: pages of the change in the file, and beside it the hot
// journal that only a writer plays back.
std::string interrupted_copy(Folder& f, const std::string& path, const std::string& change) {
  // A new name beside the original, so the case picks a file that no connection holds. The lock of
  // `writer` is on the original alone, and a journal counts as hot only when no live writer owns
  // it.
  const std::string copy = f.files.dir.file("interrupted.db");
  testing::TestDb writer(path);
  // A cache of one page forces SQLite to write changed pages to the file before the commit, after
  // saving the originals in the journal. With the usual cache the change could stay in memory, and
  // the copied file would hold nothing to undo. The transaction is left open, because a commit
  // would delete the journal.
  writer.exec("PRAGMA cache_size=1; BEGIN; " + change);
  fs::copy_file(path, copy);
  // SQLite finds a journal by name alone, the database's path plus "-journal", so the copy's
  // journal has to be named after the copy. The writer does nothing between the two copies, so
  // both show the same moment.
  fs::copy_file(path + "-journal", copy + "-journal");
  // Puts the original back as it was, so only the copy is left in the interrupted state. In the
  // second dialog's case the untouched old file is still read for comparison.
  writer.exec("ROLLBACK");
  return copy;
}

// A prefix for an INSERT ... SELECT: n counts from 1, and a row is added while i < 2000, so the
// last is 2000 and there are 2000 rows. At 200 bytes each, as both callers use it, that makes
// 400,000 bytes, far more than a cache of one page holds.
constexpr const char* kManyRows =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) ";

// The rows carry nothing but a blob of 200 zero bytes, for the change only needs bulk. The
// expected answer is a refusal: the old file is only read, and a reader cannot play the journal
// back.
std::string interrupted_old(Folder& f) {
  return interrupted_copy(
      f, f.files.old_path,
      std::string(kManyRows) + "INSERT INTO scores(hitstats) SELECT zeroblob(200) FROM n");
}

// Pads each number with zeros to 200 digits, so the paths are as bulky as the blobs above and
// still all different. Here the interrupted state is no reason to refuse.
std::string interrupted_new(Folder& f) {
  return interrupted_copy(
      f, f.files.new_path,
      std::string(kManyRows) + "INSERT INTO folders(path) SELECT printf('%0200d', i) FROM n");
}

// A sound SQLite file with a table of neither layout. It separates "not SQLite" from "SQLite, but
// not the game's", and each dialog has its own sentence for the latter.
std::string unrelated_database(Folder& f) {
  return f.database(f.files.dir.file("notes.db"), "CREATE TABLE notes (day TEXT, text TEXT)");
}

// The cases run from the plain layouts over wrong contents, the same file twice and missing rights
// to layouts with tables missing or added. A refusal that depends on permission bits becomes
// nullopt when kRoot is set. The last argument names each test after its case.
INSTANTIATE_TEST_SUITE_P(Picks, PickCheck,
                         ::testing::Values(PickCase{"OldLayoutAsOld", Dialog::Old, old_file,
                                                    std::nullopt},
                                           // Only a writer can undo the change: the run, which
                                           // writes to the new file, does so as the game would.
                                           PickCase{"InterruptedOldAsOld", Dialog::Old,
                                                    interrupted_old, kInterruptedAsOld},
                                           PickCase{"InterruptedNewAsNew", Dialog::New,
                                                    interrupted_new, std::nullopt},
                                           PickCase{"NewLayoutAsNew", Dialog::New, new_file,
                                                    std::nullopt},
                                           PickCase{"NewLayoutAsOld", Dialog::Old, new_file,
                                                    kNewAsOld},
                                           PickCase{"OldLayoutAsNew", Dialog::New,
                                                    [](Folder& f) {
                                                      // A second old database under another name. Picking
                                                      // the folder's own old.db here would be answered
                                                      // with the same-file sentence, and the layout would
                                                      // not be tested.
                                                      return f.database(
                                                          f.files.dir.file("other-old.db"),
                                                          testing::kOldLayout);
                                                    },
                                                    kOldAsNew},
                                           PickCase{
                                               "EmptyFileAsOld", Dialog::Old,
                                               [](Folder& f) { return f.text("empty.db", ""); },
                                               kEmptyAsOld},
                                           PickCase{
                                               "EmptyFileAsNew", Dialog::New,
                                               [](Folder& f) { return f.text("empty.db", ""); },
                                               kEmptyAsNew},
                                           PickCase{"TextFileAsOld", Dialog::Old,
                                                    [](Folder& f) {
                                                      // 24 bytes, less than the 100 bytes of an SQLite
                                                      // header, so the check has to cope with a file that
                                                      // ends before a header would.
                                                      return f.text("notes.db",
                                                                    "my scores are elsewhere\n");
                                                    },
                                                    kNotSqlite},
                                           PickCase{"TextFileAsNew", Dialog::New,
                                                    [](Folder& f) {
                                                      // 5000 bytes, longer than the SQLite header, so the
                                                      // length alone cannot rule the file out; the missing
                                                      // "SQLite format 3" at its start has to.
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
                                                      // Setting user_version forces SQLite to write its
                                                      // header, which gives a real database without a
                                                      // single table. Without that write the file would
                                                      // stay at 0 bytes and get the sentence for an empty
                                                      // file.
                                                      return f.database(
                                                          f.files.dir.file("blank.db"),
                                                          "PRAGMA user_version = 7");
                                                    },
                                                    kNeitherAsNew},
                                           PickCase{"OldFileAgainAsNew", Dialog::New, old_file,
                                                    kSameFile},
                                           PickCase{"OldFileThroughAHardLinkAsNew", Dialog::New,
                                                    [](Folder& f) {
                                                      const std::string link =
                                                          f.files.dir.file("linked.db");
                                                      // Two directory entries for one file, neither of
                                                      // them a link to the other. Comparing paths, even
                                                      // resolved ones, would not show that they are the
                                                      // same; the identity of the file itself has to be
                                                      // compared.
                                                      fs::create_hard_link(f.files.old_path, link);
                                                      return link;
                                                    },
                                                    kSameFile},
                                           PickCase{"OldFileThroughASymlinkAsNew", Dialog::New,
                                                    [](Folder& f) {
                                                      const std::string link =
                                                          f.sub("elsewhere") + "/new.db";
                                                      // The link sits in another folder and is called
                                                      // new.db, so neither the folder nor the name hints
                                                      // at the old file; only following the link does.
                                                      fs::create_symlink(f.files.old_path, link);
                                                      return link;
                                                    },
                                                    kSameFile},
                                           PickCase{"OldFileThroughAnotherSpellingAsNew",
                                                    Dialog::New,
                                                    [](Folder& f) {
                                                      // The subfolder has to exist, or the system could
                                                      // not resolve the ".." after it. The path goes into
                                                      // sub, back out and through ".", and ends at old.db:
                                                      // the same file with a different text.
                                                      return f.sub("sub") + "/.././old.db";
                                                    },
                                                    kSameFile},
                                           PickCase{"UnreadableOld", Dialog::Old,
                                                    [](Folder& f) {
                                                      // Mode 0 takes away even the owner's right to read.
                                                      // The snapshot then records only this file's size,
                                                      // and the check has to give the system's own reason.
                                                      return with_mode(f.files.old_path, 0);
                                                    },
                                                    kRoot
                                                        ? std::nullopt
                                                        : std::optional<std::string>(kUnreadable)},
                                           PickCase{"UnreadableNew", Dialog::New,
                                                    [](Folder& f) {
                                                      return with_mode(f.files.new_path, 0);
                                                    },
                                                    kRoot
                                                        ? std::nullopt
                                                        : std::optional<std::string>(kUnreadable)},
                                           PickCase{"ReadOnlyOldIsFine", Dialog::Old,
                                                    [](Folder& f) {
                                                      // Reading is enough for the old file. The same mode
                                                      // on the new file, in ReadOnlyNew, is refused,
                                                      // because the run writes there.
                                                      return with_mode(f.files.old_path, 0444);
                                                    },
                                                    std::nullopt},
                                           PickCase{"ReadOnlyNew", Dialog::New,
                                                    [](Folder& f) {
                                                      return with_mode(f.files.new_path, 0444);
                                                    },
                                                    kRoot
                                                        ? std::nullopt
                                                        : std::optional<std::string>(kReadOnly)},
                                           PickCase{
                                               "NewInAFolderClosedForWriting", Dialog::New,
                                               new_file_in_closed_folder, kRoot ? std::nullopt : std::optional<std::string>(kFolderNotWritable)},
                                           // The journal goes beside the file that the link leads
                                           // to.
                                           PickCase{"SymlinkToNewInAClosedFolder", Dialog::New,
                                                    [](Folder& f) {
                                                      const std::string link =
                                                          f.files.dir.file("link.db");
                                                      // The inner call runs first and yields the path of
                                                      // the copy in the closed folder; the link to it is
                                                      // made in the outer folder, which can still be
                                                      // written to. A check that tested the folder of the
                                                      // picked path would take this file, so the link has
                                                      // to be resolved first.
                                                      fs::create_symlink(
                                                          new_file_in_closed_folder(f), link);
                                                      return link;
                                                    },
                                                    kRoot
                                                        ? std::nullopt
                                                        : std::optional<std::string>(
                                                              kFolderNotWritable)},
                                           PickCase{"OldInAClosedFolderIsFine", Dialog::Old,
                                                    [](Folder& f) {
                                                      const std::string folder = f.sub("closed");
                                                      const std::string path = folder + "/old.db";
                                                      // Copied before the folder is closed, for the same
                                                      // reason as the new file's copy. Reading a database
                                                      // that no writer has interrupted needs no journal,
                                                      // so a folder closed for writing is no obstacle
                                                      // here.
                                                      fs::copy_file(f.files.old_path, path);
                                                      ::chmod(folder.c_str(), 0555);
                                                      return path;
                                                    },
                                                    std::nullopt},
                                           // Tables that only some items need are no reason to
                                           // refuse.
                                           PickCase{
                                               "OldWithoutCollectionsOrMaps", Dialog::Old,
                                               [](Folder& f) {
                                                 // The score from kOldSong stays, so there is still
                                                 // something to carry over.
                                                 f.files.old_db.exec(
                                                     "DROP TABLE collections; DROP TABLE maps");
                                                 return f.files.old_path;
                                               },
                                               std::nullopt},
                                           PickCase{"OldWithOnlyItsScores", Dialog::Old,
                                                    [](Folder& f) {
                                                      // With the difficulties gone, the score's diffid
                                                      // leads to no path. The first dialog takes the file
                                                      // all the same: whether the score links to a song is
                                                      // a question for the pair.
                                                      f.files.old_db.exec(
                                                          "DROP TABLE collections; DROP TABLE "
                                                          "maps; "
                                                          "DROP TABLE difficulties");
                                                      return f.files.old_path;
                                                    },
                                                    std::nullopt},
                                           PickCase{"NewWithoutChartsOrFolders", Dialog::New,
                                                    [](Folder& f) {
                                                      // What remains has to be enough not to count as a
                                                      // foreign database. Without charts, the check cannot
                                                      // say that the game never scanned its songs either,
                                                      // so it must not use that sentence.
                                                      f.files.new_db.exec(
                                                          "DROP TABLE charts; DROP TABLE folders");
                                                      return f.files.new_path;
                                                    },
                                                    std::nullopt},
                                           PickCase{"ScoresTableOfNeitherLayoutAsNew", Dialog::New,
                                                    [](Folder& f) {
                                                      // Unlike the notes table, a table called scores is
                                                      // close enough to the game's that neither layout can
                                                      // be ruled out. The check refuses only what it can
                                                      // tell, so this file is taken.
                                                      return f.database(
                                                          f.files.dir.file("scores.db"),
                                                          "CREATE TABLE scores (score "
                                                          "INTEGER, timestamp INTEGER)");
                                                    },
                                                    std::nullopt},
                                           PickCase{"MarksOfBothLayoutsAsOld", Dialog::Old,
                                                    [](Folder& f) {
                                                      // Adds a charts table, which the new layout has, to
                                                      // a complete old layout. With marks of both, the
                                                      // file must not be refused as the new database;
                                                      // compare NewLayoutAsOld, where the old marks are
                                                      // missing.
                                                      f.files.old_db.exec(
                                                          "CREATE TABLE charts (path, hash)");
                                                      return f.files.old_path;
                                                    },
                                                    std::nullopt}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// This one is decided by the old file alone, in the first dialog. The two after it need both files
// and belong to the second.
const std::string kNothingToCarry = sentence("old_holds_nothing");
const std::string kNoSongs = sentence("new_unscanned");
// The answer when no item links and neither a moved folder nor another case explains it. Chart
// file names do not count as a shared song: 'exh.ksh' under both Nova_Echo-00051 and Zephyr still
// ends here.
const std::string kNoSongShared = sentence("no_song_in_common");

// The refusal for a moved songs folder; a folder too long for a dialog is
// named by its start and its end.
std::string moved(const std::string& old_name, const std::string& new_name) {
  // The names expected are the deepest folders that hold the songs found on both sides. Songs in
  // pack-000 and pack-001 give ...\songs, although Games\game above it is alike on both sides too.
  // With a single match it is that song's parent: Nova_Echo-00051 alone gives ...\songs\pack-001.
  // The same shortening that the message uses is applied here, so a test with a long name must
  // spell out the short form to prove it.
  return sentence("songs_folder_moved",
                  {{"old", text::dialog_name(old_name)}, {"new", text::dialog_name(new_name)}});
}

// The refusal for a songs folder whose paths differ in the letters' case alone.
std::string case_differs(const std::string& old_name, const std::string& new_name) {
  // Two names can be equal here: in UnixSongsInAnotherCase only the songs below the folder differ,
  // Aurora against aurora. In the lower-case Windows library, pack-000\aurora matches letter for
  // letter below the songs folder, yet the pair expected is C:\Game\Songs and c:\game\songs, so
  // that match must not be reported as a move.
  return sentence("songs_folder_case",
                  {{"old", text::dialog_name(old_name)}, {"new", text::dialog_name(new_name)}});
}

// A pair of files in the game's layouts, empty but for what a case adds.
struct PairCase {
  // Ends the test's name, so it follows GoogleTest's rules for names: unique in the suite, with
  // letters, digits and underscores only.
  const char* name;
  Dialog dialog;
  // Runs on the bare old layout; "" leaves it without rows. A case may recreate a table to control
  // storage: in an untyped scores table, diffid keeps 1.0 as a real and '1' as text, neither of
  // which counts as a readable id. 4294967297 is 2^32 + 1, which cut to 32 bits would be 1 and
  // would wrongly link the score.
  const char* old_sql;
  // Runs on the bare new layout, and its column types matter. In a NUMERIC path column '100' is
  // stored as the number 100, and comparing '1e2' with it converts that text to 100 as well, so
  // they link; in the TEXT column '100' and '1e2' are different strings. For cases of the first
  // dialog the new file is filled but not passed to the check.
  const char* new_sql;
  // The sentence expected, or nullopt when one item links or the check cannot tell.
  std::optional<std::string> refusal;
};

void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

// Works on bare layouts, unlike PickCheck, whose Folder already holds a song that links: that song
// would hide the refusals tested here.
class PairCheck : public ::testing::TestWithParam<PairCase> {};

// Both databases are filled before the snapshot, through connections that stay in scope during the
// check. No case here changes permissions, so nothing has to be restored at the end.
TEST_P(PairCheck, RefusesAPairThatWouldCarryNothing) {
  testing::GameFiles files;
  files.old_db.exec(GetParam().old_sql);
  files.new_db.exec(GetParam().new_sql);
  const auto before = snapshot(files.dir.path());

  // The first dialog's cases look at the old file by itself; the others ask whether at least one
  // score or collection entry of the old file finds its song in the new one.
  const std::optional<std::string> refusal =
      GetParam().dialog == Dialog::Old ? refuse_as_old_database(files.old_path)
                                       : refuse_as_new_database(files.new_path, files.old_path);

  EXPECT_EQ(refusal, GetParam().refusal);
  EXPECT_EQ(snapshot(files.dir.path()), before) << "the check changed the folder";
}

// Old songs: a score on each chart, an entry for each folder.
constexpr const char* kOldWindowsSongs = R"sql(
  INSERT INTO maps(rowid, path) VALUES
    (1, 'C:\Users\player\Games\game\songs\pack-000\Aurora_Drift-00000'),
    (2, 'C:\Users\player\Games\game\songs\pack-001\Nova_Echo-00051');
  INSERT INTO difficulties(rowid, mapid, path) VALUES
    (1, 1, 'C:\Users\player\Games\game\songs\pack-000\Aurora_Drift-00000\exh.ksh'),
    (2, 2, 'C:\Users\player\Games\game\songs\pack-001\Nova_Echo-00051\exh.ksh');
  INSERT INTO scores(diffid, score, crit, near, miss, gauge, gameflags, timestamp)
    VALUES (1, 9000000, 1000, 20, 3, 0.75, 0, 1700000001),
           (2, 8000000, 900, 40, 9, 0.5, 0, 1700000002);
  INSERT INTO collections(collection, mapid) VALUES ('fav', 1), ('fav', 2);
)sql";
// Two songs with different chart names, each with a score and an entry, so a case can fill charts,
// folders or both and still have something to match. Two songs are needed to name the songs folder
// itself: their deepest common folder is /home/player/.local/share/game/songs, where one song
// gives only its own parent.
constexpr const char* kOldUnixSongs = R"sql(
  INSERT INTO maps(rowid, path) VALUES (1, '/home/player/.local/share/game/songs/Aurora'),
                                       (2, '/home/player/.local/share/game/songs/Nova');
  INSERT INTO difficulties(rowid, mapid, path) VALUES
    (1, 1, '/home/player/.local/share/game/songs/Aurora/exh.ksh'),
    (2, 2, '/home/player/.local/share/game/songs/Nova/adv.ksh');
  INSERT INTO scores(diffid, score, crit, near, miss, gauge, gameflags, timestamp)
    VALUES (1, 9000000, 1000, 20, 3, 0.75, 0, 1700000001),
           (2, 8000000, 900, 40, 9, 0.5, 0, 1700000002);
  INSERT INTO collections(collection, mapid) VALUES ('fav', 1), ('fav', 2);
)sql";

// Ids outside the 32-bit range mark rows that cannot be read: -2147483649 is one below the lowest
// value, 2147483648 one above the highest. Where two rows share a path, the lower rowid comes
// first and decides: an unreadable first row means no link even if the second is good, and a good
// first row links whatever follows. Windows paths stand with single backslashes in the raw strings
// and doubled ones in ordinary literals; a mix-up would change the path without an error.
INSTANTIATE_TEST_SUITE_P(
    Pairs, PairCheck,
    ::testing::Values(
        // The first dialog: something to carry, or nothing.
        PairCase{"OldWithNothingToCarry", Dialog::Old, "", "", kNothingToCarry},
        PairCase{"OldWithOnlyAScore", Dialog::Old,
                 "INSERT INTO scores(diffid, score, timestamp) VALUES (1, 1, 1)", "", std::nullopt},
        PairCase{"OldWithOnlyAnEntry", Dialog::Old,
                 "INSERT INTO collections(collection, mapid) VALUES ('fav', 1)", "", std::nullopt},
        PairCase{"OldWithoutCollectionsTableAndNoScores", Dialog::Old, "DROP TABLE collections", "",
                 std::nullopt},
        // The second dialog: a new database that was never scanned.
        PairCase{"NewNeverScanned", Dialog::New, kOldSong, "", kNoSongs},
        PairCase{"NewWithFoldersButNoCharts", Dialog::New, kOldSong,
                 "INSERT INTO folders(rowid, path) VALUES (1, 'songs/a')", std::nullopt},
        PairCase{"NewWithoutFoldersTableAndNoCharts", Dialog::New, kOldSong, "DROP TABLE folders",
                 std::nullopt},
        // One item that links is enough.
        PairCase{"OneScoreLinksOfMany", Dialog::New, R"sql(
           INSERT INTO difficulties(rowid, path) VALUES (1, 'songs/a/exh.ksh'),
                                                        (2, 'songs/gone/exh.ksh');
           INSERT INTO scores(diffid, timestamp) VALUES (2, 1), (2, 2), (2, 3), (1, 4), (2, 5);
           INSERT INTO maps(rowid, path) VALUES (1, 'songs/gone');
           INSERT INTO collections(collection, mapid) VALUES ('fav', 1);)sql",
                 kNewSong, std::nullopt},
        PairCase{"OnlyAnEntryLinks", Dialog::New, R"sql(
           INSERT INTO difficulties(rowid, path) VALUES (1, 'songs/gone/exh.ksh');
           INSERT INTO scores(diffid, timestamp) VALUES (1, 1);
           INSERT INTO maps(rowid, path) VALUES (1, 'songs/a');
           INSERT INTO collections(collection, mapid) VALUES ('fav', 1);)sql",
                 "INSERT INTO folders(rowid, path) VALUES (7, 'songs/a');"
                 "INSERT INTO charts(path, hash) VALUES ('songs/other/exh.ksh', 'h')",
                 std::nullopt},
        // The songs folder moved: the same paths below it.
        PairCase{"WindowsSongsFolderMovedToAnotherDrive", Dialog::New, kOldWindowsSongs, R"sql(
           INSERT INTO folders(rowid, path) VALUES
             (1, 'D:\Games\game\songs\pack-000\Aurora_Drift-00000'),
             (2, 'D:\Games\game\songs\pack-001\Nova_Echo-00051');
           INSERT INTO charts(path, hash) VALUES
             ('D:\Games\game\songs\pack-000\Aurora_Drift-00000\exh.ksh', 'h1'),
             ('D:\Games\game\songs\pack-001\Nova_Echo-00051\exh.ksh', 'h2');)sql",
                 moved("C:\\Users\\player\\Games\\game\\songs", "D:\\Games\\game\\songs")},
        PairCase{"UnixSongsFolderMoved", Dialog::New, kOldUnixSongs, R"sql(
           INSERT INTO folders(rowid, path) VALUES (1, '/mnt/music/game/songs/Aurora'),
                                                   (2, '/mnt/music/game/songs/Nova');
           INSERT INTO charts(path, hash) VALUES
             ('/mnt/music/game/songs/Aurora/exh.ksh', 'h1'),
             ('/mnt/music/game/songs/Nova/adv.ksh', 'h2');)sql",
                 moved("/home/player/.local/share/game/songs", "/mnt/music/game/songs")},
        PairCase{"OnlyTheChartsTellTheMove", Dialog::New, kOldUnixSongs, R"sql(
           INSERT INTO charts(path, hash) VALUES
             ('/srv/songs/Aurora/exh.ksh', 'h1'), ('/srv/songs/Nova/adv.ksh', 'h2'),
             ('/srv/songs/Zephyr/exh.ksh', 'h3');)sql",
                 moved("/home/player/.local/share/game/songs", "/srv/songs")},
        PairCase{"OnlyTheCollectionsTellTheMove", Dialog::New, R"sql(
           INSERT INTO maps(rowid, path) VALUES (1, 'C:\game\songs\Aurora'),
                                                (2, 'C:\game\songs\Nova');
           INSERT INTO collections(collection, mapid) VALUES ('fav', 1), ('fav', 2);)sql",
                 "INSERT INTO folders(path) VALUES ('E:\\songs\\Aurora'), ('E:\\songs\\Nova')",
                 moved("C:\\game\\songs", "E:\\songs")},
        PairCase{"SongsFolderMovedFromTheDriveRoot", Dialog::New, R"sql(
           INSERT INTO maps(rowid, path) VALUES (1, 'C:\Aurora'), (2, 'C:\Nova');
           INSERT INTO collections(collection, mapid) VALUES ('fav', 1), ('fav', 2);)sql",
                 "INSERT INTO folders(path) VALUES ('D:\\songs\\Aurora'), ('D:\\songs\\Nova')",
                 moved("C:\\", "D:\\songs")},
        PairCase{"OneSongOfTheMovedFolderIsEnough", Dialog::New, kOldWindowsSongs, R"sql(
           INSERT INTO charts(path, hash) VALUES
             ('D:\songs\pack-001\Nova_Echo-00051\exh.ksh', 'h2'),
             ('D:\songs\pack-001\Zephyr_Ion-00052\exh.ksh', 'h3');)sql",
                 moved("C:\\Users\\player\\Games\\game\\songs\\pack-001", "D:\\songs\\pack-001")},
        // Nothing shared, and no move explains it.
        PairCase{"AnotherPlayersSongs", Dialog::New, kOldUnixSongs, R"sql(
           INSERT INTO folders(path) VALUES ('/mnt/music/game/songs/Zephyr');
           INSERT INTO charts(path, hash) VALUES ('/mnt/music/game/songs/Zephyr/exh.ksh', 'h');)sql",
                 kNoSongShared},
        PairCase{"OnlyChartFileNamesInCommon", Dialog::New, kOldWindowsSongs, R"sql(
           INSERT INTO charts(path, hash) VALUES ('D:\songs\Zephyr\exh.ksh', 'h1'),
                                                 ('D:\songs\Ion\exh.ksh', 'h2');)sql",
                 kNoSongShared},
        // Either separator stands for the other: a move between Windows and Unix.
        PairCase{"OtherSeparatorsBelowTheMovedFolder", Dialog::New, kOldWindowsSongs, R"sql(
           INSERT INTO charts(path, hash) VALUES
             ('/games/songs/pack-000/Aurora_Drift-00000/exh.ksh', 'h1');)sql",
                 moved("C:\\Users\\player\\Games\\game\\songs\\pack-000", "/games/songs/pack-000")},
        PairCase{"SongsFolderMovedFromWindowsToUnix", Dialog::New, R"sql(
           INSERT INTO maps(rowid, path) VALUES (1, 'C:\Users\me\game\songs\pack\song'),
                                                (2, 'C:\Users\me\game\songs\other\tune');
           INSERT INTO difficulties(rowid, mapid, path) VALUES
             (1, 1, 'C:\Users\me\game\songs\pack\song\x.ksh'),
             (2, 2, 'C:\Users\me\game\songs\other\tune\y.ksh');
           INSERT INTO scores(diffid, timestamp) VALUES (1, 1), (2, 2);
           INSERT INTO collections(collection, mapid) VALUES ('fav', 1);)sql",
                 R"sql(
           INSERT INTO folders(rowid, path) VALUES (1, '/home/me/game/songs/pack/song'),
                                                   (2, '/home/me/game/songs/other/tune');
           INSERT INTO charts(path, hash) VALUES ('/home/me/game/songs/pack/song/x.ksh', 'h1'),
                                                 ('/home/me/game/songs/other/tune/y.ksh', 'h2');)sql",
                 moved("C:\\Users\\me\\game\\songs", "/home/me/game/songs")},
        PairCase{"SongsFolderMovedFromUnixToWindows", Dialog::New, kOldUnixSongs, R"sql(
           INSERT INTO folders(path) VALUES ('D:\game\songs\Aurora'), ('D:\game\songs\Nova');
           INSERT INTO charts(path, hash) VALUES ('D:\game\songs\Aurora\exh.ksh', 'h1'),
                                                 ('D:\game\songs\Nova\adv.ksh', 'h2');)sql",
                 moved("/home/player/.local/share/game/songs", "D:\\game\\songs")},
        // Found exactly as the run's lookups find: the new column's collation
        // and affinity decide.
        PairCase{"NoCaseChartPathsLinkInAnotherCase", Dialog::New, kOldSong, R"sql(
           DROP TABLE charts; CREATE TABLE charts (folderid INTEGER, path TEXT COLLATE NOCASE,
                                                  hash TEXT);
           INSERT INTO charts(path, hash) VALUES ('SONGS/A/EXH.KSH', 'h');)sql",
                 std::nullopt},
        PairCase{"NoCaseFolderPathsLinkInAnotherCase", Dialog::New, kOldSong, R"sql(
           DROP TABLE folders; CREATE TABLE folders (path TEXT COLLATE NOCASE, lwt INTEGER);
           INSERT INTO folders(path) VALUES ('Songs/A');)sql",
                 std::nullopt},
        PairCase{"BinaryPathsInAnotherCaseDoNotLink", Dialog::New, kOldSong,
                 "INSERT INTO charts(path, hash) VALUES ('SONGS/A/EXH.KSH', 'h');"
                 "INSERT INTO folders(path) VALUES ('Songs/A')",
                 case_differs("songs", "SONGS")},
        // A Windows library whose game stored its paths in lower case: the
        // songs below pack-000 have names in lower case already, and once
        // made the refusal name that pack's folder as a moved songs folder.
        PairCase{"WindowsSongsStoredInLowerCase", Dialog::New, R"sql(
           INSERT INTO maps(rowid, path) VALUES
             (1, 'C:\Game\Songs\pack-000\aurora'), (2, 'C:\Game\Songs\Pack B\Nova'),
             (3, 'C:\Game\Songs\Pack B\Zephyr'), (4, 'C:\Game\Songs\Pack C\Ion');
           INSERT INTO difficulties(rowid, mapid, path) VALUES
             (1, 1, 'C:\Game\Songs\pack-000\aurora\exh.ksh'),
             (2, 2, 'C:\Game\Songs\Pack B\Nova\exh.ksh'),
             (3, 3, 'C:\Game\Songs\Pack B\Zephyr\adv.ksh'),
             (4, 4, 'C:\Game\Songs\Pack C\Ion\exh.ksh');
           INSERT INTO scores(diffid, timestamp) VALUES (1, 1), (2, 2), (3, 3), (4, 4);
           INSERT INTO collections(collection, mapid) VALUES ('fav', 2);)sql",
                 R"sql(
           INSERT INTO folders(rowid, path) VALUES
             (1, 'c:\game\songs\pack-000\aurora'), (2, 'c:\game\songs\pack b\nova'),
             (3, 'c:\game\songs\pack b\zephyr'), (4, 'c:\game\songs\pack c\ion');
           INSERT INTO charts(path, hash) VALUES
             ('c:\game\songs\pack-000\aurora\exh.ksh', 'h1'),
             ('c:\game\songs\pack b\nova\exh.ksh', 'h2'),
             ('c:\game\songs\pack b\zephyr\adv.ksh', 'h3'),
             ('c:\game\songs\pack c\ion\exh.ksh', 'h4');)sql",
                 case_differs("C:\\Game\\Songs", "c:\\game\\songs")},
        PairCase{"UnixSongsInAnotherCase", Dialog::New, kOldUnixSongs, R"sql(
           INSERT INTO folders(path) VALUES ('/home/player/.local/share/game/songs/aurora'),
                                            ('/home/player/.local/share/game/songs/nova');
           INSERT INTO charts(path, hash) VALUES
             ('/home/player/.local/share/game/songs/aurora/exh.ksh', 'h1'),
             ('/home/player/.local/share/game/songs/nova/adv.ksh', 'h2');)sql",
                 case_differs("/home/player/.local/share/game/songs",
                              "/home/player/.local/share/game/songs")},
        PairCase{"NumericChartPathLinksByValue", Dialog::New, R"sql(
           INSERT INTO difficulties(rowid, path) VALUES (1, '1e2');
           INSERT INTO scores(diffid, timestamp) VALUES (1, 1);)sql",
                 R"sql(DROP TABLE charts; CREATE TABLE charts (path NUMERIC, hash TEXT);
           INSERT INTO charts(path, hash) VALUES ('100', 'h');)sql",
                 std::nullopt},
        PairCase{"TextChartPathDoesNotLinkByValue", Dialog::New, R"sql(
           INSERT INTO difficulties(rowid, path) VALUES (1, '1e2');
           INSERT INTO scores(diffid, timestamp) VALUES (1, 1);)sql",
                 "INSERT INTO charts(path, hash) VALUES ('100', 'h')", kNoSongShared},
        PairCase{"NumericOldPathIsNoTextAndLinksNothing", Dialog::New, R"sql(
           DROP TABLE difficulties; CREATE TABLE difficulties (mapid INTEGER, path NUMERIC);
           INSERT INTO difficulties(rowid, path) VALUES (1, '100'), (2, 'songs/gone/exh.ksh');
           INSERT INTO scores(diffid, timestamp) VALUES (1, 1), (2, 2);)sql",
                 "INSERT INTO charts(path, hash) VALUES ('100', 'h')", kNoSongShared},
        // Items that the run cannot read link nothing.
        PairCase{"ScoresWhoseChartIdTheRunCannotRead", Dialog::New, R"sql(
           DROP TABLE scores; CREATE TABLE scores (score, timestamp, diffid);
           INSERT INTO difficulties(rowid, path) VALUES (1, 'songs/a/exh.ksh'),
             (4294967297, 'songs/a/exh.ksh'), (2, 'songs/gone/exh.ksh');
           INSERT INTO scores(diffid, timestamp) VALUES (1.0, 1), ('1', 2), (4294967297, 3),
                                                        (2, 4);)sql",
                 kNewSong, kNoSongShared},
        PairCase{"ChartWhoseHashTheRunCannotRead", Dialog::New, kOldSong,
                 "INSERT INTO charts(path, hash) VALUES ('songs/a/exh.ksh', NULL);"
                 "INSERT INTO folders(rowid, path) VALUES (4294967296, 'songs/a')",
                 kNoSongShared},
        // Of several songs at one path, the run takes the one its lookup yields first.
        PairCase{"SharedPathsWhoseFirstSongsTheRunCannotRead", Dialog::New, kOldSong,
                 "INSERT INTO charts(rowid, path, hash) VALUES (1, 'songs/a/exh.ksh', X'00'),"
                 "(2, 'songs/a/exh.ksh', 'h');"
                 "INSERT INTO folders(rowid, path) VALUES (-2147483649, 'songs/a'),"
                 "(2, 'songs/a')",
                 kNoSongShared},
        PairCase{"SharedPathsWhoseFirstSongsTheRunCanRead", Dialog::New, kOldSong,
                 "INSERT INTO charts(rowid, path, hash) VALUES (1, 'songs/a/exh.ksh', 'h'),"
                 "(2, 'songs/a/exh.ksh', X'00');"
                 "INSERT INTO folders(rowid, path) VALUES (1, 'songs/a'),"
                 "(2147483648, 'songs/a')",
                 std::nullopt},
        PairCase{"EntriesOfAnUnreadableCollectionName", Dialog::New, R"sql(
           INSERT INTO maps(rowid, path) VALUES (1, 'songs/a'), (2, 'songs/gone');
           INSERT INTO collections(collection, mapid) VALUES (NULL, 1), ('fav', 2);)sql",
                 kNewSong, kNoSongShared},
        // What cannot be told is taken.
        PairCase{"ItemsWithoutPathsInTheOldDatabase", Dialog::New,
                 "INSERT INTO scores(diffid, timestamp) VALUES (5, 1)", kNewSong, std::nullopt},
        PairCase{"NewChartsWithoutHashColumn", Dialog::New, kOldSong,
                 "DROP TABLE charts; CREATE TABLE charts (path TEXT);"
                 "INSERT INTO charts VALUES ('songs/other/exh.ksh')",
                 std::nullopt},
        PairCase{"OldScoresWithoutDifficulties", Dialog::New,
                 "INSERT INTO scores(diffid, timestamp) VALUES (1, 1); DROP TABLE difficulties",
                 kNewSong, std::nullopt}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

#ifndef _WIN32
// One sentence covers FIFOs, sockets and devices, whichever dialog picked them.
const std::string kNotAFile = sentence("not_a_file");

// Nobody opens the other end, so a plain open for reading would wait forever. Mode 0600 lets the
// owner read and write, so missing rights cannot be the reason for a refusal. mkfifo does not
// replace an existing entry; the name has to be free.
std::string fifo(const std::string& path) {
  ::mkfifo(path.c_str(), 0600);
  return path;
}

std::string socket_file(Folder& f) {
  const std::string path = f.files.dir.file("socket.db");
  // The braces set the whole structure to zero, which the copy of the path relies on.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copies at most one byte less than the array holds, so a zero from the initialization always
  // ends the path. The folder's path has to be short enough to fit.
  path.copy(address.sun_path, sizeof(address.sun_path) - 1);
  // Binding creates the entry in the folder, and closing the descriptor does not remove it. What
  // stays is a socket file that nobody listens on, which the check has to recognize by its type.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  ::close(fd);
  return path;
}

// The old file gone, a FIFO in its place, before the second pick.
std::string fifo_in_the_old_files_place(Folder& f) {
  // The name has to be freed first, or mkfifo would fail and leave the database there. The case
  // then picks the sound new file: the trap is the old path, which the second check also looks at.
  fs::remove(f.files.old_path);
  fifo(f.files.old_path);
  return f.files.new_path;
}

// A view that never yields a row: a recursive query with no end.
std::string endless_view(const std::string& name, const std::string& columns) {
  // The table goes first, since a view cannot take a name in use. The recursion counts upwards
  // from 1 and the filter asks for i < 0, so even a query for a single row never gets one.
  // `columns` gives the view the column names that the check's queries ask for.
  return "DROP TABLE " + name + "; CREATE VIEW " + name + " AS WITH RECURSIVE n(i) AS (SELECT 1 " +
         "UNION ALL SELECT i + 1 FROM n) SELECT " + columns + " FROM n WHERE i < 0;";
}

// `count` folders named f, as SQL text.
std::string deep_folders_sql(int count) {
  // For a count of 3: zeroblob(3) is three zero bytes, hex makes '000000' of them, and replacing
  // each '00' gives '/f/f/f'. SQLite builds the long text itself, so the statement stays short.
  return "replace(hex(zeroblob(" + std::to_string(count) + ")), '00', '/f')";
}
// The same text built in C++, for the expected sentence. The two have to agree: 3 gives "/f/f/f"
// here as well.
std::string deep_folders(int count) {
  std::string folders;
  for (int i = 0; i < count; ++i) folders += "/f";
  return folders;
}

// Paths 300,000 folders deep, searched once with the square of their length.
constexpr int kDeep = 300'000;

// Leaves one song in each file, under different roots but with the same 300,000 folders below
// them. As there is only one match, the folder named is the song's parent, the root with the whole
// deep part, which moved() then shortens.
std::string deep_songs_moved(Folder& f) {
  const std::string deep = deep_folders_sql(kDeep);
  // The song that Folder put in has to go first: it links in both files, so the pair would be
  // taken at once and the long paths not compared. The deep part is 600,000 characters, and a
  // comparison with the square of 300,000 folders would take 90 billion steps.
  f.files.old_db.exec(
      "DELETE FROM scores; DELETE FROM collections; DELETE FROM difficulties; DELETE FROM maps;"
      "INSERT INTO maps(rowid, path) VALUES (1, '/home/p/songs' || " +
      deep +
      " || '/song');"
      "INSERT INTO difficulties(rowid, mapid, path) VALUES "
      "(1, 1, '/home/p/songs' || " +
      deep +
      " || '/song/exh.ksh');"
      "INSERT INTO scores(diffid, timestamp) VALUES (1, 1);"
      "INSERT INTO collections(collection, mapid) VALUES ('fav', 1);");
  // The new file's own song goes for the same reason. The folder and the chart use the same deep
  // text as the old file, so only the roots /home/p/songs and /mnt/m/songs differ.
  f.files.new_db.exec(
      "DELETE FROM charts; DELETE FROM folders;"
      "INSERT INTO folders(rowid, path) VALUES (1, '/mnt/m/songs' || " +
      deep +
      " || '/song');"
      "INSERT INTO charts(folderid, path, hash) VALUES "
      "(1, '/mnt/m/songs' || " +
      deep + " || '/song/exh.ksh', 'h');");
  // The new file is the pick; the old one reaches the check through the test's old_path.
  return f.files.new_path;
}

// Separate from PickCheck so that the time guard wraps only the cases that need it; the cases have
// the same form.
class BoundedCheck : public ::testing::TestWithParam<PickCase> {};

// Each of these checks once blocked in open() or ran without end, and the
// dialog with it. The guard makes such a regression fail instead of hanging.
TEST_P(BoundedCheck, AnswersWithinSecondsAndChangesNothing) {
  Folder folder;
  const std::string path = GetParam().make(folder);
  const auto before = snapshot(folder.files.dir.path());

  // Copied into locals, which the lambda then captures by value. If the guard gives up, the test
  // returns and its Folder is destroyed, and a check that is still running must not refer to
  // either.
  const Dialog dialog = GetParam().dialog;
  const std::string old_path = folder.files.old_path;
  // Two optionals, one inside the other: the outer is empty if no answer came in time, the inner
  // is the refusal or nullopt. The 10 seconds have to exceed the check's own time limit, as the
  // endless views are expected to stop at that limit and be taken.
  const auto refusal = testing::answer_within(std::chrono::seconds(10), [dialog, path, old_path] {
    return dialog == Dialog::Old ? refuse_as_old_database(path)
                                 : refuse_as_new_database(path, old_path);
  });

  // ASSERT ends the test here, because the next line reads the outer optional, which must not be
  // done while it is empty.
  ASSERT_TRUE(refusal.has_value()) << "the check did not answer within 10 s";
  EXPECT_EQ(*refusal, GetParam().refusal);
  EXPECT_EQ(snapshot(folder.files.dir.path()), before) << "the check changed the folder";
}

// Three kinds of answer meet here: something that is no regular file is refused by its type before
// it can block, contents that never end are taken once the time limit stops the query, and the
// very deep paths still have to yield their exact sentence.
INSTANTIATE_TEST_SUITE_P(
    Bounded, BoundedCheck,
    ::testing::Values(
        PickCase{"FifoAsOld", Dialog::Old,
                 [](Folder& f) { return fifo(f.files.dir.file("pipe.db")); }, kNotAFile},
        PickCase{"FifoAsNew", Dialog::New,
                 [](Folder& f) { return fifo(f.files.dir.file("pipe.db")); }, kNotAFile},
        PickCase{"SymlinkToAFifoAsOld", Dialog::Old,
                 [](Folder& f) {
                   const std::string link = f.files.dir.file("link.db");
                   // fifo runs first, so the link's target exists. The type has to be taken from
                   // the target: judged by itself, the link is neither a file nor a FIFO.
                   fs::create_symlink(fifo(f.files.dir.file("pipe")), link);
                   return link;
                 },
                 kNotAFile},
        PickCase{"SocketAsOld", Dialog::Old, socket_file, kNotAFile},
        // Read as an empty file before.
        PickCase{"SymlinkToADeviceAsOld", Dialog::Old,
                 [](Folder& f) {
                   const std::string link = f.files.dir.file("zero.db");
                   // A device gives zero bytes without end and reports no useful size, so neither
                   // its length nor reading to its end can decide. Its type has to.
                   fs::create_symlink("/dev/zero", link);
                   return link;
                 },
                 kNotAFile},
        // What the old file now is cannot be told from the new one: taken.
        PickCase{"FifoInTheOldFilesPlaceBeforeTheSecondPick", Dialog::New,
                 fifo_in_the_old_files_place, std::nullopt},
        // Stopped at the time limit, and taken as a file the check cannot tell.
        PickCase{"EndlessScoresViewAsOld", Dialog::Old,
                 [](Folder& f) {
                   // The search for something to carry finds no row and no end, so "holds nothing"
                   // is never proved and must not be reported.
                   f.files.old_db.exec(endless_view("scores", "i AS diffid, i AS timestamp"));
                   return f.files.old_path;
                 },
                 std::nullopt},
        PickCase{"EndlessChartsViewAsNew", Dialog::New,
                 [](Folder& f) {
                   // The columns match those of charts that the songs are looked up by, so the
                   // check does run its query on the view instead of stopping at a missing column.
                   f.files.new_db.exec(endless_view("charts",
                                                    "i AS folderid, i AS path, "
                                                    "i AS hash"));
                   return f.files.new_path;
                 },
                 std::nullopt},
        PickCase{"EndlessOldScoresViewInTheSecondCheck", Dialog::New,
                 [](Folder& f) {
                   // The pick is the sound new file, but the second check reads the old one too,
                   // so its time limit has to cover those queries as well.
                   f.files.old_db.exec(endless_view("scores", "i AS diffid, i AS timestamp"));
                   return f.files.new_path;
                 },
                 std::nullopt},
        PickCase{
            "SongsFolderMovedBelowDeepPaths", Dialog::New, deep_songs_moved,
            moved("/home/p/songs" + deep_folders(kDeep), "/mnt/m/songs" + deep_folders(kDeep))}),
    [](const auto& param_info) { return std::string(param_info.param.name); });
#endif

// The game left open on a file: another process holds each kind of lock on
// it while the check runs (on Windows another handle of this one, whose locks
// keep this check's handles out as another program's would).
struct InUseCase {
  // The lock that the holder takes on the file before the check starts.
  testing::HeldBy kind;
  Dialog dialog;
  // The sentence expected where the lock can be seen; for the old file the test may replace it by
  // nullopt.
  std::optional<std::string> refusal;
};

// Prints the kind of lock only; the dialog is in the test's name.
void PrintTo(const InUseCase& c, std::ostream* os) { *os << testing::name_of(c.kind); }

class InUseCheck : public ::testing::TestWithParam<InUseCase> {};

// Locks the file that the dialog picks, never the other one of the pair.
TEST_P(InUseCheck, RefusesAFileThatAnotherProgramHoldsWithoutWaiting) {
  const InUseCase& c = GetParam();
  Folder folder;
  const std::string path = c.dialog == Dialog::Old ? folder.files.old_path : folder.files.new_path;
  // A local, so the lock lasts until the test ends and is still there when the check looks.
  const testing::LockHolder holder(path, c.kind);
  // Without this a holder that failed would go unnoticed in the cases that expect nullopt: they
  // would pass with no lock at all.
  ASSERT_TRUE(holder.held()) << holder.error();
  const std::string old_path = folder.files.old_path;
  const Dialog dialog = c.dialog;
  // Within the check's own time: nothing waits for the lock.
  const auto refusal = testing::answer_within(std::chrono::seconds(3), [dialog, path, old_path] {
    return dialog == Dialog::Old ? refuse_as_old_database(path)
                                 : refuse_as_new_database(path, old_path);
  });
  ASSERT_TRUE(refusal.has_value()) << "the check did not answer within 3 s";
  // Where old_writer_unseen() holds, the writers' cases on the old file expect nullopt like the
  // readers' cases. The new file's cases do not depend on it.
  const bool unseen = c.dialog == Dialog::Old && testing::old_writer_unseen();
  EXPECT_EQ(*refusal, unseen ? std::nullopt : c.refusal);
}

using testing::HeldBy;

// The dialogs differ because the run writes to the new file and only reads the old one. In
// SQLite's rollback-journal mode a reader's shared lock keeps a commit out, so ReadTransaction
// refuses the new file but not the old. The old file is refused only for writers, even for
// Immediate, which still lets others read at that moment.
INSTANTIATE_TEST_SUITE_P(
    EachHold, InUseCheck,
    ::testing::Values(InUseCase{HeldBy::Immediate, Dialog::New, kNewInUse},
                      InUseCase{HeldBy::Pending, Dialog::New, kNewInUse},
                      InUseCase{HeldBy::Exclusive, Dialog::New, kNewInUse},
                      InUseCase{HeldBy::ReadTransaction, Dialog::New, kNewInUse},
                      InUseCase{HeldBy::WalWrite, Dialog::New, kNewInUse},
                      // Open in WAL mode, reading or not, the game keeps no commit out.
                      InUseCase{HeldBy::WalRead, Dialog::New, std::nullopt},
                      InUseCase{HeldBy::WalOpen, Dialog::New, std::nullopt},
                      InUseCase{HeldBy::Immediate, Dialog::Old, kOldBeingWritten},
                      InUseCase{HeldBy::Pending, Dialog::Old, kOldBeingWritten},
                      InUseCase{HeldBy::Exclusive, Dialog::Old, kOldBeingWritten},
                      InUseCase{HeldBy::WalWrite, Dialog::Old, kOldBeingWritten},
                      // The run only reads the old file, beside any reader.
                      InUseCase{HeldBy::ReadTransaction, Dialog::Old, std::nullopt},
                      InUseCase{HeldBy::WalOpen, Dialog::Old, std::nullopt}),
    [](const ::testing::TestParamInfo<InUseCase>& each) {
      // The prefix is needed because most kinds occur in both dialogs, and two tests of one suite
      // may not share a name.
      std::string name = std::string(each.param.dialog == Dialog::Old ? "Old_" : "New_") +
                         testing::name_of(each.param.kind);
      // GoogleTest accepts only letters, digits and underscores in a parameter's name, so the
      // hyphens of name_of are replaced.
      for (char& c : name) {
        if (c == '-') c = '_';
      }
      return name;
    });

// Songs folders of thousands of characters (wide letters, CJK, with and
// without break chances of their own) are named by their start and their end,
// so that the moved-folder message fits the screen; the rest of the sentence
// stays as it is.
TEST(PairCheck, NamesLongSongsFoldersByTheirStartAndTheirEnd) {
  // head + 1 + tail is exactly kLongestName, the 1 being the ellipsis. A limit of 60 would give 30
  // and 29, one of 61 would give 30 and 30. These count characters, not bytes: "曲" and "…" take
  // three bytes each in UTF-8 but count as one.
  const std::size_t head = text::kLongestName / 2;
  const std::size_t tail = text::kLongestName - 1 - head;
  // 5000 letters without a space, so nothing in the name offers a place to break the line.
  const std::string wide(5000, 'W');
  std::string cjk;
  // 2000 characters in 6000 bytes: a cut at a byte position could split one of them.
  for (int i = 0; i < 2000; ++i) cjk += "曲";
  std::string words;
  // 500 times ten characters, with spaces where a line may break. The text ends in a space, which
  // therefore stands before "/songs" in the folder's name.
  for (int i = 0; i < 500; ++i) words += "Song Pack ";
  const std::string old_folder = "/home/" + wide + "/songs";
  const std::string new_folder = "/media/" + cjk + "/" + words + "/songs";
  testing::GameFiles files;
  // One song, Aurora, known only through a collection entry, is enough to show the move. As it is
  // the single match, the folders named are its parents, the two long paths.
  files.old_db.exec("INSERT INTO maps(rowid, path) VALUES (1, '" + old_folder + "/Aurora')");
  files.old_db.exec("INSERT INTO collections(collection, mapid) VALUES ('fav', 1)");
  files.new_db.exec("INSERT INTO folders(path) VALUES ('" + new_folder + "/Aurora')");

  std::string cjk_head;
  // A loop, since the string constructor that repeats takes a single byte and this character has
  // three. "/media/" uses up 7 characters of the head, and the rest is filled with this one.
  for (std::size_t i = 0; i < head - 7; ++i) cjk_head += "曲";
  // The short forms are spelled out because moved() shortens its arguments with the function under
  // test: given the full names, both sides would agree whatever it did. They are exactly
  // kLongestName characters long, so they have to pass through it unchanged. "/home/" takes 6
  // characters of the head and "/songs" 6 of the tail; the words are plain ASCII, so substr may
  // count bytes.
  EXPECT_EQ(
      refuse_as_new_database(files.new_path, files.old_path),
      moved("/home/" + std::string(head - 6, 'W') + "…" + std::string(tail - 6, 'W') + "/songs",
            "/media/" + cjk_head + "…" + words.substr(words.size() - (tail - 6)) + "/songs"));
}

}  // namespace
}  // namespace scorebridge
