/*
 * Drives the whole program through run_process, with scripted dialogs and a scripted console
 * around real SQLite files on disk, and compares exit status, exact console text and file bytes. A
 * test prepares its databases, queues the dialog answers in the order old file then new file, and
 * then makes the call. Status 0 means that the run reached its end, even if single lookups failed;
 * 1 goes with an SQLite error that ended it; 101 goes with a dialog or console that stopped it.
 * Expected output is put together from shared pieces, so a change to a prompt or to the summary
 * frame is made in one place. The parameterised suites pair a struct of inputs and expected text
 * with one test body.
 */
#include "main/process.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "db/database_error.h"
#include "support/game_layouts.h"
#include "support/scripted_platform.h"

namespace scorebridge {
namespace {

using platform::DialogOutcome;

const std::string kDashes = "--------------------------\n";
// Both prompts come before either file is opened, so tests of files that cannot be opened expect
// exactly this text and nothing after it.
const std::string kPrompts = "select your old db\nselect your new db\n";

// The caller's lines must bring their own newlines, because the closing dashes follow directly:
// "Recovered 0/0 scores\n" puts them on a line of their own.
std::string closing_block(const std::string& summary_lines) {
  return "Done!\n" + kDashes + "Summary:\n" + summary_lines + kDashes +
         "press return to close...\n";
}

// A whole run over two empty libraries: what every run prints around its phases.
std::string empty_run_output() {
  // An empty library has no collections, so the summary holds the score line alone and nothing is
  // printed under either phase heading.
  return kPrompts + "0\nRecovering Scores\nRecovering Collections\n" +
         closing_block("Recovered 0/0 scores\n");
}

// One way of leaving the dialogs early. A chosen answer in the list carries an empty path as a
// placeholder, since the cases are built before the test has created its files; the test body puts
// the real path in.
struct DialogStop {
  const char* name;
  std::vector<DialogOutcome> answers;
  std::string out;
  std::string err;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// DialogStop. Without it a failure would show the parameter as raw bytes.
void PrintTo(const DialogStop& stop, std::ostream* os) { *os << stop.name; }

class StopAtDialog : public ::testing::TestWithParam<DialogStop> {};

TEST_P(StopAtDialog, StopsBeforeOpeningAnything) {
  testing::GameFiles files;
  testing::ScriptedPlatform p;
  for (const auto& answer : GetParam().answers) {
    // Cancelled and failed answers go in unchanged; a chosen one is replaced by the old file's
    // path, so the run moves on to the second dialog with a file that exists.
    p.dialog.answers.push_back(answer.kind == DialogOutcome::Kind::Chosen
                                   ? DialogOutcome::chosen(files.old_path)
                                   : answer);
  }
  // Taken before the run, so that the last check can show that stopping at a dialog left the old
  // file byte for byte as it was.
  const std::string before = testing::file_bytes(files.old_path);

  EXPECT_EQ(run_process(p.platform), 101);
  EXPECT_EQ(p.console.out, GetParam().out);
  EXPECT_EQ(p.console.err, GetParam().err);
  EXPECT_EQ(testing::file_bytes(files.old_path), before);
}

// Stopping at the first dialog leaves one prompt in the output, stopping at the second leaves
// both. A cancelled dialog is reported as "No File", a failed one by its own message. The names
// become part of the test names, so they must be unique and free of spaces and punctuation.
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
  p.choose(files.old_path);
  p.choose(files.new_path);
  p.console.input = "\n";

