"""The README's sample run, "Trying it on a sample": the lines it shows are the
lines that a run on the sample pair prints, in the order the run prints them.

The run is the real one, on the pair that scripts/make-sample makes, by the
dialog-less build of the tool (SCOREBRIDGE_SCRIPTED names its
scorebridge_scripted): it prints what the tool prints, and picks the two files
that the dialogs would offer."""

import os
import re
import subprocess
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent
README = ROOT / "README.md"
# A README line that stands for N lines of the run, each starting with WHAT.
LEFT_OUT = re.compile(r'\[…(\d+) more "([^"]+)" lines…\]')


def sample_block(markdown):
    """The indented block of the sample section that shows a whole run, as lines."""
    section = markdown.split("\n## Trying it on a sample\n", 1)[1].split("\n## ", 1)[0]
    for block in re.findall(r"((?:^    .*\n)+)", section, flags=re.M):
        lines = [line[4:] for line in block.splitlines()]
        if lines[-1:] == ["press return to close..."]:
            return lines
    raise AssertionError("the sample section shows no whole run")


def unfold(shown, printed):
    """`printed` with each run of lines that a `[…N more "X" lines…]` line of
    `shown` stands for put back as that line; ValueError where the count or
    the kind does not fit."""
    out, at = [], 0
    for line in shown:
        left_out = LEFT_OUT.fullmatch(line)
        if not left_out:
            out.append(printed[at] if at < len(printed) else None)
            at += 1
            continue
        count, start = int(left_out.group(1)), left_out.group(2)
        stood_for = printed[at:at + count]
        if len(stood_for) != count or not all(l.startswith(start) for l in stood_for):
            raise ValueError(f"{line!r} does not stand for the run's lines {at + 1}..{at + count}")
        out.append(line)
        at += count
    return out + printed[at:]


class UnfoldTest(unittest.TestCase):
    def test_left_out_lines_must_be_as_many_and_of_their_kind(self):
        shown = ["a", '[…2 more "Added" lines…]', "b"]
        self.assertEqual(unfold(shown, ["a", "Added 1", "Added 2", "b"]), shown)
        for printed in (["a", "Added 1", "b"], ["a", "Added 1", "Lost", "b"]):
            with self.subTest(printed=printed), self.assertRaises(ValueError):
                unfold(shown, printed)
        # A line more in the run shows as a difference, not as a match.
        self.assertNotEqual(unfold(shown, ["a", "Added 1", "Added 2", "b", "c"]), shown)


@unittest.skipUnless(os.environ.get("SCOREBRIDGE_SCRIPTED"),
                     "SCOREBRIDGE_SCRIPTED names no build's scorebridge_scripted")
class ReadmeSampleTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with tempfile.TemporaryDirectory(prefix="scorebridge-sample-") as folder:
            subprocess.run([str(ROOT / "scripts" / "make-library"), "--size", "small", folder],
                           check=True, capture_output=True, timeout=120)
            cls.runs = [subprocess.run([os.environ["SCOREBRIDGE_SCRIPTED"],
                                        str(Path(folder) / "old.db"), str(Path(folder) / "new.db")],
                                       input="\n", capture_output=True, text=True, timeout=120)
                        for _ in range(2)]

    def test_the_first_run_prints_what_the_readme_shows_in_its_order(self):
        first = self.runs[0]
        self.assertEqual((first.returncode, first.stderr), (0, ""))
        shown = sample_block(README.read_text(encoding="utf-8"))
        self.assertEqual(unfold(shown, first.stdout.splitlines()), shown)

    def test_a_second_run_names_the_collections_in_the_same_order(self):
        # "The collections come in the same order in their lines and in the
        # summary", "and two runs on the same files print their lines in the
        # same order".
        def collections(stdout):
            return re.findall(r'^Songs recovered for collection "(.*)": ', stdout, flags=re.M)

        first, second = (run.stdout for run in self.runs)
        self.assertEqual(collections(second), collections(first))
        failed = re.findall(r"^Failed enrty \((.*),\d+\) ", second, flags=re.M)
        self.assertEqual(list(dict.fromkeys(failed)), collections(first))


if __name__ == "__main__":
    unittest.main()
