"""The program in a real terminal (a tmux pane) over names from strangers'
song packs: the names are shown, and the terminal's title, colours and
clipboard stay as they were."""

import unittest

import expected_texts as texts
from harness import Pane, Session

# A chart path that once set the title, turned the text red and reversed the rest.
CHART = "songs/\x1b]0;OWNED\x07\x1b[31m red \u202e evil/ex.ksh"
HASH = "\x1b[32m\x1b]2;OWNED TOO\x1b\\hash"
COLLECTION = "\x1b]52;c;b3duZWQ=\x07\u009b41mfav"
FOLDER = "songs/\x1b[5mblink\u2066"
# Japanese, Korean, Hindi with its combining marks, Arabic, an emoji with a joiner.
REAL = ("\u6771\u65b9/\u8b5c\u9762 \ub178\ub798 \u0938\u0902\u0917\u0940\u0924 "
        "\u0623\u063a\u0627\u0646\u064a \U0001f469\u200d\U0001f4bb")


def sql(text):
    return "'" + text.replace("'", "''") + "'"


class TerminalTest(unittest.TestCase):

    def setUp(self):
        self.session = self.enterContext(Session())

    def test_names_from_the_files_cannot_drive_the_terminal(self):
        old, new = self.session.game_files(
            old_sql=f"""
                INSERT INTO maps(rowid, path)
                    VALUES (1, {sql(FOLDER)}), (2, {sql('songs/' + REAL)});
                INSERT INTO difficulties(rowid, mapid, path) VALUES
                    (1, 1, {sql(CHART)}), (2, 2, {sql(REAL + '/ex.ksh')});
                INSERT INTO scores(diffid, score, crit, near, miss, gauge, gameflags, timestamp)
                    VALUES (1, 9000000, 1000, 20, 3, 0.75, 0, 1),
                           (2, 9000000, 1000, 20, 3, 0.75, 0, 2);
                INSERT INTO collections VALUES ({sql(COLLECTION)}, 1), ({sql(REAL)}, 2);
            """,
            new_sql=f"""
                INSERT INTO folders(rowid, path) VALUES (10, {sql('songs/' + REAL)});
                INSERT INTO charts(folderid, path, hash) VALUES (10, {sql(REAL + '/ex.ksh')},
                                                                 {sql(HASH)});
            """)
        pane = Pane(self.session)
        pane.wait_for_screen(texts.SELECT_OLD.strip())
        title = pane.format("#{pane_title}")
        pane.dialog(texts.SELECT_OLD).choose(old)
        pane.dialog(texts.SELECT_NEW).choose(new)
        pane.wait_for_screen(texts.PRESS_RETURN.strip())

        shown = pane.screen()
        self.assertEqual(pane.format("#{pane_title}"), title, "the title changed")
        self.assertEqual(pane.screen(attributes=True), shown, "the text has colours")
        self.assertEqual(pane.buffers(), [], "the clipboard was set")
        for line in [
                r'Lost score for chart "songs/\u{1b}]0;OWNED\u{7}\u{1b}[31m red \u{202e} '
                r'evil/ex.ksh" not found in new db.',
                r'Added score for chart with hash: \u{1b}[32m\u{1b}]2;OWNED TOO\u{1b}\hash',
                r'Collection entry to \u{1b}]52;c;b3duZWQ=\u{7}\u{9b}41mfav lost, no song at '
                r'"songs/\u{1b}[5mblink\u{2066}" in new db',
                r'Songs recovered for collection "\u{1b}]52;c;b3duZWQ=\u{7}\u{9b}41mfav": 0/1',
                # A real name is shown as it is.
                f'Songs recovered for collection "{REAL}": 1/1']:
            self.assertIn(line + "\n", shown)

        pane.send_keys("Enter")
        self.assertEqual(pane.wait_for_exit(), 0)
        # Only what the terminal shows is escaped.
        self.assertEqual(self.session.rows(new, "SELECT chart_hash FROM scores"), [(HASH,)])
        self.assertEqual(self.session.rows(new, "SELECT folderid, collection FROM collections"),
                         [(10, REAL)])


if __name__ == "__main__":
    unittest.main()