  EXPECT_EQ(run_process(p.platform), 0);
  EXPECT_EQ(p.console.out, empty_run_output());
  EXPECT_EQ(p.console.err, "");
  // An assertion that ends the test, because the next lines index both requests.
  ASSERT_EQ(p.dialog.requests.size(), 2u);
  EXPECT_EQ(p.dialog.requests[0].filter, "db,bak");
  EXPECT_EQ(p.dialog.requests[1].filter, "db");
  EXPECT_FALSE(p.dialog.requests[0].start_path || p.dialog.requests[1].start_path);
  // Each prompt is out before its dialog, the last before the wait.
  const std::vector<std::string> head(p.console.events.begin(), p.console.events.begin() + 4);
  // Console writes and dialog openings are recorded in one list, which is what lets their relative
  // order be compared: a prompt held back in a buffer would show up after its dialog.
  EXPECT_EQ(head, (std::vector<std::string>{"select your old db\n", "<dialog db,bak>",
                                            "select your new db\n", "<dialog db>"}));
  // The read has to be the very last event, so nothing may be printed once the user has pressed
  // return.
  EXPECT_EQ(p.console.events.back(), "<read>");
  EXPECT_EQ(p.console.events[p.console.events.size() - 2], "press return to close...\n");
}

TEST(Run, SwitchesForeignKeysOffWhateverTheFileAsks) {
  testing::GameFiles files;
  testing::ScriptedPlatform p;
  p.choose(files.old_path);
  p.choose(files.new_path);

  EXPECT_EQ(run_process(p.platform), 0);
  // Searches for the "0" line directly behind the prompts and ignores the rest of the output,
  // which other tests compare in full.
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
    // The tables are created before the switch to WAL, so they are in the file itself, while the
    // rows inserted further down exist only in the journal.
    old_db.exec(testing::kOldLayout);
    // With automatic checkpoints off, SQLite does not move the journal's frames into the file,
    // however many commits follow.
    old_db.exec("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0");
    // Normally the last connection to close checkpoints the journal and deletes it. This setting
    // prevents that, so the -wal file outlives the setup block.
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
  // Without frames in the journal the comparisons after the run would prove nothing, so the test
  // ends here.
  ASSERT_GT(std::filesystem::file_size(old_path + "-wal"), 0u) << "no frames were left";
  const std::string file_before = testing::file_bytes(old_path);
  const std::string journal_before = testing::file_bytes(old_path + "-wal");
  testing::ScriptedPlatform p;
  p.choose(old_path);
  p.choose(new_path);

  EXPECT_EQ(run_process(p.platform), 0);
  // The score's row is in the journal alone, so this line can appear only if the run read the
  // journal as well as the file. The hash comes from the new chart that has the same path as the
  // old difficulty.
  EXPECT_NE(p.console.out.find("Added score for chart with hash: hashA\n"), std::string::npos)
      << p.console.out;
  EXPECT_EQ(testing::file_bytes(old_path), file_before) << "the old file changed";
  EXPECT_EQ(testing::file_bytes(old_path + "-wal"), journal_before) << "the journal changed";
}

TEST(Run, AcceptsTheSameFileTwice) {
  testing::TempDir dir;
  const std::string both = dir.file("both.db");
  {
    // One file with the tables and columns of both layouts: difficulties and maps for the old
    // side, charts and folders for the new, and shared scores and collections with the columns of
    // each. All are empty, so the output must equal that of two separate empty libraries.
    testing::TestDb db(both);
    db.exec(R"sql(
      CREATE TABLE scores (diffid, score, crit, near, miss, gauge, gameflags, timestamp,
                           replay, chart_hash);
      CREATE TABLE difficulties (path); CREATE TABLE charts (path, hash);
      CREATE TABLE maps (path); CREATE TABLE folders (path);
      CREATE TABLE collections (collection, mapid, folderid);)sql");
  }
  testing::ScriptedPlatform p;
  p.choose(both);
  p.choose(both);

  EXPECT_EQ(run_process(p.platform), 0);
  EXPECT_EQ(p.console.out, empty_run_output());
}

TEST(Run, EndsWithTheErrorLineWhenTheOldFileCannotBeOpened) {
  testing::GameFiles files;
  testing::ScriptedPlatform p;
  // SQLite can create a missing file but not a missing folder, so opening this path fails with
  // code 14.
  const std::string missing = files.dir.file("no/such/folder/old.db");
  p.choose(missing);
  p.choose(files.new_path);

  EXPECT_EQ(run_process(p.platform), 1);
  EXPECT_EQ(p.console.out, kPrompts);
  // The message contains a path known only at run time, so the expected text is quoted by the same
  // db::quoted helper instead of being written out.
  EXPECT_EQ(p.console.err, "Error: SqliteFailure(CannotOpen (extended code 14), " +
                               db::quoted("unable to open database file: " + missing) + ")\n");
}

TEST(Run, ClosesTheOldFileWhenTheNewOneCannotBeOpened) {
  testing::GameFiles files;
  testing::ScriptedPlatform p;
  const std::string missing = files.dir.file("no/such/folder/new.db");
  p.choose(files.old_path);
  p.choose(missing);

  EXPECT_EQ(run_process(p.platform), 1);
  EXPECT_EQ(p.console.out, kPrompts);
  EXPECT_EQ(p.console.err, "Error: SqliteFailure(CannotOpen (extended code 14), " +
                               db::quoted("unable to open database file: " + missing) + ")\n");
  // Closed, not merely abandoned: the file takes an exclusive lock at once.
  testing::TestDb check(files.old_path);
  check.exec("BEGIN EXCLUSIVE; COMMIT;");
}

TEST(Run, EndsWithTheErrorLineWhenTheOldFileIsNoDatabase) {
  testing::GameFiles files;
  testing::ScriptedPlatform p;
  const std::string text_file = files.dir.file("notes.db");
  FILE* f = std::fopen(text_file.c_str(), "w");
  // SQLite does not look at a file's content until the first access, so opening this one succeeds.
  // The error therefore comes later than for a missing folder, after the "0" line and the first
  // phase heading are out.
  std::fputs("these are not the scores you are looking for, not at all, no\n", f);
  std::fclose(f);
  p.choose(text_file);
  p.choose(files.new_path);

  EXPECT_EQ(run_process(p.platform), 1);
  EXPECT_EQ(p.console.out, kPrompts + "0\nRecovering Scores\n");
  EXPECT_EQ(p.console.err,
            "Error: SqliteFailure(NotADatabase (extended code 26), \"file is not a database\")\n");
}

TEST(Run, StopsQuietlyWhenStandardOutputBreaks) {
  // With 0 the first prompt already fails, with 1 the second prompt, and with 3 a write after both
  // prompts.
  for (int writes : {0, 1, 3}) {
    testing::GameFiles files;
    testing::ScriptedPlatform p;
    p.choose(files.old_path);
    p.choose(files.new_path);
    p.console.writes_before_failure = writes;

    EXPECT_EQ(run_process(p.platform), 101) << writes;
    EXPECT_EQ(p.console.err, "Could not write to standard output: Broken pipe\n") << writes;
    // The event list mixes writes and dialogs, so taking away the dialogs leaves the writes that
    // succeeded. For 1 that is the first prompt and its dialog, 2 - 1 = 1. A wait for return would
    // add an event and break the equality.
    EXPECT_EQ(p.console.events.size() - p.dialog.requests.size(), static_cast<size_t>(writes));
  }
}

// A small library that both files hold: two charts in two songs, a score on
// each, and a collection of both songs.
void fill_library(testing::GameFiles& files) {
  // The paths link the two libraries: score 1 leads to difficulty 1, whose path 'songs/a/ex.ksh'
  // is that of the new chart 'hash-a'. Songs are matched in the same way, through maps.path and
  // folders.path.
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
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // bytes are on disk when the caller reads them.
  std::ofstream(path) << "my scores, written down in case the game loses them\n";
}

struct WrongNewFile {
  const char* name;
  // Spoils the new file, or names another one; yields the path to pick second.
  std::function<std::string(testing::GameFiles&)> spoil;
  // The text from the first phase heading up to, but not including, "Done!"; the summary field
  // holds the lines between the dashes.
  std::string phases;
  std::string summary;
};

void PrintTo(const WrongNewFile& c, std::ostream* os) { *os << c.name; }

// Besides being expected text, this tells the test body that the case must leave the new file
// untouched.
const std::string kNothingRecovered =
    "Recovered 0/2 scores\nSongs recovered for collection \"fav\": 0/2\n";

class WrongNewFileRun : public ::testing::TestWithParam<WrongNewFile> {};

// Whatever is wrong with the second file, no chart or song is reported as
// missing from it: each line says that it could not be searched, and why.
TEST_P(WrongNewFileRun, ReportsEveryLookupAsFailedNotAsMissing) {
  testing::GameFiles files;
  fill_library(files);
  // Must come before both snapshots: spoiling may drop a table, and that change must not be
  // counted as one made by the run.
  const std::string new_path = GetParam().spoil(files);
  const std::string old_before = testing::file_bytes(files.old_path);
  const std::string new_before = testing::file_bytes(new_path);
  testing::ScriptedPlatform p;
  p.choose(files.old_path);
  p.choose(new_path);

  // Failed lookups are part of a normal run: they are printed on standard output, the status stays
  // 0 and standard error stays empty.
  EXPECT_EQ(run_process(p.platform), 0);
  EXPECT_EQ(p.console.out,
            kPrompts + "0\n" + GetParam().phases + closing_block(GetParam().summary));
  EXPECT_EQ(p.console.err, "");
  EXPECT_EQ(testing::file_bytes(files.old_path), old_before);
  // Where something was recovered the new file is expected to change, so its bytes are compared
  // only when both counts are zero.
  if (GetParam().summary == kNothingRecovered) {
    EXPECT_EQ(testing::file_bytes(new_path), new_before);
  }
}

std::string chart_unsearchable(const std::string& path, const std::string& reason) {
  return "Lost score for chart \"" + path + "\", could not search new db: " + reason + "\n";
}

// The collection name is fixed because fill_library creates just the one, "fav".
std::string song_unsearchable(const std::string& path, const std::string& reason) {
  return "Collection entry to fav lost, could not search new db for \"" + path + "\": " + reason +
         "\n";
}

// Scores are looked up in charts and collections in folders, so each phase can fail for a reason
// of its own. The lines follow the order in which fill_library inserts the rows.
std::string all_unsearchable(const std::string& charts_reason, const std::string& folders_reason) {
  return "Recovering Scores\n" + chart_unsearchable("songs/a/ex.ksh", charts_reason) +
         chart_unsearchable("songs/b/ex.ksh", charts_reason) + "Recovering Collections\n" +
         song_unsearchable("songs/a", folders_reason) +
         song_unsearchable("songs/b", folders_reason);
}

const std::string kScoresAdded =
    "Recovering Scores\nAdded score for chart with hash: hash-a\n"
    "Added score for chart with hash: hash-b\n";

// Picking the old file twice makes both lookups fail, since its layout has neither charts nor
// folders. The other two cases drop one table each, to show that a phase whose table is still
// there recovers everything.
INSTANTIATE_TEST_SUITE_P(
    Files, WrongNewFileRun,
    ::testing::Values(
        WrongNewFile{"OldFilePickedTwice", [](testing::GameFiles& f) { return f.old_path; },
                     all_unsearchable("no such table: charts", "no such table: folders"),
                     kNothingRecovered},
        WrongNewFile{"NoChartsTable",
                     [](testing::GameFiles& f) {
                       // The folders stay, so both songs of "fav" are still found, and the
                       // collections phase prints no line for a song that it recovers.
                       f.new_db.exec("DROP TABLE charts");
                       return f.new_path;
                     },
                     "Recovering Scores\n" +
                         chart_unsearchable("songs/a/ex.ksh", "no such table: charts") +
                         chart_unsearchable("songs/b/ex.ksh", "no such table: charts") +
                         "Recovering Collections\n",
                     "Recovered 0/2 scores\nSongs recovered for collection \"fav\": 2/2\n"},
        WrongNewFile{"NoFoldersTable",
                     [](testing::GameFiles& f) {
                       // The reverse case: both scores are added through charts, and only the
                       // songs are lost.
                       f.new_db.exec("DROP TABLE folders");
                       return f.new_path;
                     },
                     kScoresAdded + "Recovering Collections\n" +
                         song_unsearchable("songs/a", "no such table: folders") +
                         song_unsearchable("songs/b", "no such table: folders"),
                     "Recovered 2/2 scores\nSongs recovered for collection \"fav\": 0/2\n"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The settings that make its commits durable are the first thing the run asks
// of the new database: a file that is no database ends the run there, before
// anything is looked up, and is left as it was.
TEST(Run, TextFileAsNewDatabaseEndsTheRunBeforeAnyLookup) {
  testing::GameFiles files;
  // The old library has scores and a collection, so a run that went on past the bad file would
  // have lookups to print.
  fill_library(files);
  const std::string text = files.dir.file("scores.db");
  write_text_file(text);
  const std::string old_before = testing::file_bytes(files.old_path);
  const std::string text_before = testing::file_bytes(text);
  testing::ScriptedPlatform p;
  p.choose(files.old_path);
  p.choose(text);

  EXPECT_EQ(run_process(p.platform), 1);
  // Not even the "0" line is out, whereas a text file picked as the old database gets as far as
  // the first phase heading.
  EXPECT_EQ(p.console.out, kPrompts);
  EXPECT_EQ(p.console.err,
            "Error: SqliteFailure(NotADatabase (extended code 26), \"file is not a database\")\n");
  EXPECT_EQ(testing::file_bytes(files.old_path), old_before);
  EXPECT_EQ(testing::file_bytes(text), text_before);
  // SQLite keeps a rollback journal under this name while it writes, so none may be left beside
  // the file.
  EXPECT_FALSE(std::filesystem::exists(text + "-journal"));
}

// A damaged page of the new charts: the charts before it are found, and every
// lookup that reaches it, for a chart that is there or one that is not, fails
// with the reason instead of calling the chart missing.
TEST(Run, DamagedChartsPageIsReportedAsAFailureNotAsMissingCharts) {
  testing::GameFiles files;
  fill_library(files);
  // Removes the chart for 'songs/a/ex.ksh', which makes it the one looked up later that is truly
  // absent.
  files.new_db.exec("DELETE FROM charts");
  files.new_db.exec("BEGIN");
  for (int i = 0; i < 200; ++i) {
    // The 300-byte blob pads the rows so that the table covers many pages: 200 rows take over
    // 60,000 bytes, more than 14 pages of 4096 bytes.
    files.new_db.exec(
        "INSERT INTO charts(folderid, title, path, hash) VALUES (1, zeroblob(300), "
        "'songs/a/" +
        std::to_string(i) + ".ksh', 'hash-" + std::to_string(i) + "')");
  }
  files.new_db.exec("COMMIT");
  // Three scores, looked up in this order: the first new chart, the last one, and one that does
  // not exist. The collections are cleared so that the output depends on chart lookups alone.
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
    // Pages are numbered from 1, so the last begins at (count - 1) * size: with 20 pages of 4096
    // bytes, at byte 77824. The stream is opened for both reading and writing because writing
    // alone would truncate the file.
    file.seekp((page_count - 1) * page_size);
    // A page that starts with 0xFF has no valid b-tree type, so SQLite reports corruption when it
    // reads it. Exactly one page is overwritten, which leaves the earlier charts readable.
    file << std::string(static_cast<std::size_t>(page_size), '\xff');
  }
  testing::ScriptedPlatform p;
  p.choose(files.old_path);
  p.choose(files.new_path);

  EXPECT_EQ(run_process(p.platform), 0);
  const std::string malformed = "database disk image is malformed";
  // Chart 0 is found before the damage is reached. Chart 199 lies on the damaged page, and the
  // search for ex.ksh finds no match earlier and runs into it too, so 1 of 3 scores is recovered.
  EXPECT_EQ(p.console.out, kPrompts +
                               "0\nRecovering Scores\n"
                               "Added score for chart with hash: hash-0\n" +
                               chart_unsearchable("songs/a/199.ksh", malformed) +
                               chart_unsearchable("songs/a/ex.ksh", malformed) +
                               "Recovering Collections\n" +
                               closing_block("Recovered 1/3 scores\n"));
}

struct Answer {
  const char* name;
  std::string input;
  // When set, the read fails with this text; when empty, the read is served from input.
  std::optional<std::string> read_failure;
  int status;
  std::string err;
};

void PrintTo(const Answer& answer, std::ostream* os) { *os << answer.name; }

class FinalWait : public ::testing::TestWithParam<Answer> {};

TEST_P(FinalWait, EndsAfterTheWholeSummary) {
  testing::GameFiles files;
  testing::ScriptedPlatform p;
  p.choose(files.old_path);
  p.choose(files.new_path);
  p.console.input = GetParam().input;
  p.console.read_failure = GetParam().read_failure;

  EXPECT_EQ(run_process(p.platform), GetParam().status);
  // The output is the same in every case, including those that end with 101: the summary is
  // complete before the read, so a bad answer changes the status and standard error only.
  EXPECT_EQ(p.console.out, empty_run_output());
  EXPECT_EQ(p.console.err, GetParam().err);
}

// Only the first line of input counts: an invalid byte after its newline does no harm, and end of
// input serves as well as return. Positions count bytes from 0, so in "ab\xFF" the bad byte is at
// index 2. In "ab\xE2\x82" the byte E2 opens a three-byte sequence of which only two bytes arrive,
// hence "incomplete" from index 2.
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
