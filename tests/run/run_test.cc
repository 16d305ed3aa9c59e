#include "run/process.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "db/database_error.h"
#include "support/game_layouts.h"
#include "support/line_tally.h"
#include "support/scripted_platform.h"
#include "support/sentences.h"
#include "text/quoted.h"

namespace scorebridge {
namespace {

using platform::DialogOutcome;

using testing::sentence;

const std::string kDashes = sentence("dashes") + "\n";
const std::string kPrompts = sentence("select_old") + "\n" + sentence("select_new") + "\n";

std::string closing_block(const std::string& summary_lines) {
  return sentence("done") + "\n" + kDashes + sentence("summary_heading") + "\n" + summary_lines +
         kDashes + sentence("press_return") + "\n";
}

// A whole run over two empty libraries: what every run prints around its phases.
std::string empty_run_output() {
  return kPrompts + "0\n" + sentence("scores_heading") + "\n" + sentence("collections_heading") +
         "\n" + closing_block("Recovered 0/0 scores\n");
}

struct DialogStop {
  const char* name;
  std::vector<DialogOutcome> answers;
  std::string out;
  std::string err;
};

void PrintTo(const DialogStop& stop, std::ostream* os) { *os << stop.name; }

class StopAtDialog : public ::testing::TestWithParam<DialogStop> {};

TEST_P(StopAtDialog, StopsBeforeOpeningAnything) {
  testing::GameFiles files;
  testing::ScriptedPlatform p;
  p.dialog.skip_checks = true;  // the dialogs would refuse an old file with nothing to carry
  for (const auto& answer : GetParam().answers) {
    p.dialog.answers.push_back(answer.kind == DialogOutcome::Kind::Chosen
                                   ? DialogOutcome::chosen(files.old_path)
                                   : answer);
  }
  const std::string before = testing::file_bytes(files.old_path);

  EXPECT_EQ(run_process(p.platform), 101);
  EXPECT_EQ(p.console.out, GetParam().out);
  EXPECT_EQ(p.console.err, GetParam().err);
  EXPECT_EQ(testing::file_bytes(files.old_path), before);
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, StopAtDialog,
    ::testing::Values(
        DialogStop{
            "FirstCancelled", {DialogOutcome::cancelled()}, "select your old db\n", "No File\n"},
        DialogStop{"FirstFailed",
                   {DialogOutcome::failed("Could not create dialog.")},
                   "select your old db\n",
                   "Could not create dialog.\n"},
        DialogStop{"SecondCancelled",
                   {DialogOutcome::chosen(""), DialogOutcome::cancelled()},
                   kPrompts,
                   "No File\n"},
        DialogStop{
            "SecondFailed",
            {DialogOutcome::chosen(""), DialogOutcome::failed("File dialog box show failed.")},
            kPrompts,
            "File dialog box show failed.\n"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Run, AsksForBothFilesThenRunsBothPhasesAndWaits) {
  testing::GameFiles files;
  testing::ScriptedPlatform p;
  p.dialog.skip_checks = true;  // an empty pair, which the dialogs refuse
  p.choose(files.old_path);
  p.choose(files.new_path);
  p.console.input = "\n";

  EXPECT_EQ(run_process(p.platform), 0);
  EXPECT_EQ(p.console.out, empty_run_output());
  EXPECT_EQ(p.console.err, "");
  ASSERT_EQ(p.dialog.requests.size(), 2u);
  EXPECT_EQ(p.dialog.requests[0].filter, "db,bak");
  EXPECT_EQ(p.dialog.requests[1].filter, "db");
  // Each prompt is out before its dialog, the last before the wait.
  const std::vector<std::string> head(p.console.events.begin(), p.console.events.begin() + 4);
  EXPECT_EQ(head, (std::vector<std::string>{"select your old db\n", "<dialog db,bak>",
                                            "select your new db\n", "<dialog db>"}));
  EXPECT_EQ(p.console.events.back(), "<read>");
  EXPECT_EQ(p.console.events[p.console.events.size() - 2], "press return to close...\n");
}

TEST(Run, SwitchesForeignKeysOffWhateverTheFileAsks) {
  testing::GameFiles files;
  testing::ScriptedPlatform p;
  p.dialog.skip_checks = true;  // an empty pair, which the dialogs refuse
  p.choose(files.old_path);
  p.choose(files.new_path);

  EXPECT_EQ(run_process(p.platform), 0);
  EXPECT_NE(p.console.out.find(kPrompts + "0\n"), std::string::npos);
}

// A backup in WAL mode whose last writes are still in its -wal journal: the
// run reads them, and closing must not fold them into the file.
TEST(Run, LeavesAnOldFileInWalModeAsItWas) {
  testing::TempDir dir;
  const std::string old_path = dir.file("old.db");
  const std::string new_path = dir.file("new.db");
  {
    testing::TestDb old_db(old_path);
    old_db.exec(testing::kOldLayout);
    old_db.exec("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0");
    ASSERT_EQ(sqlite3_db_config(old_db.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr),
              SQLITE_OK);
    old_db.exec(R"sql(
      INSERT INTO maps(rowid, path) VALUES (1, 'songs/alpha');
      INSERT INTO difficulties(rowid, mapid, path) VALUES (1, 1, 'songs/alpha/ex.ksh');
      INSERT INTO scores(diffid, score, crit, near, miss, gauge, gameflags, timestamp)
        VALUES (1, 9876543, 1200, 30, 2, 0.875, 1, 1700000001);
      INSERT INTO collections(collection, mapid) VALUES ('Favourites', 1);)sql");
    testing::TestDb new_db(new_path);
    new_db.exec(testing::kNewLayout);
    new_db.exec(R"sql(
      INSERT INTO folders(rowid, path) VALUES (1, 'songs/alpha');
      INSERT INTO charts(folderid, path, hash) VALUES (1, 'songs/alpha/ex.ksh', 'hashA');)sql");
  }
  ASSERT_GT(std::filesystem::file_size(old_path + "-wal"), 0u) << "no frames were left";
  const std::string file_before = testing::file_bytes(old_path);
  const std::string journal_before = testing::file_bytes(old_path + "-wal");
  testing::ScriptedPlatform p;
  p.choose(old_path);
  p.choose(new_path);

  EXPECT_EQ(run_process(p.platform), 0);
  EXPECT_NE(p.console.out.find("Added score for chart with hash: hashA\n"), std::string::npos)
      << p.console.out;
  EXPECT_EQ(testing::file_bytes(old_path), file_before) << "the old file changed";
  EXPECT_EQ(testing::file_bytes(old_path + "-wal"), journal_before) << "the journal changed";
}

// A file with marks of both layouts cannot be told apart; picked twice, it
// is refused in the second dialog as the file already picked.
TEST(Run, RefusesTheSameFileInTheSecondDialog) {
  testing::TempDir dir;
  const std::string both = dir.file("both.db");
  {
    testing::TestDb db(both);
    db.exec(R"sql(
      CREATE TABLE scores (diffid, score, crit, near, miss, gauge, gameflags, timestamp,
                           replay, chart_hash);
      CREATE TABLE difficulties (path); CREATE TABLE charts (path, hash);
      CREATE TABLE maps (path); CREATE TABLE folders (path);
      CREATE TABLE collections (collection, mapid, folderid);
      INSERT INTO scores(diffid, timestamp) VALUES (1, 1);)sql");
  }
  testing::ScriptedPlatform p;
  p.choose(both);
  p.choose(both);

  EXPECT_EQ(run_process(p.platform), 101);
  EXPECT_EQ(p.console.out, kPrompts);
  EXPECT_EQ(p.console.err, "No File\n");
  EXPECT_EQ(p.dialog.refusals,
            (std::vector<testing::Refusal>{{both, testing::sentence("same_file")}}));
}

TEST(Run, EndsWithTheErrorLineWhenTheOldFileCannotBeOpened) {
  testing::GameFiles files;
  testing::ScriptedPlatform p;
  p.dialog.skip_checks = true;  // the file changed after it was picked
  const std::string missing = files.dir.file("no/such/folder/old.db");
  p.choose(missing);
  p.choose(files.new_path);

  EXPECT_EQ(run_process(p.platform), 1);
  EXPECT_EQ(p.console.out, kPrompts);
  EXPECT_EQ(p.console.err, "Error: SqliteFailure(CannotOpen (extended code 14), " +
                               text::quoted("unable to open database file: " + missing +
                                            ": gone since it was picked") +
                               ")\n");
}

TEST(Run, ClosesTheOldFileWhenTheNewOneCannotBeOpened) {
  testing::GameFiles files;
  testing::ScriptedPlatform p;
  p.dialog.skip_checks = true;  // the file changed after it was picked
  const std::string missing = files.dir.file("no/such/folder/new.db");
  p.choose(files.old_path);
  p.choose(missing);

  EXPECT_EQ(run_process(p.platform), 1);
  EXPECT_EQ(p.console.out, kPrompts);
  EXPECT_EQ(p.console.err, "Error: SqliteFailure(CannotOpen (extended code 14), " +
                               text::quoted("unable to open database file: " + missing +
                                            ": gone since it was picked") +
                               ")\n");
  // Closed, not merely abandoned: the file takes an exclusive lock at once.
  testing::TestDb check(files.old_path);
  check.exec("BEGIN EXCLUSIVE; COMMIT;");
}

TEST(Run, EndsWithTheErrorLineWhenTheOldFileIsNoDatabase) {
  testing::GameFiles files;
  testing::ScriptedPlatform p;
  p.dialog.skip_checks = true;  // the file changed after it was picked
  const std::string text_file = files.dir.file("notes.db");
  FILE* f = std::fopen(text_file.c_str(), "w");
  std::fputs("these are not the scores you are looking for, not at all, no\n", f);
  std::fclose(f);
  p.choose(text_file);
  p.choose(files.new_path);

  EXPECT_EQ(run_process(p.platform), 1);
  EXPECT_EQ(p.console.out, kPrompts + "0\nRecovering Scores\n");
  // The old file's own failure: nothing more to say than its description.
  EXPECT_EQ(p.console.err,
            "Error: SqliteFailure(NotADatabase (extended code 26), \"file is not a database\")\n");
}

TEST(Run, StopsQuietlyWhenStandardOutputBreaks) {
  for (int writes : {0, 1, 3}) {
    testing::GameFiles files;
    testing::ScriptedPlatform p;
    p.dialog.skip_checks = true;  // an empty pair, which the dialogs refuse
    p.choose(files.old_path);
    p.choose(files.new_path);
    p.console.writes_before_failure = writes;

    EXPECT_EQ(run_process(p.platform), 101) << writes;
    EXPECT_EQ(p.console.err, "Could not write to standard output: Broken pipe\n") << writes;
    EXPECT_EQ(p.console.events.size() - p.dialog.requests.size(), static_cast<size_t>(writes));
  }
}

// A small library that both files hold: two charts in two songs, a score on
// each, and a collection of both songs.
void fill_library(testing::GameFiles& files) {
  files.old_db.exec(R"sql(
    INSERT INTO maps(rowid, path) VALUES (1, 'songs/a'), (2, 'songs/b');
    INSERT INTO difficulties(rowid, mapid, path) VALUES (1, 1, 'songs/a/ex.ksh'),
                                                        (2, 2, 'songs/b/ex.ksh');
    INSERT INTO scores(diffid, score, crit, near, miss, gauge, gameflags, timestamp) VALUES
      (1, 9000000, 1000, 20, 3, 0.75, 0, 1700000001),
      (2, 8000000, 900, 40, 9, 0.5, 0, 1700000002);
    INSERT INTO collections(collection, mapid) VALUES ('fav', 1), ('fav', 2);
  )sql");
  files.new_db.exec(R"sql(
    INSERT INTO folders(rowid, path) VALUES (1, 'songs/a'), (2, 'songs/b');
    INSERT INTO charts(folderid, path, hash) VALUES (1, 'songs/a/ex.ksh', 'hash-a'),
                                                    (2, 'songs/b/ex.ksh', 'hash-b');
  )sql");
}

void write_text_file(const std::string& path) {
  std::ofstream(path) << "my scores, written down in case the game loses them\n";
}

struct WrongNewFile {
  const char* name;
  // Whether the dialog lets the file through; one that it refuses is taken
  // here as a file that changed after it was picked.
  bool passes_the_check;
  // Spoils the new file, or names another one; yields the path to pick second.
  std::function<std::string(testing::GameFiles&)> spoil;
  std::string phases;
  std::string summary;
};

void PrintTo(const WrongNewFile& c, std::ostream* os) { *os << c.name; }

const std::string kNothingRecovered =
    "Recovered 0/2 scores\nSongs recovered for collection \"fav\": 0/2\n";

class WrongNewFileRun : public ::testing::TestWithParam<WrongNewFile> {};

// Whatever is wrong with the second file, no chart or song is reported as
// missing from it: each line says that it could not be searched, and why.
TEST_P(WrongNewFileRun, ReportsEveryLookupAsFailedNotAsMissing) {
  testing::GameFiles files;
  fill_library(files);
  const std::string new_path = GetParam().spoil(files);
  const std::string old_before = testing::file_bytes(files.old_path);
  const std::string new_before = testing::file_bytes(new_path);
  testing::ScriptedPlatform p;
  p.choose(files.old_path);
  p.choose(new_path);
  p.dialog.skip_checks = !GetParam().passes_the_check;

  EXPECT_EQ(run_process(p.platform), 0);
  EXPECT_EQ(p.console.out,
            kPrompts + "0\n" + GetParam().phases + closing_block(GetParam().summary));
  EXPECT_EQ(p.console.err, "");
  EXPECT_EQ(testing::file_bytes(files.old_path), old_before);
  if (GetParam().summary == kNothingRecovered) {
    EXPECT_EQ(testing::file_bytes(new_path), new_before);
  }
}

std::string chart_unsearchable(const std::string& path, const std::string& reason) {
  return "Lost score for chart \"" + path + "\", could not search new db: " + reason + "\n";
}

std::string song_unsearchable(const std::string& path, const std::string& reason) {
  return "Collection entry to fav lost, could not search new db for \"" + path + "\": " + reason +
         "\n";
}

std::string all_unsearchable(const std::string& charts_reason, const std::string& folders_reason) {
  return "Recovering Scores\n" + chart_unsearchable("songs/a/ex.ksh", charts_reason) +
         chart_unsearchable("songs/b/ex.ksh", charts_reason) + "Recovering Collections\n" +
         song_unsearchable("songs/a", folders_reason) +
         song_unsearchable("songs/b", folders_reason);
}

const std::string kScoresAdded =
    "Recovering Scores\nAdded score for chart with hash: hash-a\n"
    "Added score for chart with hash: hash-b\n";

INSTANTIATE_TEST_SUITE_P(
    Files, WrongNewFileRun,
    ::testing::Values(
        WrongNewFile{"OldFilePickedTwice", false, [](testing::GameFiles& f) { return f.old_path; },
                     all_unsearchable("no such table: charts", "no such table: folders"),
                     kNothingRecovered},
        WrongNewFile{"NoChartsTable", true,
                     [](testing::GameFiles& f) {
                       f.new_db.exec("DROP TABLE charts");
                       return f.new_path;
                     },
                     "Recovering Scores\n" +
                         chart_unsearchable("songs/a/ex.ksh", "no such table: charts") +
                         chart_unsearchable("songs/b/ex.ksh", "no such table: charts") +
                         "Recovering Collections\n",
                     "Recovered 0/2 scores\nSongs recovered for collection \"fav\": 2/2\n"},
        WrongNewFile{"NoFoldersTable", true,
                     [](testing::GameFiles& f) {
                       f.new_db.exec("DROP TABLE folders");
                       return f.new_path;
                     },
                     kScoresAdded + "Recovering Collections\n" +
                         song_unsearchable("songs/a", "no such table: folders") +
                         song_unsearchable("songs/b", "no such table: folders"),
                     "Recovered 2/2 scores\nSongs recovered for collection \"fav\": 0/2\n"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

struct RefusedPick {
  const char* name;
  bool in_second_dialog;
  // Makes the wrong file beside the game's files; yields the path to pick.
  std::function<std::string(testing::GameFiles&)> wrong;
  std::string sentence;
};

void PrintTo(const RefusedPick& c, std::ostream* os) { *os << c.name; }

class RefusedPickRun : public ::testing::TestWithParam<RefusedPick> {};

// The dialog refuses the wrong file and stays open; once the player picks the
// right one, the run is that of a player who picked it at once.
TEST_P(RefusedPickRun, EndsAsARunThatGotTheRightFileAtOnce) {
  testing::GameFiles straight;
  fill_library(straight);
  testing::ScriptedPlatform at_once;
  at_once.choose(straight.old_path);
  at_once.choose(straight.new_path);
  ASSERT_EQ(run_process(at_once.platform), 0);

  testing::GameFiles files;
  fill_library(files);
  const std::string wrong = GetParam().wrong(files);
  testing::ScriptedPlatform p;
  if (GetParam().in_second_dialog) p.choose(files.old_path);
  p.choose(wrong);
  p.choose(GetParam().in_second_dialog ? files.new_path : files.old_path);
  if (!GetParam().in_second_dialog) p.choose(files.new_path);

  EXPECT_EQ(run_process(p.platform), 0);
  EXPECT_EQ(p.dialog.refusals, (std::vector<testing::Refusal>{{wrong, GetParam().sentence}}));
  EXPECT_EQ(p.console.out, at_once.console.out);
  EXPECT_EQ(p.console.err, "");
  const char* scores = "SELECT chart_hash, score, timestamp FROM scores ORDER BY rowid";
  EXPECT_EQ(files.new_db.rows(scores), straight.new_db.rows(scores));
  const char* entries = "SELECT folderid, collection FROM collections ORDER BY 1, 2";
  EXPECT_EQ(files.new_db.rows(entries), straight.new_db.rows(entries));
}

std::string text_file_beside(testing::GameFiles& f) {
  const std::string path = f.dir.file("scores.db");
  write_text_file(path);
  return path;
}

std::string empty_file_beside(testing::GameFiles& f) {
  const std::string path = f.dir.file("empty.db");
  std::ofstream(path).close();
  return path;
}

std::string unrelated_database_beside(testing::GameFiles& f) {
  const std::string path = f.dir.file("notes.db");
  testing::TestDb(path).exec("CREATE TABLE notes (text)");
  return path;
}

// A database in `layout` beside the game's files, with `rows` added.
std::string layout_beside(testing::GameFiles& f, const std::string& name, const char* layout,
                          const char* rows) {
  const std::string path = f.dir.file(name);
  testing::TestDb db(path);
  db.exec(layout);
  db.exec(rows);
  return path;
}

const std::string kNotSqliteSentence = testing::sentence("not_sqlite");

std::vector<RefusedPick> refused_picks() {
  std::vector<RefusedPick> picks = {
      {"TextFileAsOld", false, text_file_beside, kNotSqliteSentence},
      {"EmptyFileAsOld", false, empty_file_beside, testing::sentence("empty_as_old")},
      {"NewFileAsOld", false, [](testing::GameFiles& f) { return f.new_path; },
       testing::sentence("new_as_old")},
      {"UnrelatedDatabaseAsOld", false, unrelated_database_beside,
       testing::sentence("neither_as_old")},
      {"OldFileAgain", true, [](testing::GameFiles& f) { return f.old_path; },
       testing::sentence("same_file")},
#ifndef _WIN32  // symbolic links need a right that Windows accounts rarely hold
      {"OldFileThroughASymlink", true,
       [](testing::GameFiles& f) {
         const std::string link = f.dir.file("link.db");
         std::filesystem::create_symlink(f.old_path, link);
         return link;
       },
       testing::sentence("same_file")},
#endif
      {"OldFileThroughAHardLink", true,
       [](testing::GameFiles& f) {
         const std::string link = f.dir.file("link.db");
         std::filesystem::create_hard_link(f.old_path, link);
         return link;
       },
       testing::sentence("same_file")},
      {"OldLayoutAsNew", true,
       [](testing::GameFiles& f) {
         const std::string path = f.dir.file("backup.db");
         testing::TestDb(path).exec(testing::kOldLayout);
         return path;
       },
       testing::sentence("old_as_new")},
      {"TextFileAsNew", true, text_file_beside, kNotSqliteSentence},
      {"EmptyFileAsNew", true, empty_file_beside, testing::sentence("empty_as_new")},
      {"UnrelatedDatabaseAsNew", true, unrelated_database_beside,
       testing::sentence("neither_as_new")},
      {"OldWithNothingToCarry", false,
       [](testing::GameFiles& f) {
         return layout_beside(f, "empty-backup.db", testing::kOldLayout, "");
       },
       testing::sentence("old_holds_nothing")},
      {"NewNeverScanned", true,
       [](testing::GameFiles& f) {
         return layout_beside(f, "unscanned.db", testing::kNewLayout, "");
       },
       testing::sentence("new_unscanned")},
      {"NewWithTheSongsFolderMoved", true,
       [](testing::GameFiles& f) {
         return layout_beside(f, "moved.db", testing::kNewLayout, R"sql(
           INSERT INTO folders(rowid, path) VALUES (1, 'D:/games/songs/a'),
                                                   (2, 'D:/games/songs/b');
           INSERT INTO charts(folderid, path, hash) VALUES
             (1, 'D:/games/songs/a/ex.ksh', 'hash-a'),
             (2, 'D:/games/songs/b/ex.ksh', 'hash-b');)sql");
       },
       testing::sentence("songs_folder_moved", {{"old", "songs"}, {"new", "D:/games/songs"}})},
      {"NewOfAnotherInstallation", true,
       [](testing::GameFiles& f) {
         return layout_beside(f, "other.db", testing::kNewLayout, R"sql(
           INSERT INTO folders(rowid, path) VALUES (1, 'songs/z');
           INSERT INTO charts(folderid, path, hash) VALUES (1, 'songs/z/ex.ksh', 'hash-z');)sql");
       },
       testing::sentence("no_song_in_common")},
  };
#ifdef _WIN32
  // Windows keeps no bits that stop reading a file or creating files in a
  // folder; the read-only attribute, which a mode without write bits sets,
  // stops every account.
  const bool permission_bits_bind = false;
  const bool read_only_binds = true;
#else
  // Root writes whatever the permission bits say, so these are refused only
  // to other accounts.
  const bool permission_bits_bind = ::geteuid() != 0;
  const bool read_only_binds = permission_bits_bind;
#endif
  if (permission_bits_bind) {
    picks.push_back({"UnreadableOld", false,
                     [](testing::GameFiles& f) {
                       const std::string path = f.dir.file("locked-away.db");
                       std::filesystem::copy_file(f.old_path, path);
                       ::chmod(path.c_str(), 0);
                       return path;
                     },
                     testing::sentence("unreadable", {{"reason", "Permission denied"}})});
  }
  if (read_only_binds) {
    picks.push_back({"ReadOnlyNew", true,
                     [](testing::GameFiles& f) {
                       const std::string path = f.dir.file("readonly.db");
                       std::filesystem::copy_file(f.new_path, path);
                       ::chmod(path.c_str(), 0444);
                       return path;
                     },
                     testing::sentence("read_only")});
  }
  if (permission_bits_bind) {
    picks.push_back({"NewInAClosedFolder", true,
                     [](testing::GameFiles& f) {
                       const std::string folder = f.dir.file("closed");
                       std::filesystem::create_directory(folder);
                       std::filesystem::copy_file(f.new_path, folder + "/new.db");
                       ::chmod(folder.c_str(), 0555);
                       return folder + "/new.db";
                     },
                     testing::sentence("folder_not_writable")});
  }
  return picks;
}

INSTANTIATE_TEST_SUITE_P(Picks, RefusedPickRun, ::testing::ValuesIn(refused_picks()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A pair that a run has carried over links as before: the second run is let
// through and finds every score already there.
TEST(Run, SecondRunOverACarriedPairIsTaken) {
  testing::GameFiles files;
  fill_library(files);
  for (int run = 0; run < 2; ++run) {
    testing::ScriptedPlatform p;
    p.choose(files.old_path);
    p.choose(files.new_path);
    EXPECT_EQ(run_process(p.platform), 0) << run;
    EXPECT_EQ(p.dialog.refusals, std::vector<testing::Refusal>{}) << run;
    EXPECT_NE(p.console.out.find(run == 0 ? "Recovered 2/2 scores\n" : "Recovered 0/2 scores\n"),
              std::string::npos)
        << p.console.out;
  }
}

TEST(Run, EachDialogSaysWhichDatabaseItWants) {
  testing::GameFiles files;
  testing::ScriptedPlatform p;
  p.dialog.skip_checks = true;  // an empty pair, which the dialogs refuse
  p.choose(files.old_path);
  p.choose(files.new_path);

  EXPECT_EQ(run_process(p.platform), 0);
  ASSERT_EQ(p.dialog.requests.size(), 2u);
  EXPECT_EQ(p.dialog.requests[0].title, sentence("old_title"));
  EXPECT_EQ(p.dialog.requests[1].title, sentence("new_title"));
}

// The settings that make its commits durable are the first thing the run asks
// of the new database: a file that is no database ends the run there, before
// anything is looked up, and is left as it was.
TEST(Run, TextFileAsNewDatabaseEndsTheRunBeforeAnyLookup) {
  testing::GameFiles files;
  fill_library(files);
  const std::string text = files.dir.file("scores.db");
  write_text_file(text);
  const std::string old_before = testing::file_bytes(files.old_path);
  const std::string text_before = testing::file_bytes(text);
  testing::ScriptedPlatform p;
  p.dialog.skip_checks = true;  // the file changed after it was picked
  p.choose(files.old_path);
  p.choose(text);

  EXPECT_EQ(run_process(p.platform), 1);
  EXPECT_EQ(p.console.out, kPrompts);
  EXPECT_EQ(p.console.err,
            "Error: SqliteFailure(NotADatabase (extended code 26), \"file is not a database\"); " +
                sentence("stop_new_not_a_database") + "\n");
  EXPECT_EQ(testing::file_bytes(files.old_path), old_before);
  EXPECT_EQ(testing::file_bytes(text), text_before);
  EXPECT_FALSE(std::filesystem::exists(text + "-journal"));
}

// A damaged page of the new charts: the charts before it are found, and the
// first lookup that reaches it fails with the reason instead of calling the
// chart missing; a damaged new database then ends the run with its error, the
// score added before it kept.
TEST(Run, DamagedChartsPageIsReportedAsAFailureNotAsMissingCharts) {
  testing::GameFiles files;
  fill_library(files);
  files.new_db.exec("DELETE FROM charts");
  files.new_db.exec("BEGIN");
  for (int i = 0; i < 200; ++i) {
    files.new_db.exec(
        "INSERT INTO charts(folderid, title, path, hash) VALUES (1, zeroblob(300), "
        "'songs/a/" +
        std::to_string(i) + ".ksh', 'hash-" + std::to_string(i) + "')");
  }
  files.new_db.exec("COMMIT");
  files.old_db.exec(R"sql(
    DELETE FROM scores; DELETE FROM collections;
    INSERT INTO difficulties(rowid, mapid, path) VALUES (3, 1, 'songs/a/0.ksh'),
                                                        (4, 1, 'songs/a/199.ksh');
    INSERT INTO scores(diffid, score, crit, near, miss, gauge, gameflags, timestamp) VALUES
      (3, 9000000, 1000, 20, 3, 0.75, 0, 1), (4, 9000000, 1000, 20, 3, 0.75, 0, 2),
      (1, 9000000, 1000, 20, 3, 0.75, 0, 3);
  )sql");
  const long page_size = std::stol(files.new_db.value("PRAGMA page_size"));
  const long page_count = std::stol(files.new_db.value("PRAGMA page_count"));
  {
    // The last page is the rightmost leaf of the charts, where the last chart is.
    std::fstream file(files.new_path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp((page_count - 1) * page_size);
    file << std::string(static_cast<std::size_t>(page_size), '\xff');
  }
  testing::ScriptedPlatform p;
  p.choose(files.old_path);
  p.choose(files.new_path);

  EXPECT_EQ(run_process(p.platform), 1);
  const std::string malformed = "database disk image is malformed";
  EXPECT_EQ(p.console.out, kPrompts +
                               "0\nRecovering Scores\n"
                               "Added score for chart with hash: hash-0\n" +
                               chart_unsearchable("songs/a/199.ksh", malformed));
  // The file reads, and is damaged: the line says so.
  EXPECT_EQ(p.console.err, "Error: SqliteFailure(DatabaseCorrupt (extended code 11), \"" +
                               malformed + "\"); " + sentence("stop_new_damaged") + "\n");
  EXPECT_EQ(files.new_db.value("SELECT group_concat(chart_hash) FROM scores"), "hash-0");
}

// Every kind of item a run meets, on the game's layouts: scores added, held
// twice, held already, with no chart in either database, with a chart path
// that cannot be read, refused by the new database, and rows whose values the
// typed reads refuse; collection entries added, refused, without a song in
// either database, and with a map id that cannot be read.
constexpr const char* kEveryKindOld = R"sql(
INSERT INTO maps(rowid, path) VALUES (1, 'songs/a'), (2, 'songs/b'), (3, 'songs/gone');
INSERT INTO difficulties(rowid, mapid, path) VALUES
  (1, 1, 'songs/a/exh.ksh'), (2, 2, 'songs/b/adv.ksh'), (3, 3, 'songs/gone/nov.ksh'),
  (4, 1, NULL);
INSERT INTO scores(diffid, score, crit, near, miss, gauge, gameflags, timestamp) VALUES
  (1, 9876543, 1200, 34, 5, 87.5, 2, 1600000000),
  (1, 9876543, 1200, 34, 5, 87.5, 2, 1600000000),
  (2, 9000000, 1000, 20, 3, 0.75, 0, 1600000001),
  (9, 9000000, 1000, 20, 3, 0.75, 0, 1600000002),
  (3, 9000000, 1000, 20, 3, 0.75, 0, 1600000003),
  (4, 9000000, 1000, 20, 3, 0.75, 0, 1600000004),
  (2, 1234, 1000, 20, 3, 0.75, 0, 1600000005),
  (-1, 9000000, 1000, 20, 3, 0.75, 0, 1600000006),
  (NULL, 9000000, 1000, 20, 3, 0.75, 0, NULL),
  (1, -1, 1000, 20, 3, 0.75, 0, 1600000007),
  (2, 9000000, 1000, 20, 3, 'full', 0, 1600000008),
  (1, 9000000, 1000, 20, 3, 0.75, 4294967296, 1.5);
INSERT INTO collections(collection, mapid) VALUES
  ('fav', NULL), ('fav', 1), ('fav', 2), ('fav', 3), ('fav', 7), ('fav', -1),
  ('it''s "new"', 2), ('it''s "new"', 'two');
)sql";

constexpr const char* kEveryKindNew = R"sql(
INSERT INTO folders(rowid, path) VALUES (10, 'songs/a'), (11, 'songs/b');
INSERT INTO charts(folderid, path, hash) VALUES
  (10, 'songs/a/exh.ksh', 'hash-a'), (11, 'songs/b/adv.ksh', 'hash-b');
INSERT INTO scores(score, chart_hash, timestamp) VALUES (1, 'hash-b', 1600000001);
INSERT INTO collections(folderid, collection) VALUES (11, 'it''s "new"');
-- Stands for any constraint of the new database that refuses a score.
CREATE TRIGGER refuse_score BEFORE INSERT ON scores WHEN NEW.score = 1234
BEGIN SELECT RAISE(ABORT, 'refused'); END;
)sql";

// The run names each unreadable row, and every item seen has its line: the
// lines add up to the summary's counts, on the first run and on a second one
// over the same pair, where what went in is a duplicate or refused.
TEST(Run, EveryItemSeenHasALineAndTheLinesAddUp) {
  testing::GameFiles files;
  files.old_db.exec(kEveryKindOld);
  files.new_db.exec(kEveryKindNew);

  for (const int pass : {1, 2}) {
    SCOPED_TRACE("run " + std::to_string(pass));
    testing::ScriptedPlatform p;
    p.choose(files.old_path);
    p.choose(files.new_path);
    ASSERT_EQ(run_process(p.platform), 0) << p.console.err;
    const std::string& out = p.console.out;
    EXPECT_EQ(testing::unaccounted_items(out), std::vector<std::string>()) << out;
    for (const char* line : {
             "Lost score in row 8 of old scores (timestamp 1600000006), could not read its "
             "diffid: Integer -1 out of range at index 0\n",
             "Lost score in row 9 of old scores, could not read its diffid: Invalid column "
             "type Null at index: 0, name: diffid\n",
             "Lost score for chart \"songs/a/exh.ksh\" in row 10 of old scores (timestamp "
             "1600000007), could not read its score: Integer -1 out of range at index 1\n",
             "Lost score for chart \"songs/b/adv.ksh\" in row 11 of old scores (timestamp "
             "1600000008), could not read its gauge: Invalid column type Text at index: 5, "
             "name: gauge\n",
             "Lost score for chart \"songs/a/exh.ksh\" in row 12 of old scores, could not read "
             "its gameflags: Integer 4294967296 out of range at index 6\n",
             "poobie, lost entry 1 to \"fav\", could not read its mapid: Invalid column type "
             "Null at index: 0, name: mapid\n",
             "poobie, lost entry 2 to \"fav\", could not read its mapid: Integer -1 out of "
             "range at index 0\n",
             "poobie, lost entry 2 to \"it's \"new\"\", could not read its mapid: Invalid "
             "column type Text at index: 0, name: mapid\n",
         }) {
      EXPECT_NE(out.find(line), std::string::npos) << line << "is not in\n" << out;
    }
    EXPECT_NE(out.find(pass == 1 ? "Recovered 1/12 scores\n" : "Recovered 0/12 scores\n"),
              std::string::npos)
        << out;
  }
}

struct Answer {
  const char* name;
  std::string input;
  std::optional<std::string> read_failure;
  int status;
  std::string err;
};

void PrintTo(const Answer& answer, std::ostream* os) { *os << answer.name; }

class FinalWait : public ::testing::TestWithParam<Answer> {};

TEST_P(FinalWait, EndsAfterTheWholeSummary) {
  testing::GameFiles files;
  testing::ScriptedPlatform p;
  p.dialog.skip_checks = true;  // an empty pair, which the dialogs refuse
  p.choose(files.old_path);
  p.choose(files.new_path);
  p.console.input = GetParam().input;
  p.console.read_failure = GetParam().read_failure;

  EXPECT_EQ(run_process(p.platform), GetParam().status);
  EXPECT_EQ(p.console.out, empty_run_output());
  EXPECT_EQ(p.console.err, GetParam().err);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, FinalWait,
    ::testing::Values(
        Answer{"Return", "\n", std::nullopt, 0, ""}, Answer{"EndOfInput", "", std::nullopt, 0, ""},
        Answer{"TextBeforeReturn", "ok, thanks\xE2\x9C\x93\nmore", std::nullopt, 0, ""},
        Answer{"InvalidOnlyAfterTheFirstLine", "fine\n\xFF", std::nullopt, 0, ""},
        Answer{"NotUtf8", "ab\xFF\n", std::nullopt, 101,
               "Standard input is not valid UTF-8 text: invalid utf-8 sequence of 1 bytes from "
               "index 2\n"},
        Answer{"EndsInsideASequence", "ab\xE2\x82", std::nullopt, 101,
               "Standard input is not valid UTF-8 text: incomplete utf-8 byte sequence from "
               "index 2\n"},
        Answer{"ReadFails", "", std::string("Input/output error"), 101,
               "Could not read from standard input: Input/output error\n"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace scorebridge
