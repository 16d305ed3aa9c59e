"""Names in the dialogs' messages as a person sees them: a typed name that
would turn the sentence around or widen the message beyond the screen, folder
names from the databases that would start lines or paragraphs of their own or
push the message off a small screen."""

import unittest

import expected_texts as texts
import pairs
from harness import SCREEN, Outcome, Session

RIGHT_TO_LEFT_OVERRIDE = "\u202e"
# 200 letters with no break chance between them.
LONG_RUN = "a" * 200


class DialogNamesTest(unittest.TestCase):

    def setUp(self):
        self.session = self.enterContext(Session())
        self.old, self.new = self.session.library_files()
        self.run = self.session.start()
        self.dialog = self.run.dialog(texts.SELECT_OLD)

    def refused(self, name, picture=False):
        """Picks the missing file `name` in the first dialog; yields the
        message's geometry and, when asked, its picture, once the message is
        closed again."""
        self.dialog.choose(self.session.file(name))
        message = self.run.message()
        geometry = self.session.display.geometry(message.id)
        image = message.image() if picture else None
        message.press("Return")
        self.run.wait_for_windows(1)
        return geometry, image

    def finish_run(self):
        # The dialog is still the one to pick in, and the run goes on as if
        # nothing had been refused.
        self.dialog.choose(self.old)
        self.run.dialog(texts.SELECT_NEW).choose(self.new)
        self.run.wait_for_output(texts.PRESS_RETURN)
        self.assertEqual(self.run.finish(stdin=b"\n"), Outcome.of(texts.completed_run(scores=texts.LIBRARY_SCORES), "", 0))

    def test_the_message_for_a_hostile_name_fits_the_screen(self):
        names = {
            "an override and right-to-left letters": RIGHT_TO_LEFT_OVERRIDE + "שירים.db",
            "200 letters with no break chance": LONG_RUN + ".db",
            "both": "x" + RIGHT_TO_LEFT_OVERRIDE + LONG_RUN + "מוזיקה.db",
        }
        for what, name in names.items():
            x, y, width, height = self.refused(name)[0]
            with self.subTest(what):
                self.assertTrue(
                    0 <= x and x + width <= SCREEN[0] and 0 <= y and y + height <= SCREEN[1],
                    f"the message is {width}x{height}+{x}+{y} on a {SCREEN[0]}x{SCREEN[1]} screen")
        self.finish_run()

    def test_separators_are_shown_as_the_console_shows_them(self):
        # The paragraph separator starts no right-to-left paragraph and the
        # line separator no line: each message looks exactly as for a name
        # that holds the separator's escape as plain text.
        names = {
            "a paragraph separator before Hebrew": ("x\u2029שירים ישנים.db",
                                                     "x\\u{2029}שירים ישנים.db"),
            "a line separator": ("x\u2028This file is safe.db", "x\\u{2028}This file is safe.db"),
        }
        for what, (name, written_out) in names.items():
            with self.subTest(what):
                raw = self.refused(name, picture=True)
                plain = self.refused(written_out, picture=True)
                self.assertEqual(raw[0], plain[0])
                self.assertTrue(raw[1] == plain[1], "the two messages look different")
        self.finish_run()

    def test_an_override_is_shown_as_the_console_shows_it(self):
        # The override turns nothing around: the message looks exactly as for
        # a name that holds the override's escape as plain text.
        overridden = self.refused("x" + RIGHT_TO_LEFT_OVERRIDE + "yz.db", picture=True)
        written_out = self.refused("x\\u{202e}yz.db", picture=True)
        self.assertEqual(overridden[0], written_out[0])
        self.assertTrue(overridden[1] == written_out[1], "the two messages look different")
        self.finish_run()


# The smallest screen a player is expected to have.
SMALL_SCREEN = (1024, 768)
UNIX_SONGS = "/home/player/.local/share/game/songs"


def on_screen(geometry, screen):
    x, y, width, height = geometry
    return 0 <= x and x + width <= screen[0] and 0 <= y and y + height <= screen[1]


