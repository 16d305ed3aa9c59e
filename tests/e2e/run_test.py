"""The whole program as a person runs it: real dialogs under Xvfb, answered
from the keyboard, over real database files."""

import os
import shutil
import sqlite3
import subprocess
import unittest
from pathlib import Path

import expected_texts as texts
import pairs
from harness import LIBRARY_NEW, LIBRARY_OLD, NEW_LAYOUT, OLD_LAYOUT, Outcome, Session, file_bytes



# Where a player's songs lie, in the old database and in a new one that the
# game made after the songs folder moved (a new drive, a new install folder).
UNIX_SONGS = "/home/player/.local/share/game/songs"
UNIX_MOVED = "/media/player/Games/game/songs"
WINDOWS_SONGS = "C:\\Users\\player\\Games\\game\\songs"
WINDOWS_MOVED = "D:\\Games\\game\\songs"


class RunTest(unittest.TestCase):

    def setUp(self):
        self.session = self.enterContext(Session())

    def library_files(self):
        return self.session.library_files()

    def assertUnchanged(self, path, before):
        self.assertEqual(file_bytes(path), before, f"{path} was written")
        self.assertFalse(os.path.exists(path + "-journal"))

    def test_full_run_over_both_layouts(self):
        old, new = self.library_files()
        old_bytes = file_bytes(old)
        run = self.session.start()
        run.dialog(texts.SELECT_OLD).choose(old)
        # The first dialog is gone once the second shows: dialog() wants one window.
        run.dialog(texts.SELECT_NEW).choose(new)
        run.wait_for_output(texts.PRESS_RETURN)
        self.assertEqual(run.windows(), [], "a dialog is still on the screen")
        outcome = run.finish(stdin=b"\n")
        self.assertEqual(outcome, Outcome.of(texts.completed_run(scores=texts.LIBRARY_SCORES), "", 0))
        self.assertUnchanged(old, old_bytes)

    def test_scores_carried_over_between_real_files(self):
        max32 = 4294967295
        old, new = self.session.game_files(
            old_sql="""
                INSERT INTO difficulties(rowid, mapid, path) VALUES
                    (1, 1, 'songs/a/exh.ksh'), (2, 1, 'songs/b/adv.ksh'),
                    (3, 1, 'songs/c/mxm.ksh');
                INSERT INTO scores(diffid, score, crit, near, miss, gauge, gameflags, hitstats,
                                   timestamp) VALUES
                    (1, 9876543, 1200, 34, 5, 87.5, 2, X'00FF', 1600000000),
                    (1, 9000000, 1000, 10, 1, 70.0, 0, X'00', 1600000001),
                    (9, 8000000, 900, 9, 9, 50.0, 0, X'00', 1600000002),
                    (2, 7000000, 800, 8, 8, 40.0, 0, X'00', 1600000003),
                    (3, 1234, 1, 2, 3, 0.5, 4, X'00', -5),
                    (3, 4294967295, 4294967295, 4294967295, 4294967295, 100, 4294967295,
                     X'00', 1600000005),
                    (1, -1, 1, 1, 1, 1.0, 0, X'00', 1600000006);
            """,
            new_sql="""
                INSERT INTO charts(path, hash) VALUES
                    ('songs/a/exh.ksh', 'hash-a'), ('songs/c/mxm.ksh', 'hash-c');
                INSERT INTO scores(score, chart_hash, timestamp) VALUES (1, 'hash-a', 1600000001);
                -- Stands for any constraint of the new database that refuses a score.
                CREATE TRIGGER refuse_score BEFORE INSERT ON scores WHEN NEW.score = 1234
                BEGIN SELECT RAISE(ABORT, 'refused'); END;
            """)
        old_bytes = file_bytes(old)
        run = self.session.start()
        run.dialog(texts.SELECT_OLD).choose(old)
        run.dialog(texts.SELECT_NEW).choose(new)
        run.wait_for_output(texts.PRESS_RETURN)
        scores = texts.ScorePhase(lines=[
            texts.added_score("hash-a"),
            texts.duplicate_score("hash-a", 1600000001),
            texts.LOST_IN_OLD_DB,
            texts.lost_in_new_db("songs/b/adv.ksh"),
            texts.lost_valid_score(['hash: "hash-c"', "score: 1234", "crit: 1", "near: 2",
                                    "miss: 3", "gauge: 0.5", "gameflags: 4", "timestamp: -5"],
                                   "could not add it to new db: refused"),
            texts.added_score("hash-c"),
            'Lost score for chart "songs/a/exh.ksh" in row 7 of old scores (timestamp '
            '1600000006), could not read its score: Integer -1 out of range at index 1\n',
        ], added=2, seen=7)
        self.assertEqual(run.finish(stdin=b"\n"),
                         Outcome.of(texts.completed_run(scores=scores), "", 0))
        self.assertEqual(
            self.session.rows(new, "SELECT score, crit, near, miss, gauge, typeof(gauge), "
                                   "gameflags, replay, typeof(replay), timestamp, chart_hash "
                                   "FROM scores ORDER BY rowid"),
            [(1, None, None, None, None, "null", None, None, "null", 1600000001, "hash-a"),
             (9876543, 1200, 34, 5, 87.5, "real", 2, "", "text", 1600000000, "hash-a"),
             (max32, max32, max32, max32, 100.0, "real", max32, "", "text", 1600000005,
              "hash-c")])
        self.assertUnchanged(old, old_bytes)

    def test_collections_carried_over_song_by_song(self):
        old, new = self.session.game_files(
            old_sql="""
                INSERT INTO maps(rowid, path)
                  VALUES (1, 'songs/a'), (2, 'songs/b'), (3, 'songs/gone');
                INSERT INTO difficulties(rowid, mapid, path) VALUES (1, 1, 'songs/a/exh.ksh');
                INSERT INTO scores(diffid, score, crit, near, miss, gauge, gameflags, hitstats,
                                   timestamp) VALUES
                    (1, 9876543, 1200, 34, 5, 87.5, 2, X'00FF', 1600000000);
                INSERT INTO collections VALUES
                  ('fav', NULL), ('fav', 1), ('fav', 2), ('fav', 3), ('fav', 7),
                  ('it''s "new"', 2), ('it''s "new"', 3);
            """,
            new_sql="""
                INSERT INTO folders(rowid, path) VALUES (10, 'songs/a'), (11, 'songs/b');
                INSERT INTO charts(folderid, path, hash) VALUES (10, 'songs/a/exh.ksh', 'hash-a');
                INSERT INTO collections(folderid, collection) VALUES (11, 'it''s "new"');
            """)
        old_bytes = file_bytes(old)
        scores = texts.ScorePhase(lines=[texts.added_score("hash-a")], added=1, seen=1)
        refused = "UNIQUE constraint failed: collections.collection, collections.folderid"
        collections = texts.CollectionPhase(
            first_pass=['poobie, lost entry 1 to "fav", could not read its mapid: Invalid column '
                        'type Null at index: 0, name: mapid\n',
                        'Lost entry to "fav" chart id 7 not found in old db\n'],
            second_pass=[
                'Collection entry to fav lost, no song at "songs/gone" in new db\n',
                'Collection entry to it\'s "new" lost, no song at "songs/gone" in new db\n',
                f'Failed enrty (it\'s "new",11) to {refused}\n',
            ],
            summary=['Songs recovered for collection "fav": 2/5',
                     'Songs recovered for collection "it\'s "new"": 0/2'])
        run = self.session.start()
        run.dialog(texts.SELECT_OLD).choose(old)
        run.dialog(texts.SELECT_NEW).choose(new)
        run.wait_for_output(texts.PRESS_RETURN)
        outcome = run.finish(stdin=b"\n")
        self.assertEqual((outcome.stderr, outcome.status), (b"", 0))
        expected = texts.completed_run(scores=scores, collections=collections)
        self.assertEqual(outcome.stdout.decode(), expected)
        self.assertEqual(self.session.rows(new, "SELECT chart_hash, score, timestamp FROM scores"),
                         [("hash-a", 9876543, 1600000000)])
        self.assertEqual(
            sorted(self.session.rows(new, "SELECT folderid, collection FROM collections")),
            [(10, "fav"), (11, "fav"), (11, 'it\'s "new"')])
        self.assertUnchanged(old, old_bytes)

    def test_paths_beyond_ascii_reach_the_run_unchanged(self):
        folder = Path(self.session.file("Spielst\u00e4nde \u00e9t\u00e9"))
        folder.mkdir()
        old = self.session.database(str(folder / "alte Punktest\u00e4nde.db"), OLD_LAYOUT,
                                    LIBRARY_OLD)
        new = self.session.database(str(folder / "n\u00fc.db"), NEW_LAYOUT, LIBRARY_NEW)
        old_bytes = file_bytes(old)
        run = self.session.start()
        run.dialog(texts.SELECT_OLD).choose(old)
        run.dialog(texts.SELECT_NEW).choose(new)
        run.wait_for_output(texts.PRESS_RETURN)
        self.assertEqual(run.finish(stdin=b"\n"),
                         Outcome.of(texts.completed_run(scores=texts.LIBRARY_SCORES), "", 0))
        # A path that lost its bytes on the way would have made a new, empty database.
        self.assertEqual(sorted(os.listdir(folder)), sorted(Path(p).name for p in (old, new)))
        self.assertUnchanged(old, old_bytes)
        self.assertEqual(self.session.rows(new, "SELECT chart_hash FROM scores"), [("hash-a",)])

    def test_first_dialog_is_drawn(self):
        # A dialog that takes the keyboard but shows nothing (a window never
        # drawn, or drawn off the screen) would pass every other case here.
        empty = self.session.display.screen.image()
        run = self.session.start()
        dialog = run.dialog(texts.SELECT_OLD)
        shown = dialog.image()
        self.assertGreaterEqual((shown.width, shown.height), (400, 300))
        x, y = self.session.display.geometry(dialog.id)[:2]
        before = empty.crop(x, y, shown.width, shown.height)
        pixels = shown.width * shown.height
        differing = sum(shown.rgb[i:i + 3] != before.rgb[i:i + 3] for i in range(0, pixels * 3, 3))
        self.assertGreater(differing, pixels * 0.9, "most of the window is the empty screen")
        # Text and frames, drawn with anti-aliasing, bring many shades.
        self.assertGreater(len(shown.colours()), 50, "the window is a flat fill")
        dialog.cancel()
        self.assertEqual(run.finish(), Outcome.of(texts.SELECT_OLD, texts.NO_FILE, 101))

    def test_cancel_at_first_dialog(self):
        old, _ = self.session.game_files()
        run = self.session.start()
        run.dialog(texts.SELECT_OLD).cancel()
        self.assertEqual(run.finish(), Outcome.of(texts.SELECT_OLD, texts.NO_FILE, 101))

    def test_cancel_at_second_dialog_opens_no_database(self):
        old, new = self.library_files()
        before = {path: file_bytes(path) for path in (old, new)}
        run = self.session.start()
        run.dialog(texts.SELECT_OLD).choose(old)
        run.dialog(texts.SELECT_NEW).cancel()
        self.assertEqual(run.finish(),
                         Outcome.of(texts.SELECT_OLD + texts.SELECT_NEW, texts.NO_FILE, 101))
        for path, data in before.items():
            self.assertUnchanged(path, data)

    def test_desktop_environment_keeps_gtk_quiet(self):
        # No GTK variables at all, as on a desktop: whatever GTK or the
        # libraries under it have to say must not reach standard error.
        run = self.session.start(env=self.session.desktop_env())
        run.dialog(texts.SELECT_OLD).cancel()
        self.assertEqual(run.finish(), Outcome.of(texts.SELECT_OLD, texts.NO_FILE, 101))

    def test_missing_file_is_refused_and_the_user_picks_again(self):
        old, new = self.library_files()
        missing = self.session.file("mistyped.db")
        run = self.session.start()
        dialog = run.dialog(texts.SELECT_OLD)
        dialog.choose(missing)
        run.message().press("Return")
        run.wait_for_windows(1)
        dialog.choose(old)
        run.dialog(texts.SELECT_NEW).choose(new)
        run.wait_for_output(texts.PRESS_RETURN)
        self.assertEqual(run.finish(stdin=b"\n"),
                         Outcome.of(texts.completed_run(scores=texts.LIBRARY_SCORES), "", 0))
        self.assertFalse(os.path.exists(missing), "the mistyped path was created")

    def test_each_dialog_says_which_database_it_wants(self):
        old, _ = self.library_files()
        run = self.session.start()
        first = run.dialog(texts.SELECT_OLD)
        self.assertEqual(first.title(), texts.OLD_TITLE)
        first.choose(old)
        second = run.dialog(texts.SELECT_NEW)
        self.assertEqual(second.title(), texts.NEW_TITLE)
        second.cancel()
        self.assertEqual(run.finish(),
                         Outcome.of(texts.SELECT_OLD + texts.SELECT_NEW, texts.NO_FILE, 101))

    def refused_then_right_file(self, make_wrong, in_second_dialog):
        """Picks the file that `make_wrong` makes (given the old and the new
        file; it yields the path), sees the dialog refuse it with a message
        over the still open dialog, picks the right file in the same dialog,
        and checks that the run ends as one that got the right file at once."""
        old, new = self.library_files()
        wrong = make_wrong(old, new)
        before = {path: file_bytes(path) for path in (old, new, wrong) if os.access(path, os.R_OK)}
        listing = sorted(os.listdir(self.session.files))
        run = self.session.start()
        dialog = run.dialog(texts.SELECT_OLD)
        if in_second_dialog:
            dialog.choose(old)
            dialog = run.dialog(texts.SELECT_NEW)
        dialog.choose(wrong)
        run.message().press("Return")
        run.wait_for_windows(1)
        self.assertEqual(run.windows(), [dialog.id], "the refusing dialog closed")
        # Nothing of the refused file changed, and nothing was left beside it.
        self.assertEqual(sorted(os.listdir(self.session.files)), listing)
        for path, data in before.items():
            self.assertUnchanged(path, data)
        dialog.choose(new if in_second_dialog else old)
        if not in_second_dialog:
            run.dialog(texts.SELECT_NEW).choose(new)
        run.wait_for_output(texts.PRESS_RETURN)
        self.assertEqual(run.finish(stdin=b"\n"),
                         Outcome.of(texts.completed_run(scores=texts.LIBRARY_SCORES), "", 0))
        self.assertEqual(self.session.rows(new, "SELECT chart_hash, score FROM scores"),
                         [("hash-a", 9876543)])

    def text_file(self, name, content="my scores are in the other folder\n"):
        path = self.session.file(name)
        Path(path).write_text(content)
        return path

    def test_refused_as_old_a_text_file(self):
        self.refused_then_right_file(lambda old, new: self.text_file("notes.txt"), False)

    def test_refused_as_old_an_empty_file(self):
        self.refused_then_right_file(lambda old, new: self.text_file("empty.db", ""), False)

    def test_refused_as_old_the_new_database(self):
        self.refused_then_right_file(lambda old, new: new, False)

    def test_refused_as_old_an_unrelated_database(self):
        self.refused_then_right_file(
            lambda old, new: self.session.database("notes.db", os.devnull,
                                                   "CREATE TABLE notes (text);"), False)

    @unittest.skipIf(os.geteuid() == 0, "root may read any file")
    def test_refused_as_old_a_file_that_cannot_be_read(self):
        def unreadable(old, new):
            path = self.session.database("locked-away.db", OLD_LAYOUT)
            os.chmod(path, 0)
            return path
        self.refused_then_right_file(unreadable, False)

    def test_refused_as_new_the_old_database_again(self):
        self.refused_then_right_file(lambda old, new: old, True)

    def test_refused_as_new_the_old_database_through_a_symlink(self):
        def link(old, new):
            path = self.session.file("link.db")
            os.symlink(old, path)
            return path
        self.refused_then_right_file(link, True)

    def test_refused_as_new_the_old_database_through_a_hard_link(self):
        def link(old, new):
            path = self.session.file("hardlink.db")
            os.link(old, path)
            return path
        self.refused_then_right_file(link, True)

    def test_refused_as_new_another_old_layout_database(self):
        self.refused_then_right_file(
            lambda old, new: self.session.database("backup.db", OLD_LAYOUT), True)

    def test_refused_as_new_a_text_file(self):
        self.refused_then_right_file(lambda old, new: self.text_file("scores.db"), True)

    @unittest.skipIf(os.geteuid() == 0, "root may write a read-only file")
    def test_refused_as_new_a_read_only_file(self):
        def read_only(old, new):
            path = self.session.file("readonly.db")
            Path(path).write_bytes(file_bytes(new))
            os.chmod(path, 0o444)
            return path
        self.refused_then_right_file(read_only, True)

    @unittest.skipIf(os.geteuid() == 0, "root may create files in any folder")
    def test_refused_as_new_a_file_in_a_closed_folder(self):
        def in_closed_folder(old, new):
            folder = Path(self.session.file("closed"))
            folder.mkdir()
            path = folder / "new.db"
            path.write_bytes(file_bytes(new))
            folder.chmod(0o555)
            self.addCleanup(folder.chmod, 0o755)
            return str(path)
        self.refused_then_right_file(in_closed_folder, True)

    def test_pair_where_one_item_links_is_taken(self):
        # The new database holds one of the library's two songs, and one of
        # its own: the one score, or the one collection entry, is enough.
        linked = (pairs.LIBRARY[0],)
        for number, what in enumerate(({"scores": True, "collection": False},
                                       {"scores": False, "collection": True})):
            with self.subTest(**what):
                old = pairs.old(self.session.file(f"old-{number}.db"), UNIX_SONGS, **what)
                new = pairs.new(self.session.file(f"new-{number}.db"), UNIX_SONGS,
                                linked + pairs.OTHER_SONGS[:1])
                run = self.session.start()
                run.dialog(texts.SELECT_OLD).choose(old)
                run.dialog(texts.SELECT_NEW).choose(new)
                run.wait_for_output(texts.PRESS_RETURN)
                self.assertEqual(run.windows(), [], "a dialog is still on the screen")
                self.assertEqual(run.finish(stdin=b"\n"),
                                 Outcome.of(pairs.run_output(UNIX_SONGS, linked=linked, **what),
                                            "", 0))

    def test_broken_pipe_after_first_dialog(self):
        # The console goes away while the first dialog is open: the next line
        # cannot be written, and the program says so instead of dying by SIGPIPE.
        old, _ = self.library_files()
        run = self.session.start()
        dialog = run.dialog(texts.SELECT_OLD)
        run.close_stdout()
        dialog.choose(old)
        outcome = run.finish()
        # What was read before the console went away is all there is.
        self.assertEqual(outcome, Outcome.of(texts.SELECT_OLD, texts.output_error("Broken pipe"), 101))
        self.assertEqual(run.windows(), [])


