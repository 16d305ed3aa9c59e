"""Old and new databases as a player has them: a small library of songs in one
songs folder, in the game's old layout and in its new one, with Unix paths or
Windows paths (drive letters and backslashes) as the game stores them.

The end-to-end cases import it; scripts/windows-e2e runs it as a program:

    pairs.py old|new|unscanned|other FILE SONGS_FOLDER
    pairs.py carried-output SONGS_FOLDER

writes FILE (see the functions of the same names), or prints what a run over
a pair made by `old` and `new` with that songs folder writes on standard output.
"""

import sqlite3
import sys
from dataclasses import dataclass
from pathlib import Path

import expected_texts as texts

SUPPORT_DIR = Path(__file__).resolve().parent.parent / "support"


@dataclass(frozen=True)
class Song:
    folder: str
    chart: str
    hash: str
    score: int
    timestamp: int


# The player's library: a score for each song, and both songs in one collection.
LIBRARY = (Song("Alpha Song", "exh.ksh", "hash-alpha", 9876543, 1600000000),
           Song("Beta Song", "adv.ksh", "hash-beta", 9100000, 1600000100))
# Songs of another player's library, in none of the old database's places.
OTHER_SONGS = (Song("Gamma Song", "mxm.ksh", "hash-gamma", 0, 0),
               Song("Delta Song", "nov.ksh", "hash-delta", 0, 0))
COLLECTION = "fav"


def join(folder, *names):
    """`names` below `folder`, with the separator that `folder` uses."""
    separator = "\\" if "\\" in folder else "/"
    return separator.join((folder, *names))


def _write(path, layout, fill):
    db = sqlite3.connect(path)
    try:
        db.executescript((SUPPORT_DIR / layout).read_text(encoding="utf-8"))
        fill(db)
        db.commit()
    finally:
        db.close()
    return str(path)


def old(path, songs_folder, songs=LIBRARY, scores=True, collection=True):
    """The old database of a player whose `songs` lie in `songs_folder`: the
    songs and their charts, with a score for each song when `scores` and all
    of them in one collection when `collection`."""
    def fill(db):
        for mapid, song in enumerate(songs, start=1):
            folder = join(songs_folder, song.folder)
            db.execute("INSERT INTO maps(rowid, path) VALUES (?, ?)", (mapid, folder))
            db.execute("INSERT INTO difficulties(rowid, mapid, path) VALUES (?, ?, ?)",
                       (mapid, mapid, join(folder, song.chart)))
            if scores:
                db.execute("INSERT INTO scores(diffid, score, crit, near, miss, gauge, gameflags,"
                           " hitstats, timestamp) VALUES (?, ?, 1200, 34, 5, 87.5, 2, X'00', ?)",
                           (mapid, song.score, song.timestamp))
            if collection:
                db.execute("INSERT INTO collections(collection, mapid) VALUES (?, ?)",
                           (COLLECTION, mapid))
    return _write(path, "old_layout.sql", fill)


def new(path, songs_folder, songs=LIBRARY):
    """The new database that the game made by scanning `songs` in `songs_folder`."""
    def fill(db):
        for folderid, song in enumerate(songs, start=10):
            folder = join(songs_folder, song.folder)
            db.execute("INSERT INTO folders(rowid, path) VALUES (?, ?)", (folderid, folder))
            db.execute("INSERT INTO charts(folderid, path, hash) VALUES (?, ?, ?)",
                       (folderid, join(folder, song.chart), song.hash))
    return _write(path, "new_layout.sql", fill)


def lower_case(path, songs_folder):
    """The new database that the game made by scanning the library in
    `songs_folder` on a system where it stores every path in lower case."""
    songs = tuple(Song(song.folder.lower(), song.chart, song.hash, song.score, song.timestamp)
                  for song in LIBRARY)
    return new(path, songs_folder.lower(), songs)


def unscanned(path, songs_folder=None):
    """A new database that the game made but never scanned songs into."""
    return _write(path, "new_layout.sql", lambda db: None)


def empty_old(path, songs_folder):
    """An old database with the library's songs but no score and no collection
    entry: nothing to carry over."""
    return old(path, songs_folder, scores=False, collection=False)


def other(path, songs_folder):
    """The new database of another installation, whose songs lie in the same
    songs folder but are none of the library's."""
    return new(path, songs_folder, OTHER_SONGS)


def run_output(songs_folder, songs=LIBRARY, linked=LIBRARY, scores=True, collection=True):
    """Standard output of a run over the old database that `old` makes of
    `songs` in `songs_folder` (with or without `scores` and `collection`) and a
    new database that holds the songs `linked` in the same place."""
    score_lines, entry_lines = [], []
    for song in songs:
        folder = join(songs_folder, song.folder)
        if song in linked:
            score_lines.append(texts.added_score(song.hash))
        else:
            score_lines.append(texts.lost_in_new_db(join(folder, song.chart)))
            entry_lines.append(f'Collection entry to {COLLECTION} lost, no song at "{folder}" '
                               "in new db\n")
    found = sum(song in linked for song in songs)
    score_phase = (texts.ScorePhase(lines=score_lines, added=found, seen=len(songs)) if scores
                   else texts.ScorePhase())
    collection_phase = (texts.CollectionPhase(
        second_pass=entry_lines,
        summary=[f'Songs recovered for collection "{COLLECTION}": {found}/{len(songs)}'])
        if collection else texts.CollectionPhase())
    return texts.completed_run(scores=score_phase, collections=collection_phase)


def main(args):
    makers = {"old": old, "empty-old": empty_old, "new": new, "unscanned": unscanned,
              "other": other}
    if args[:1] == ["carried-output"] and len(args) == 2:
        sys.stdout.write(run_output(args[1]))
        return 0
    if len(args) != 3 or args[0] not in makers:
        sys.stderr.write(__doc__)
        return 2
    makers[args[0]](args[1], args[2])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
