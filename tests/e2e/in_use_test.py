"""The game left open on a database, as a person meets it: another program
(this test, through Python's own SQLite) holds each kind of lock on the file
before its pick. A file that it is writing, or reading in a way that would hold
off every commit of the run, is refused over the dialog at once; once the game
lets go, OK and the same pick carry the scores over. A file that it merely has
open in WAL mode is taken."""

import sqlite3
import time
import unittest

import expected_texts as texts
from harness import Outcome, Session

NEW_IN_USE = texts.sentence("new_in_use")
OLD_BEING_WRITTEN = texts.sentence("old_being_written")

# The check answers at once; the rest is the message showing on a loaded machine.
ANSWER_WITHIN = 8.0


class Game:
    """What the game does with a database, through connections of this
    process, kept until let_go()."""

    def __init__(self, path, kind):
        self.connections = []
        db = self.connect(path)
        if kind.startswith("wal-"):
            db.execute("PRAGMA journal_mode = WAL")
        if kind in ("immediate", "wal-write"):
            db.execute("BEGIN IMMEDIATE")
        elif kind == "exclusive":
            db.execute("BEGIN EXCLUSIVE")
        elif kind == "read":
            db.execute("BEGIN")
            db.execute("SELECT count(*) FROM sqlite_master").fetchall()
        elif kind == "pending":
            # A commit that finds a reader keeps its pending lock; the reader
            # then ends.
            reader = self.connect(path)
            reader.execute("BEGIN")
            reader.execute("SELECT count(*) FROM sqlite_master").fetchall()
            db.execute("BEGIN IMMEDIATE")
            db.execute("CREATE TABLE game_pending (x)")
            try:
                db.execute("COMMIT")
                raise AssertionError("the commit did not wait for the reader")
            except sqlite3.OperationalError:
                pass
            reader.execute("COMMIT")
        elif kind == "wal-open":
            db.execute("SELECT count(*) FROM sqlite_master").fetchall()
        else:
            raise ValueError(kind)

    def connect(self, path):
        db = sqlite3.connect(path, isolation_level=None, timeout=0)
        self.connections.append(db)
        return db

    def let_go(self):
        for db in self.connections:
            if db.in_transaction:
                db.execute("ROLLBACK")
        for db in self.connections:
            db.close()
        self.connections = []


class InUseTest(unittest.TestCase):

    def setUp(self):
        self.session = self.enterContext(Session(read_messages=True))

    def refused_until_the_game_lets_go(self, kind, in_second_dialog):
        old, new = self.session.library_files()
        game = Game(new if in_second_dialog else old, kind)
        self.addCleanup(game.let_go)
        run = self.session.start()
        dialog = run.dialog(texts.SELECT_OLD)
        if in_second_dialog:
            dialog.choose(old)
            dialog = run.dialog(texts.SELECT_NEW)
        started = time.monotonic()
        dialog.choose(new if in_second_dialog else old)
        message = run.message()
        self.assertLess(time.monotonic() - started, ANSWER_WITHIN)
        self.assertEqual(message.text(), NEW_IN_USE if in_second_dialog else OLD_BEING_WRITTEN)
        game.let_go()
        message.press("Return")
        run.wait_for_windows(1)
        self.assertEqual(run.windows(), [dialog.id], "the refusing dialog closed")
        dialog.choose(new if in_second_dialog else old)
        if not in_second_dialog:
            run.dialog(texts.SELECT_NEW).choose(new)
        run.wait_for_output(texts.PRESS_RETURN)
        self.assertEqual(run.finish(stdin=b"\n"),
                         Outcome.of(texts.completed_run(scores=texts.LIBRARY_SCORES), "", 0))

    def test_new_file_in_a_write_transaction(self):
        self.refused_until_the_game_lets_go("immediate", True)

    def test_new_file_with_a_commit_waiting_for_a_reader(self):
        self.refused_until_the_game_lets_go("pending", True)

    def test_new_file_held_exclusively(self):
        self.refused_until_the_game_lets_go("exclusive", True)

    def test_new_file_in_a_read_transaction_of_a_rollback_journal(self):
        self.refused_until_the_game_lets_go("read", True)

    def test_new_file_in_a_write_transaction_of_wal_mode(self):
        self.refused_until_the_game_lets_go("wal-write", True)

    def test_old_file_in_a_write_transaction(self):
        self.refused_until_the_game_lets_go("immediate", False)

    def test_old_file_in_a_write_transaction_of_wal_mode(self):
        self.refused_until_the_game_lets_go("wal-write", False)

    def test_new_file_open_in_wal_mode_is_taken(self):
        old, new = self.session.library_files()
        game = Game(new, "wal-open")
        self.addCleanup(game.let_go)
        run = self.session.start()
        run.dialog(texts.SELECT_OLD).choose(old)
        run.dialog(texts.SELECT_NEW).choose(new)
        run.wait_for_output(texts.PRESS_RETURN)
        self.assertEqual(run.finish(stdin=b"\n"),
                         Outcome.of(texts.completed_run(scores=texts.LIBRARY_SCORES), "", 0))


if __name__ == "__main__":
    unittest.main()