class PairRefusalTest(unittest.TestCase):
    """Two good files that would carry nothing over: the dialog where the
    second of them is picked says why over itself, and the right pick then
    runs as if it had come first."""

    def setUp(self):
        self.session = self.enterContext(Session(read_messages=True))

    def refused_then_right_pair(self, songs_folder, make_wrong, in_second_dialog, sentence):
        """Picks the file that `make_wrong` writes (given its path) in the
        first or the second dialog, reads the refusal `sentence` over it,
        picks the right file there, and checks that the run over the player's
        library in `songs_folder` ends as one that got the right file at once."""
        old = pairs.old(self.session.file("old.db"), songs_folder)
        new = pairs.new(self.session.file("new.db"), songs_folder)
        wrong = make_wrong(self.session.file("wrong.db"))
        before = {path: file_bytes(path) for path in (old, new, wrong)}
        listing = sorted(os.listdir(self.session.files))
        run = self.session.start()
        dialog = run.dialog(texts.SELECT_OLD)
        if in_second_dialog:
            dialog.choose(old)
            dialog = run.dialog(texts.SELECT_NEW)
        dialog.choose(wrong)
        message = run.message()
        self.assertEqual(message.text(), sentence)
        message.press("Return")
        run.wait_for_windows(1)
        self.assertEqual(run.windows(), [dialog.id], "the refusing dialog closed")
        # The checks only read: no file changed, none was left beside them.
        self.assertEqual(sorted(os.listdir(self.session.files)), listing)
        for path, data in before.items():
            self.assertEqual(file_bytes(path), data, f"{path} was written")
        dialog.choose(new if in_second_dialog else old)
        if not in_second_dialog:
            run.dialog(texts.SELECT_NEW).choose(new)
        run.wait_for_output(texts.PRESS_RETURN)
        self.assertEqual(run.finish(stdin=b"\n"),
                         Outcome.of(pairs.run_output(songs_folder), "", 0))
        self.assertEqual(self.session.rows(new, "SELECT chart_hash, score FROM scores "
                                                "ORDER BY rowid"),
                         [(song.hash, song.score) for song in pairs.LIBRARY])
        self.assertEqual(self.session.rows(new, "SELECT folderid, collection FROM collections "
                                                "ORDER BY folderid"),
                         [(10, pairs.COLLECTION), (11, pairs.COLLECTION)])

    def test_old_database_with_nothing_to_carry(self):
        # The game had scanned the songs, but no score was played and no
        # collection made.
        self.refused_then_right_pair(
            UNIX_SONGS, lambda path: pairs.old(path, UNIX_SONGS, scores=False, collection=False),
            False, texts.OLD_HOLDS_NOTHING)

    def test_new_database_never_scanned(self):
        self.refused_then_right_pair(UNIX_SONGS, pairs.unscanned, True, texts.NEW_UNSCANNED)

    def test_songs_folder_moved_unix_paths(self):
        self.refused_then_right_pair(UNIX_SONGS, lambda path: pairs.new(path, UNIX_MOVED), True,
                                     texts.songs_folder_moved(UNIX_SONGS, UNIX_MOVED))

    def test_songs_folder_moved_windows_paths(self):
        self.refused_then_right_pair(WINDOWS_SONGS, lambda path: pairs.new(path, WINDOWS_MOVED),
                                     True, texts.songs_folder_moved(WINDOWS_SONGS, WINDOWS_MOVED))

    def test_song_paths_in_another_case(self):
        # A Windows library whose game stored every path in lower case.
        self.refused_then_right_pair(
            WINDOWS_SONGS, lambda path: pairs.lower_case(path, WINDOWS_SONGS), True,
            texts.songs_folder_case(WINDOWS_SONGS, WINDOWS_SONGS.lower()))

    def test_new_database_of_another_installation(self):
        self.refused_then_right_pair(UNIX_SONGS, lambda path: pairs.other(path, UNIX_SONGS),
                                     True, texts.NO_SONG_IN_COMMON)


