// Whole runs over names that came from strangers' song packs: whatever a
// stored path, name or hash holds, the console shows it and a terminal cannot
// act on it, real names print byte for byte, and the new database stores the
// values exactly as read.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "run/process.h"
#include "run/score_form.h"
#include "support/game_layouts.h"
#include "support/scripted_platform.h"
#include "text/quoted.h"
#include "text/utf8.h"

namespace scorebridge {
namespace {

struct Name {
  const char* label;
  std::string stored;
  // How the console shows it.
  std::string shown;
};

void PrintTo(const Name& name, std::ostream* os) { *os << name.label; }

Name real(const char* label, std::string text) { return {label, text, text}; }

const Name kNames[] = {
    {"CsiColour", "\x1b[31mred\x1b[0m", R"(\u{1b}[31mred\u{1b}[0m)"},
    {"OscTitleEndedByBel", "\x1b]0;OWNED\a", R"(\u{1b}]0;OWNED\u{7})"},
    {"OscTitleEndedBySt", "\x1b]2;OWNED\x1b\\", R"(\u{1b}]2;OWNED\u{1b}\)"},
    {"OscClipboard", "\x1b]52;c;b3duZWQ=\a", R"(\u{1b}]52;c;b3duZWQ=\u{7})"},
    {"LoneC1Csi",
     "\xC2\x9B"
     "31mred",
     R"(\u{9b}31mred)"},
    {"BidiOverride", "evil\u202Eksh.exe", R"(evil\u{202e}ksh.exe)"},
    {"BidiIsolatesAndMarks", "\u2067a\u2069\u2066b\u200F\u200Ec\u061C\u202A\u202D",
     R"(\u{2067}a\u{2069}\u{2066}b\u{200f}\u{200e}c\u{61c}\u{202a}\u{202d})"},
    {"NulInside", std::string("before\0after", 12), R"(before\u{0}after)"},
    {"LineBreaksAndTab", "one\ntwo\r\tthree", R"(one\ntwo\r\tthree)"},
    {"Delete", "rub\x7fout", R"(rub\u{7f}out)"},
    real("Japanese", "東方/譜面・エクストラ"),
    real("Korean", "노래 모음"),
    // Vowel signs and the virama are combining marks.
    real("HindiWithCombiningMarks", "संगीत संग्रह"),
    real("Arabic", "أغاني مفضلة"),
    real("EmojiWithZwj", "👩‍💻 Mix 🏳️‍🌈"),
    real("QuotesAndBackslashes", R"(it's "new" C:\Songs)"),
};

// Bytes that are no UTF-8 cannot be read as text: where they are stored, the
// value is lost with its reason. A database's messages come with them
// replaced; a dialog's text or a path shows them as escapes.
const Name kBytes[] = {
    {"InvalidUtf8", "bad\xFF\xFE", R"(bad\x{ff}\x{fe})"},
    {"LoneC1CsiByte",
     "\x9B"
     "31mred",
     R"(\x{9b}31mred)"},
    {"EndsInsideASequence", "cut\xE2\x82", R"(cut\x{e2}\x{82})"},
};

// What a terminal acts on, listed here rather than taken from the code.
bool acts_on(char32_t cp) {
  return cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F) || cp == 0x061C || cp == 0x200E || cp == 0x200F ||
         (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

// Empty when a terminal can only show `output`: whole UTF-8, and no control
// but the line breaks that end its lines.
std::string terminal_faults(std::string_view output) {
  if (auto failure = text::find_utf8_failure(output)) {
    return "bytes that are no UTF-8 at " + std::to_string(failure->valid_up_to);
  }
  for (std::size_t pos = 0; pos < output.size();) {
    const std::size_t at = pos;
    const char32_t cp = text::next_code_point(output, pos);
    if (cp != U'\n' && acts_on(cp)) {
      return "control U+" + std::to_string(static_cast<unsigned>(cp)) + " at " + std::to_string(at);
    }
  }
  return "";
}

std::string hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    out += kDigits[static_cast<unsigned char>(c) >> 4];
    out += kDigits[static_cast<unsigned char>(c) & 0xF];
  }
  return out;
}

// The bytes as an SQL text value, NUL and bad UTF-8 included.
std::string sql_text(std::string_view bytes) { return "CAST(X'" + hex(bytes) + "' AS TEXT)"; }

// The bytes as an SQL string literal, which RAISE needs.
std::string sql_literal(std::string_view bytes) {
  std::string out = "'";
  for (const char c : bytes) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

// A trigger that refuses an entry of folder 11 with `message`, as a new
// database's own rule might, quoting what it refused.
std::string refuse_folder_11(std::string_view message) {
  return "CREATE TRIGGER refuse_entry BEFORE INSERT ON collections WHEN NEW.folderid = 11 "
         "BEGIN SELECT RAISE(ABORT, " +
         sql_literal(message) + "); END;";
}

const std::string kPrompts = "select your old db\nselect your new db\n";
const std::string kDashes = "--------------------------\n";

class StoredName : public ::testing::TestWithParam<Name> {};

// The name, N, is a chart path, a hash, a folder path and a collection name
// at once, and the new database's refusal quotes it:
//   chart "songs/N/gone.ksh" is not in the new database;
//   chart "N.ksh" is, with hash N: added once, then a duplicate, then refused;
//   collection N holds folder "songs/N" (added), "gone/N" (not in the new
//   database), "songs/N/2" (refused) and map 7 (not in the old database).
TEST_P(StoredName, IsShownSafelyAndStoredAsRead) {
  const std::string& n = GetParam().stored;
  const std::string& shown = GetParam().shown;
  // SQL text ends at a NUL, so a refusal cannot quote one.
  const bool quotable = n.find('\0') == std::string::npos;
  const std::string refusal = quotable ? "refused " + n : "refused";
  const std::string refusal_shown = quotable ? "refused " + shown : "refused";
  testing::GameFiles files;
  files.old_db.exec("INSERT INTO maps(rowid, path) VALUES (1, " + sql_text("songs/" + n) +
                    "), (2, " + sql_text("gone/" + n) + "), (3, " + sql_text("songs/" + n + "/2") +
                    ");"
                    "INSERT INTO difficulties(rowid, mapid, path) VALUES (1, 1, " +
                    sql_text("songs/" + n + "/gone.ksh") + "), (2, 1, " + sql_text(n + ".ksh") +
                    ");"
                    "INSERT INTO scores(diffid, score, crit, near, miss, gauge, gameflags, "
                    "timestamp) VALUES (1, 9000000, 1000, 20, 3, 0.75, 0, 1),"
                    "(2, 9000000, 1000, 20, 3, 0.75, 0, 2), (2, 9000000, 1000, 20, 3, 0.75, 0, 2),"
                    "(2, 1234, 1, 2, 3, 0.5, 4, 3);"
                    "INSERT INTO collections(collection, mapid) VALUES (" +
                    sql_text(n) + ", 1), (" + sql_text(n) + ", 2), (" + sql_text(n) + ", 3), (" +
                    sql_text(n) + ", 7);");
  files.new_db.exec("INSERT INTO folders(rowid, path) VALUES (10, " + sql_text("songs/" + n) +
                    "), (11, " + sql_text("songs/" + n + "/2") +
                    ");"
                    "INSERT INTO charts(folderid, path, hash) VALUES (10, " +
                    sql_text(n + ".ksh") + ", " + sql_text(n) +
                    ");"
                    "CREATE TRIGGER refuse_score BEFORE INSERT ON scores WHEN NEW.score = 1234 "
                    "BEGIN SELECT RAISE(ABORT, 'refused'); END;" +
                    refuse_folder_11(refusal));
  testing::ScriptedPlatform p;
  p.choose(files.old_path);
  p.choose(files.new_path);

  EXPECT_EQ(run_process(p.platform), 0);
  Score refused;
  refused.hash = n;
  EXPECT_EQ(p.console.out,
            kPrompts + "0\nRecovering Scores\n" +  //
                "Lost score for chart \"songs/" + shown + "/gone.ksh\" not found in new db.\n" +
                "Added score for chart with hash: " + shown + "\n" +
                "Skipping duplicate with (hash, timestamp): (" + shown + ", 2)\n" +
                // The Score form escapes the hash its own way, once.
                "Lost valid score: Score {\n    hash: " + text::quoted_text(n) +
                ",\n    score: 1234,\n    crit: 1,\n    near: 2,\n    miss: 3,\n"
                "    gauge: 0.5,\n    gameflags: 4,\n    timestamp: 3,\n}, could not add it to new "
                "db: refused\n"
                "Recovering Collections\n"
                "Lost entry to \"" +
                shown + "\" chart id 7 not found in old db\n" + "Collection entry to " + shown +
                " lost, no song at \"gone/" + shown + "\" in new db\n" + "Failed enrty (" + shown +
                ",11) to " + refusal_shown + "\n" + "Done!\n" + kDashes +
                "Summary:\nRecovered 1/4 scores\n" + "Songs recovered for collection \"" + shown +
                "\": 1/4\n" + kDashes + "press return to close...\n");
  EXPECT_EQ(p.console.err, "");
  EXPECT_EQ(terminal_faults(p.console.out), "");
  // Only the console's copy is escaped.
  EXPECT_EQ(files.new_db.rows("SELECT hex(chart_hash), timestamp FROM scores"),
            (std::vector<std::vector<std::string>>{{hex(n), "2"}}));
  EXPECT_EQ(files.new_db.rows("SELECT folderid, hex(collection) FROM collections"),
            (std::vector<std::vector<std::string>>{{"10", hex(n)}}));
}

INSTANTIATE_TEST_SUITE_P(Names, StoredName, ::testing::ValuesIn(kNames),
                         [](const auto& param_info) {
                           return std::string(param_info.param.label);
                         });

class StoredBytes : public ::testing::TestWithParam<Name> {};

// The bytes, B, are a chart path, a hash and a folder path, and the new
// database's refusal of folder 11 quotes them. Nothing of theirs is stored.
TEST_P(StoredBytes, AreLostWithTheirReasonAndNeverShownRaw) {
  const std::string& b = GetParam().stored;
  testing::GameFiles files;
  files.old_db.exec("INSERT INTO maps(rowid, path) VALUES (1, " + sql_text("songs/" + b) +
                    "), (2, 'songs/ok');"
                    "INSERT INTO difficulties(rowid, mapid, path) VALUES (1, 1, " +
                    sql_text(b) +
                    "), (2, 2, 'songs/ok/ex.ksh');"
                    "INSERT INTO scores(diffid, score, crit, near, miss, gauge, gameflags, "
                    "timestamp) VALUES (1, 9000000, 1000, 20, 3, 0.75, 0, 1),"
                    "(2, 9000000, 1000, 20, 3, 0.75, 0, 2);"
                    "INSERT INTO collections(collection, mapid) VALUES ('fav', 1), ('fav', 2);");
  files.new_db.exec(
      "INSERT INTO folders(rowid, path) VALUES (11, 'songs/ok');"
      "INSERT INTO charts(folderid, path, hash) VALUES (11, 'songs/ok/ex.ksh', " +
      sql_text(b) + ");" + refuse_folder_11("refused " + b));
  testing::ScriptedPlatform p;
  p.choose(files.old_path);
  p.choose(files.new_path);

  EXPECT_EQ(run_process(p.platform), 0);
  const auto unreadable = [](const std::string& text) {
    return "Conversion error from type Text at index: 0, " +
           text::find_utf8_failure(text)->message();
  };
  EXPECT_EQ(
      p.console.out,
      kPrompts + "0\nRecovering Scores\n" +
          "Lost score, could not search old db for its chart: " + unreadable(b) + "\n" +
          "Lost score for chart \"songs/ok/ex.ksh\", could not search new db: " + unreadable(b) +
          "\n" + "Recovering Collections\n" +
          "Lost entry to \"fav\" chart id 1, could not search old db: " + unreadable("songs/" + b) +
          "\n" + "Failed enrty (fav,11) to refused " + text::utf8_lossy(b) + "\n" + "Done!\n" +
          kDashes + "Summary:\nRecovered 0/2 scores\n" +
          "Songs recovered for collection \"fav\": 0/2\n" + kDashes + "press return to close...\n");
  EXPECT_EQ(terminal_faults(p.console.out), "");
  EXPECT_EQ(files.new_db.value("SELECT count(*) FROM scores") +
                files.new_db.value("SELECT count(*) FROM collections"),
            "00");
}

INSTANTIATE_TEST_SUITE_P(Names, StoredBytes, ::testing::ValuesIn(kBytes),
                         [](const auto& param_info) {
                           return std::string(param_info.param.label);
                         });

std::vector<Name> every_name() {
  std::vector<Name> names(std::begin(kNames), std::end(kNames));
  names.insert(names.end(), std::begin(kBytes), std::end(kBytes));
  return names;
}

class ErrorLine : public ::testing::TestWithParam<Name> {};

// Standard error carries a dialog's own text and the paths in a database
// error's description: they are made as safe as standard output.
TEST_P(ErrorLine, OfAFailedDialogShowsItsTextSafely) {
  testing::ScriptedPlatform p;
  p.dialog.answers.push_back(
      platform::DialogOutcome::failed("Could not show the dialog: " + GetParam().stored));

  EXPECT_EQ(run_process(p.platform), 101);
  EXPECT_EQ(p.console.err, "Could not show the dialog: " + GetParam().shown + "\n");
  EXPECT_EQ(terminal_faults(p.console.err), "");
}

TEST_P(ErrorLine, OfAFileThatCannotBeOpenedShowsItsPathSafely) {
  testing::GameFiles files;
  const std::string missing = files.dir.file(GetParam().stored + "/old.db");
  testing::ScriptedPlatform p;
  p.dialog.skip_checks = true;  // the file went away after it was picked
  p.choose(missing);
  p.choose(files.new_path);

  EXPECT_EQ(run_process(p.platform), 1);
  EXPECT_EQ(p.console.out, kPrompts);
  EXPECT_EQ(p.console.err.rfind("Error: SqliteFailure(CannotOpen (extended code 14), ", 0), 0u)
      << p.console.err;
  EXPECT_EQ(terminal_faults(p.console.err), "");
  // The description quotes the path, with its quotes and backslashes escaped.
  if (GetParam().stored == GetParam().shown &&
      GetParam().stored.find_first_of("\"\\") == std::string::npos) {
    EXPECT_NE(p.console.err.find(GetParam().stored), std::string::npos) << p.console.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Names, ErrorLine, ::testing::ValuesIn(every_name()),
                         [](const auto& param_info) {
                           return std::string(param_info.param.label);
                         });

}  // namespace
}  // namespace scorebridge
