#include "run/run.h"

#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "db/connection.h"
#include "db/database_error.h"
#include "db/failure_reach.h"
#include "db/look_connection.h"
#include "db/queries.h"
#include "game/layouts.h"
#include "platform/file_identity.h"
#include "run/collection_recovery.h"
#include "run/database_choice.h"
#include "run/fatal_stop.h"
#include "run/run_failure.h"
#include "run/run_report.h"
#include "run/score_recovery.h"
#include "text/utf8.h"

namespace scorebridge {
namespace {

using platform::Console;
using platform::DialogOutcome;

constexpr const char* kOldTitle = "Select your old database (for example a backup)";
constexpr const char* kNewTitle = "Select the game's new database";

std::string choose_file(platform::Dialog& dialog, platform::DialogRequest request) {
  DialogOutcome outcome = dialog.select_file(request);
  switch (outcome.kind) {
    case DialogOutcome::Kind::Chosen:
      return std::move(outcome.text);
    case DialogOutcome::Kind::Failed:
      fatal_stop(Message() + outcome.text);
    case DialogOutcome::Kind::Cancelled:
      break;
  }
  fatal_stop("No File");
}

// A picked file, and which file its path led to when the dialog's check took
// it, with that file's stamp; nothing when no check took it.
struct Pick {
  std::string path;
  std::optional<platform::FileIdentity> identity;
};

// The dialog's check, which also notes which file the path led to when it
// took it. The identity comes first, so that a file put in the place of the
// one read during the check, or one changed while the check read it, is not
// taken for it; the check's own reading changes nothing of the stamp.
template <class Check>
platform::DialogRequest remembering(platform::DialogRequest request, Check check, Pick& pick) {
  request.check = [check, &pick](const std::string& path) {
    const auto identity = platform::file_identity(path);
    auto refusal = check(path);
    if (!refusal) pick.identity = identity;
    return refusal;
  };
  return request;
}

// The file at the picked path is still the one that was picked, with the
// content its check read, and a file that opens without waiting: otherwise
// nothing is opened, so that nothing is made in its place, a pipe or a device
// put there cannot hold the run, and no other file's scores are carried over
// under its name.
db::Result<void> still_picked(const Pick& pick) {
  const auto changed = [&pick](const char* why) {
    return tl::make_unexpected(db::DatabaseError(db::ChangedSinceCheck{pick.path, why}));
  };
  const auto now = platform::file_identity(pick.path);
  if (!now) return changed("gone since it was picked");
  if (!now->regular) return changed("no longer a regular file");
  if (pick.identity && *pick.identity != *now) {
    return changed("another file took its place since it was picked");
  }
  if (pick.identity && pick.identity->stamp != now->stamp) {
    return changed("changed since it was picked");
  }
  return {};
}

db::Result<db::Connection> read_old(const Pick& pick) {
  SB_TRY(still_picked(pick));
  // Read where it lies and as its check read it; nothing is written there.
  return db::read_in_place(pick.path);
}

db::Result<db::Connection> open_new(const Pick& pick) {
  SB_TRY(still_picked(pick));
  return db::Connection::open(pick.path);
}

// The run's two connections, each held from its opening until it is closed,
// and the error of each close that failed, in the order of the closes.
struct RunFiles {
  std::optional<db::Connection> old_db;
  std::optional<db::Connection> new_db;
  std::vector<db::DatabaseError> unclosed;
};

// Closes what is still open, the new file before the old. A connection that
// cannot be closed is noted and let go: SQLite closes it once its last
// statement is gone.
void close_what_is_open(RunFiles& files) {
  for (std::optional<db::Connection>* connection : {&files.new_db, &files.old_db}) {
    if (!*connection) continue;
    if (auto closed = (**connection).close(); !closed) {
      files.unclosed.push_back(std::move(closed).error());
    }
    connection->reset();
  }
}

// Where the run goes on to its summary, a file that cannot be closed is the
// fatal stop; it stays open, to be closed once more with every file still
// open on the stop's way out.
void close_or_stop(std::optional<db::Connection>& connection) {
  if (auto closed = connection->close(); !closed) fatal_stop(close_failure(closed.error()));
  connection.reset();
}

struct Recovered {
  ScoreCounts counts;
  std::vector<std::string> collection_lines;
};

// An unreadable collection name is the fatal stop; it is thrown here, with
// both connections open, so that they are closed on its way out and their
// lines follow its message.
RunResult<std::vector<std::string>> stop_on_unreadable_name(
    base::Result<std::vector<std::string>, CollectionsEnd> lines) {
  if (lines) return std::move(*lines);
  if (const auto* unreadable = std::get_if<UnreadableCollectionName>(&lines.error())) {
    fatal_stop(Message("Could not read a collection name: ") + unreadable->error.description());
  }
  return tl::make_unexpected(std::get<RunFailure>(std::move(lines).error()));
}

RunResult<Recovered> recover(db::Connection& old_db, db::Connection& new_db, Console& console) {
  constexpr RunDatabase kNew = RunDatabase::new_db;
  // The old connection never writes and keeps SQLite's settings.
  SB_TRY(on(kNew, new_db.make_commits_durable()));
  SB_TRY(on(kNew, db::execute(new_db, game::new_layout::kForeignKeysOff)));
  SB_TRY_ASSIGN(const std::int32_t enforced,
                on(kNew, db::lookup<std::int32_t>(new_db, game::new_layout::kForeignKeysEnforced)));
  RunReport(console).foreign_keys(enforced);
  SB_TRY_ASSIGN(const ScoreCounts counts, recover_scores(old_db, new_db, console));
  SB_TRY_ASSIGN(std::vector<std::string> lines,
                stop_on_unreadable_name(recover_collections(old_db, new_db, console)));
  return Recovered{counts, std::move(lines)};
}

void print_summary(Console& console, const Recovered& recovered) {
  RunReport report(console);
  report.done();
  report.dashes();
  report.summary_heading();
  report.scores_recovered(recovered.counts.scores_added, recovered.counts.rows_seen);
  for (const std::string& line : recovered.collection_lines) report.collection_recovered(line);
  report.dashes();
}

void wait_for_return(Console& console) {
  RunReport(console).press_return();
  std::string answer;
  if (auto read = console.read_line(answer); !read) {
    fatal_stop(Message("Could not read from standard input: ") + read.error());
  }
  if (auto failure = text::find_utf8_failure(answer)) {
    fatal_stop(Message("Standard input is not valid UTF-8 text: ") + failure->message());
  }
}

// A picked file that cannot be opened ends the run with the error alone.
RunFailure not_opened(db::DatabaseError error) { return RunFailure{std::move(error), {}, {}}; }

// The run from the first dialog to the final wait, holding the files that it
// opens in `files`. It closes them itself where it ends with a database error
// or goes on to its summary; what a fatal stop leaves open is closed by its
// caller.
RunResult<void> run(platform::Platform& platform, RunFiles& files) {
  Console& console = platform.console;
  RunReport(console).select_old();
  Pick old_pick;
  old_pick.path = choose_file(
      platform.dialog, remembering({"db,bak", kOldTitle, {}}, refuse_as_old_database, old_pick));
  RunReport(console).select_new();
  Pick new_pick;
  const std::string& old_path = old_pick.path;
  new_pick.path = choose_file(platform.dialog, remembering(
                                                   {"db", kNewTitle, {}},
                                                   [&old_path](const std::string& path) {
                                                     return refuse_as_new_database(path, old_path);
                                                   },
                                                   new_pick));

  auto old_db = read_old(old_pick);
  if (!old_db) return tl::make_unexpected(not_opened(std::move(old_db).error()));
  files.old_db.emplace(std::move(*old_db));
  auto new_db = open_new(new_pick);
  if (!new_db) {
    close_what_is_open(files);
    return tl::make_unexpected(not_opened(std::move(new_db).error()));
  }
  files.new_db.emplace(std::move(*new_db));

  auto recovered = recover(*files.old_db, *files.new_db, console);
  if (!recovered) {
    // A lock that ended the run would be waited for again by the close's own
    // statements: the Error: line is not held up for it.
    if (db::reach_of(recovered.error().error) == db::FailureReach::lock) {
      files.new_db->stop_waiting_for_locks();
    }
    close_what_is_open(files);
    // Told once the files are closed, so that a look at the new one sees it as the game would.
    RunFailure failure = std::move(recovered).error();
    failure.advice = advice_for(failure, new_pick.path);
    return tl::make_unexpected(std::move(failure));
  }
  // New before old.
  close_or_stop(files.new_db);
  close_or_stop(files.old_db);

  print_summary(console, *recovered);
  wait_for_return(console);
  return {};
}

}  // namespace

RunEnd main(platform::Platform& platform) {
  RunFiles files;
  RunEnd end;
  // The one place where a fatal stop is caught: the files that it leaves open
  // are closed below, after its message is taken and before it is written.
  try {
    auto ran = run(platform, files);
    if (ran) {
      end.cause = Finished{};
    } else {
      end.cause = std::move(ran).error();
    }
  } catch (FatalStop& stop) {
    end.cause = std::move(stop);
  } catch (const std::bad_alloc&) {
    // What the run held is freed by now; every score it told of is stored.
    end.cause = memory_ran_out();
  }
  close_what_is_open(files);
  end.unclosed = std::move(files.unclosed);
  return end;
}

}  // namespace scorebridge
