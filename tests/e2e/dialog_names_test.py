"""Names in the dialogs' messages as a person sees them: a typed name that
would turn the sentence around or widen the message beyond the screen."""

import unittest

import expected_texts as texts
from harness import SCREEN, Outcome, Session

RIGHT_TO_LEFT_OVERRIDE = "\u202e"
# 200 letters with no break chance between them.
LONG_RUN = "a" * 200


class DialogNamesTest(unittest.TestCase):

    def setUp(self):
        self.session = self.enterContext(Session())
        self.old, self.new = self.session.game_files()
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
        self.assertEqual(self.run.finish(stdin=b"\n"), Outcome.of(texts.completed_run(), "", 0))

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

    def test_an_override_is_shown_as_the_console_shows_it(self):
        # The override turns nothing around: the message looks exactly as for
        # a name that holds the override's escape as plain text.
        overridden = self.refused("x" + RIGHT_TO_LEFT_OVERRIDE + "yz.db", picture=True)
        written_out = self.refused("x\\u{202e}yz.db", picture=True)
        self.assertEqual(overridden[0], written_out[0])
        self.assertTrue(overridden[1] == written_out[1], "the two messages look different")
        self.finish_run()


if __name__ == "__main__":
    unittest.main()