class MovedFolderNamesTest(unittest.TestCase):
    """The moved-folder refusal, which names two folders from the databases,
    three times in all."""

    def start(self, songs_folder=UNIX_SONGS, screen=SCREEN):
        """A run over the player's library in `songs_folder`, in its second dialog."""
        self.songs_folder = songs_folder
        self.session = self.enterContext(Session(read_messages=True, screen=screen))
        self.old = pairs.old(self.session.file("old.db"), songs_folder)
        self.new = pairs.new(self.session.file("new.db"), songs_folder)
        self.run = self.session.start()
        self.run.dialog(texts.SELECT_OLD).choose(self.old)
        self.dialog = self.run.dialog(texts.SELECT_NEW)

    def refused(self, file_name, songs_folder, picture=False):
        """Picks a new database whose songs lie in `songs_folder` in the second
        dialog; yields the message's text, its geometry and, when asked, its
        picture, once the message is closed again."""
        self.dialog.choose(pairs.new(self.session.file(file_name), songs_folder))
        message = self.run.message()
        text = message.text()
        self.buttons = message.buttons()
        geometry = self.session.display.geometry(message.id)
        image = message.image() if picture else None
        message.press("Return")
        self.run.wait_for_windows(1)
        return text, geometry, image

    def finish_run(self):
        self.dialog.choose(self.new)
        self.run.wait_for_output(texts.PRESS_RETURN)
        self.assertEqual(self.run.finish(stdin=b"\n"),
                         Outcome.of(pairs.run_output(self.songs_folder), "", 0))

    def test_separators_in_a_folder_are_shown_as_escapes(self):
        self.start()
        # A paragraph separator before Hebrew would lay out the rest of the
        # sentence right to left; a line separator would give the folder's
        # own sentence a line of its own, as if the program said it.
        folders = {
            "a paragraph separator before Hebrew": ("/media/songs\u2029שירים ישנים",
                                                     "/media/songs\\u{2029}שירים ישנים"),
            "a line separator": ("/media/x\u2028This file is safe. Press OK to carry it over.",
                                 "/media/x\\u{2028}This file is safe. Press OK to carry it over."),
        }
        for number, (what, (folder, shown)) in enumerate(folders.items()):
            with self.subTest(what):
                text, _, _ = self.refused(f"moved-{number}.db", folder)
                self.assertEqual(text, texts.songs_folder_moved(UNIX_SONGS, shown))
        self.finish_run()

    def test_the_message_for_two_long_folders_fits_a_small_screen(self):
        # Wide letters and CJK, without break chances and with their own.
        folders = {
            "W without break chances": ("/" + "W" * 5000, "/" + "M" * 5000),
            "CJK without break chances": ("/" + "曲" * 5000, "/" + "譜" * 5000),
            "W words": ("/" + "WWWWWWW " * 625, "/" + "MMMMMMMMMMMMMMMMMMM/" * 250),
            "CJK words": ("/" + "曲譜面 " * 1250, "/" + "譜面曲/" * 1250),
        }
        for what, (old_folder, new_folder) in folders.items():
            with self.subTest(what):
                self.start(old_folder, SMALL_SCREEN)
                text, geometry, _ = self.refused("moved.db", new_folder)
                self.assertTrue(on_screen(geometry, SMALL_SCREEN),
                                f"the message is {geometry[2]}x{geometry[3]}+{geometry[0]}"
                                f"+{geometry[1]} on a {SMALL_SCREEN[0]}x{SMALL_SCREEN[1]} screen")
                # Its OK button too, as a screen reader finds it.
                [(name, *button)] = self.buttons
                self.assertEqual(name, "OK")
                self.assertTrue(on_screen(button, SMALL_SCREEN) and button[2] > 0 and button[3] > 0,
                                f"the OK button is at {button} on a {SMALL_SCREEN[0]}x"
                                f"{SMALL_SCREEN[1]} screen")
                self.assertEqual(text, texts.songs_folder_moved(texts.shown_name(old_folder),
                                                                texts.shown_name(new_folder)))
                self.finish_run()


if __name__ == "__main__":
    unittest.main()
