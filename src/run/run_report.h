#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/database_error.h"
#include "platform/console.h"
#include "game/score.h"

namespace scorebridge {

// What a run tells the player on standard output: one method for each kind
// of line it prints, named for it, in the order in which a run can print
// them. The run and the recoveries print through it alone, so that every
// line's words stand here once; the tests' reader of a run's lines
// (tests/support/run_lines.h) knows the same kinds by the same names.
// Each line is printed as soon as its event occurs (a failed write is a
// fatal stop, as print's).
class RunReport {
 public:
  explicit RunReport(platform::Console& console) : console_(console) {}

  // The picks.
  void select_old();
  void select_new();
  // What PRAGMA foreign_keys says once the run has switched it off.
  void foreign_keys(std::int32_t enforced);

  // The scores phase: one line (a lost valid score's ten) for each item of
  // the old scores.
  void scores_heading();
  void score_added(const std::string& hash);
  void score_duplicate(const std::string& hash, std::int64_t timestamp);
  void score_chart_not_in_old();
  void score_old_search_failed(const db::DatabaseError& error);
  void score_chart_not_in_new(const std::string& path);
  void score_new_search_failed(const std::string& path, const db::DatabaseError& error);
  // A row named by what can be read of it: its place in the scan, its chart
  // once found, its timestamp where that can be read.
  void score_row_unread(std::int32_t row_number, const std::string* chart_path,
                        std::optional<std::int64_t> timestamp, std::string_view column,
                        const db::DatabaseError& error);
  // A score read and mapped whose insert failed: its printed form and why.
  void score_not_added(const game::Score& score, const db::DatabaseError& error);
  void score_copy_not_searched(const game::Score& score, const db::DatabaseError& error);
  void scores_rest_unread(const db::DatabaseError& error);

  // The collections phase: a line for each entry or collection not carried over.
  void collections_heading();
  void entry_id_unread(const std::string& name, std::uint32_t entry_number,
                       const db::DatabaseError& error);
  void entry_not_in_old(const std::string& name, std::uint32_t map_id);
  void entry_old_search_failed(const std::string& name, std::uint32_t map_id,
                               const db::DatabaseError& error);
  void entry_not_in_new(const std::string& name, const std::string& path);
  void entry_new_search_failed(const std::string& name, const std::string& path,
                               const db::DatabaseError& error);
  void entry_not_added(const std::string& name, std::int32_t folder_id,
                       const db::DatabaseError& error);
  void collection_rest_unread(const std::string& name, const db::DatabaseError& error);

  // The summary and the final wait.
  void done();
  void dashes();
  void summary_heading();
  void scores_recovered(std::int32_t scores_added, std::int32_t rows_seen);
  // A line of collection_summary_line, which the collections phase hands back.
  void collection_recovered(const std::string& summary_line);
  void press_return();

 private:
  platform::Console& console_;
};

// A collection's summary line (without its line break), which the collections
// phase hands back for the summary: the entries added of the entries read, and
// whether the rest could not be read.
std::string collection_summary_line(const std::string& name, std::int32_t added,
                                    std::uint32_t entry_count, bool rest_unread);

}  // namespace scorebridge
