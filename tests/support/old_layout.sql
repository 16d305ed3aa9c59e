-- The game's old layout: songs as maps, charts as difficulties, scores by
-- diffid, collections by mapid, with the other columns a real one has.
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