class DisplayWaitTest(unittest.TestCase):
    """The wait for the display server that follows each closed dialog."""

    def setUp(self):
        self.session = self.enterContext(Session())

    def test_wait_survives_a_main_loop_pass_that_did_not_check_its_sources(self):
        # A main loop pass starts over without checking its sources when a
        # thread adds a file to poll while it waits, as GTK's threads do; on
        # Wayland that left GDK's read of the socket pending, and the wait
        # after a cancelled dialog hung on it.
        probe = os.environ.get("SCOREBRIDGE_SYNC_PROBE")
        self.assertTrue(probe, "SCOREBRIDGE_SYNC_PROBE names no program")
        result = subprocess.run([probe], env=self.session.test_env(), stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=60)
        self.assertEqual((result.returncode, result.stdout), (0, b"synced\n"), result.stderr)


class NoDisplayTest(unittest.TestCase):

    def setUp(self):
        self.session = self.enterContext(Session(display=False))

    def test_no_display_is_a_failed_dialog(self):
        env = self.session.desktop_env()
        self.assertNotIn("DISPLAY", env)
        run = self.session.start(env=env)
        self.assertEqual(run.finish(), Outcome.of(texts.SELECT_OLD, texts.NO_DISPLAY, 101))

    def test_closed_standard_output(self):
        run = self.session.start(preexec_fn=lambda: os.close(1), stdout=None)
        self.assertEqual(run.finish(),
                         Outcome.of("", texts.output_error("Bad file descriptor"), 101))


