#include "support/game_layouts.h"

namespace scorebridge::testing {

const char* const kOldLayout = R"sql(
CREATE TABLE maps (
  artist TEXT, title TEXT, tags TEXT, path TEXT, lwt INTEGER, preview_file TEXT,
  preview_offset INTEGER, preview_length INTEGER
);
CREATE TABLE difficulties (
  mapid INTEGER, path TEXT, lwt INTEGER, metadata BLOB, hash TEXT,
  FOREIGN KEY(mapid) REFERENCES maps(rowid)
);
CREATE TABLE scores (
  score INTEGER, crit INTEGER, near INTEGER, miss INTEGER, gauge REAL, gameflags INTEGER,
  hitstats BLOB, timestamp INTEGER, diffid INTEGER,
  FOREIGN KEY(diffid) REFERENCES difficulties(rowid)
);
CREATE TABLE collections (
  collection TEXT, mapid INTEGER,
  UNIQUE(collection, mapid),
  FOREIGN KEY(mapid) REFERENCES maps(rowid)
);
)sql";

const char* const kNewLayout = R"sql(
CREATE TABLE Database (version INTEGER);
INSERT INTO Database VALUES (19);
CREATE TABLE folders (path TEXT, lwt INTEGER);
CREATE TABLE charts (
  folderid INTEGER, title TEXT, artist TEXT, effector TEXT, level INTEGER, diff_index INTEGER,
  path TEXT, hash TEXT, lwt INTEGER,
  FOREIGN KEY(folderid) REFERENCES folders(rowid)
);
CREATE TABLE scores (
  score INTEGER, crit INTEGER, near INTEGER, early INTEGER, late INTEGER, combo INTEGER,
  miss INTEGER, gauge REAL, auto_flags INTEGER, gameflags INTEGER, replay TEXT, timestamp INTEGER,
  chart_hash TEXT, user_name TEXT, user_id TEXT, local_score INTEGER DEFAULT 1,
  window_perfect INTEGER, window_good INTEGER, window_hold INTEGER, window_miss INTEGER
);
CREATE TABLE collections (
  collection TEXT, folderid INTEGER,
  UNIQUE(collection, folderid),
  FOREIGN KEY(folderid) REFERENCES folders(rowid)
);
)sql";

}  // namespace scorebridge::testing
