-- The game's newer layout, as the game creates it: no index on charts.path,
-- folders.path or scores.chart_hash.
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