def _own_mount_namespace():
    """Moves this process, and so every program it starts, into mounts of its
    own: a bind mount made here is gone when it ends. False where that is not
    allowed (not root)."""
    global _OWN_MOUNTS
    if _OWN_MOUNTS is None:
        import ctypes
        libc = ctypes.CDLL(None, use_errno=True)
        clone_newns = 0x00020000
        _OWN_MOUNTS = (os.geteuid() == 0 and libc.unshare(clone_newns) == 0 and
                       subprocess.run(["mount", "--make-rprivate", "/"]).returncode == 0)
    return _OWN_MOUNTS


_OWN_MOUNTS = None


def folder_state(folder):
    """Every name in a folder with its bytes."""
    return {name: file_bytes(os.path.join(folder, name)) for name in sorted(os.listdir(folder))}


class ReadWhereItLiesTest(unittest.TestCase):
    """A backup that cannot be written to, in WAL mode with what a game leaves
    beside it: both dialogs take it, the run carries it over, and its folder
    is byte for byte as it was."""

    # How the game left the file: closed cleanly (nothing beside it), or
    # copied while the game had it open (its -wal, with or without the -shm).
    WAL_STATES = ("closed", "with-shm", "without-shm")

    def setUp(self):
        self.session = self.enterContext(Session())

    def backup(self, state):
        """The library's old database in WAL mode in a folder of its own."""
        folder = self.session.file("backup-" + state)
        os.mkdir(folder)
        game = self.session.file("game-" + state + ".db")
        db = sqlite3.connect(game, isolation_level=None)
        try:
            db.execute("PRAGMA journal_mode=WAL")
            db.execute("PRAGMA wal_autocheckpoint=0")
            db.executescript(OLD_LAYOUT.read_text() + LIBRARY_OLD)
            if state != "closed":
                for suffix in ("", "-wal") + (("-shm",) if state == "with-shm" else ()):
                    shutil.copyfile(game + suffix, os.path.join(folder, "old.db" + suffix))
        finally:
            db.close()
        if state == "closed":
            self.assertFalse(os.path.exists(game + "-wal"))
            shutil.copyfile(game, os.path.join(folder, "old.db"))
        self.assertEqual(file_bytes(os.path.join(folder, "old.db"))[18:20], b"\x02\x02")
        return folder

    def carry_over(self, folder):
        new = self.session.database(os.path.basename(folder) + "-new.db", NEW_LAYOUT, LIBRARY_NEW)
        before = folder_state(folder)
        run = self.session.start()
        run.dialog(texts.SELECT_OLD).choose(os.path.join(folder, "old.db"))
        run.dialog(texts.SELECT_NEW).choose(new)
        run.wait_for_output(texts.PRESS_RETURN)
        outcome = run.finish(stdin=b"\n")
        self.assertEqual(outcome,
                         Outcome.of(texts.completed_run(scores=texts.LIBRARY_SCORES), "", 0))
        self.assertEqual(folder_state(folder), before, "the backup's folder changed")
        self.assertEqual(self.session.rows(new, "SELECT chart_hash FROM scores"), [("hash-a",)])

    def test_on_a_read_only_mount(self):
        if not _own_mount_namespace():
            self.skipTest("needs root for a read-only bind mount of its own")
        for state in self.WAL_STATES:
            with self.subTest(state=state):
                folder = self.backup(state)
                subprocess.run(["mount", "--bind", folder, folder], check=True)
                try:
                    subprocess.run(["mount", "-o", "remount,bind,ro", folder], check=True)
                    self.assertFalse(os.access(folder, os.W_OK))
                    self.carry_over(folder)
                finally:
                    subprocess.run(["umount", "-l", folder], check=True)

    def test_read_only_file_in_a_folder_closed_for_writing(self):
        for state in self.WAL_STATES:
            with self.subTest(state=state):
                folder = self.backup(state)
                for name in os.listdir(folder):
                    os.chmod(os.path.join(folder, name), 0o444)
                os.chmod(folder, 0o555)
                try:
                    if os.access(folder, os.W_OK):
                        self.skipTest("the account writes whatever the bits say (root); the "
                                      "Wayland stage runs this as an unprivileged user")
                    self.carry_over(folder)
                finally:
                    os.chmod(folder, 0o755)


