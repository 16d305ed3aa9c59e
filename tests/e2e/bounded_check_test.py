"""The dialogs' checks answer within seconds whatever the files are, as a
person meets it: a FIFO put in the old file's place before the second pick
once froze the second dialog in open(); an old file whose scores are a view
over an endless query once kept the first dialog busy for good; a FIFO picked
directly is refused over the dialog, which stays open for the right pick."""

import os
import time
import unittest

import expected_texts as texts
from harness import OLD_LAYOUT, Outcome, Session

NOT_A_FILE = "This is a pipe, a device or a socket, not a file; pick the database file itself."

# A check takes at most about two seconds; the rest is the dialog closing and
# the next one showing on a loaded machine.
ANSWER_WITHIN = 8.0

ENDLESS_SCORES = """
    DROP TABLE scores;
    CREATE VIEW scores AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n)
        SELECT i AS diffid, i AS score, i AS timestamp FROM n WHERE i < 0;
"""


class BoundedCheckTest(unittest.TestCase):

    def setUp(self):
        self.session = self.enterContext(Session(read_messages=True))

    def test_a_fifo_picked_as_the_old_file_is_refused_and_the_right_file_taken(self):
        old, new = self.session.library_files()
        fifo = self.session.file("pipe.db")
        os.mkfifo(fifo)
        run = self.session.start()
        dialog = run.dialog(texts.SELECT_OLD)
        started = time.monotonic()
        dialog.choose(fifo)
        message = run.message()
        self.assertLess(time.monotonic() - started, ANSWER_WITHIN)
        self.assertEqual(message.text(), NOT_A_FILE)
        message.press("Return")
        run.wait_for_windows(1)
        self.assertEqual(run.windows(), [dialog.id], "the refusing dialog closed")
        dialog.choose(old)
        run.dialog(texts.SELECT_NEW).choose(new)
        run.wait_for_output(texts.PRESS_RETURN)
        self.assertEqual(run.finish(stdin=b"\n"),
                         Outcome.of(texts.completed_run(scores=texts.LIBRARY_SCORES), "", 0))

    def test_a_fifo_in_the_old_files_place_before_the_second_pick(self):
        old, new = self.session.library_files()
        run = self.session.start()
        run.dialog(texts.SELECT_OLD).choose(old)
        second = run.dialog(texts.SELECT_NEW)
        os.replace(old, old + ".moved")
        os.mkfifo(old)
        started = time.monotonic()
        second.choose(new)
        # The check cannot tell what the old file now is, and takes the new one.
        run.wait_for_windows(0, timeout=ANSWER_WITHIN)
        self.assertLess(time.monotonic() - started, ANSWER_WITHIN)

    def test_an_old_file_whose_scores_never_end_is_taken_within_seconds(self):
        old = self.session.database("old.db", OLD_LAYOUT, ENDLESS_SCORES)
        run = self.session.start()
        started = time.monotonic()
        run.dialog(texts.SELECT_OLD).choose(old)
        second = run.dialog(texts.SELECT_NEW)
        self.assertLess(time.monotonic() - started, ANSWER_WITHIN)
        second.cancel()
        self.assertEqual(run.finish(),
                         Outcome.of(texts.SELECT_OLD + texts.SELECT_NEW, texts.NO_FILE, 101))


if __name__ == "__main__":
    unittest.main()