def copy_another_over(path):
    """Another database's bytes written over the file in place, as `cp
    other.db old.db` does: the same file (its inode), other scores."""
    other = path + ".other"
    shutil.copyfile(path, other)
    db = sqlite3.connect(other)
    try:
        db.execute("UPDATE scores SET score = score - 1")
        db.commit()
    finally:
        db.close()
    inode = os.stat(path).st_ino
    shutil.copyfile(other, path)
    os.remove(other)
    assert os.stat(path).st_ino == inode, "the copy made another file"


class PickedFileChangedTest(unittest.TestCase):
    """The old file goes away, is replaced or is copied over in place while
    the second dialog is open: the run ends with one line that names it, and
    nothing is made in its place."""

    def setUp(self):
        self.session = self.enterContext(Session())

    def test_old_file_changed_before_the_run(self):
        changes = {
            "deleted": (os.remove, "gone since it was picked"),
            "moved": (lambda path: os.rename(path, path + ".moved"), "gone since it was picked"),
            "replaced": (lambda path: (shutil.copyfile(path, path + ".copy"),
                                       os.replace(path + ".copy", path)),
                         "another file took its place since it was picked"),
            "copied-over": (copy_another_over, "changed since it was picked"),
        }
        for name, (change, why) in changes.items():
            with self.subTest(change=name):
                old = self.session.database(name + "-old.db", OLD_LAYOUT, LIBRARY_OLD)
                new = self.session.database(name + "-new.db", NEW_LAYOUT, LIBRARY_NEW)
                run = self.session.start()
                run.dialog(texts.SELECT_OLD).choose(old)
                second = run.dialog(texts.SELECT_NEW)
                change(old)
                after = folder_state(self.session.files)
                second.choose(new)
                error = ('SqliteFailure(CannotOpen (extended code 14), '
                         f'"unable to open database file: {old}: {why}")')
                self.assertEqual(run.finish(),
                                 Outcome.of(texts.SELECT_OLD + texts.SELECT_NEW,
                                            texts.database_error(error), 1))
                self.assertEqual(folder_state(self.session.files), after)


if __name__ == "__main__":
    unittest.main()
