"""scripts/compare-builds, which shows that two builds print and store the same:
this build against itself passes, and against a build planted with one
difference (a status, a line, a stored row, a refusal's sentence) it fails and
names the case; collections' lines in another order are no difference.

The planted build is a folder of wrappers around this build's programs. Needs
the build tree in SCOREBRIDGE_BUILD (ctest sets it)."""

import os
import shutil
import subprocess
import tempfile
import textwrap
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent
BUILD = Path(os.environ.get("SCOREBRIDGE_BUILD", ROOT / "build" / "test"))
HEAVY = BUILD / "tests" / "heavy"
# The quick cases: the sample pair, and a refusal of each dialog.
QUICK = ["--only", "sample", "--only", "then no other"]

# A program's stand-in: what it runs after (or around) the real program. REAL
# is the real one, HERE the run's folder.
PLANTED = {
    "status": ('"$REAL" "$@"; exit 7', "scorebridge_scripted", "the sample pair", "status"),
    "an added line": ('"$REAL" "$@"; status=$?; echo "one more line"; exit $status',
                      "scorebridge_scripted", "the sample pair", "stdout"),
    "a stored row": ('"$REAL" "$@"; status=$?; '
                     'python3 -c "import sqlite3; db = sqlite3.connect(\\"new.db\\"); '
                     'db.execute(\\"DELETE FROM scores WHERE rowid = (SELECT max(rowid) FROM scores)\\"); '
                     'db.commit()"; '
                     'exit $status', "scorebridge_scripted", "the sample pair", "new.db"),
    "a refusal's sentence": ('{ "$REAL" "$@" 2>&1 1>&3 | sed "s/pick/choose/" >&2; '
                             'exit "${PIPESTATUS[0]}"; } 3>&1', "scorebridge_checked",
                             "an old pick refused, then no other", "stderr"),
    "the old file touched": ('"$REAL" "$@"; status=$?; printf x >>old.db; exit $status',
                             "scorebridge_scripted", "the sample pair", "other files"),
}


def wrapper(folder, name, body):
    path = folder / name
    path.write_text(f"#!/bin/bash\nREAL={HEAVY / name}\n{body}\n")
    path.chmod(0o755)


class CompareBuildsTest(unittest.TestCase):
    def setUp(self):
        if not (HEAVY / "scorebridge_checked").is_file():
            self.skipTest(f"no scorebridge_checked in {HEAVY}")
        self.folder = Path(tempfile.mkdtemp(prefix="scorebridge-compare-"))
        self.addCleanup(shutil.rmtree, self.folder)

    def compare(self, other, *extra):
        return subprocess.run(
            [str(ROOT / "scripts" / "compare-builds"), str(other), "--build", str(BUILD),
             "--work", str(self.folder / "work"), *QUICK, *extra],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=300)

    def planted(self, **bodies):
        other = self.folder / "other"
        other.mkdir(exist_ok=True)
        for name in ("scorebridge_scripted", "scorebridge_checked"):
            wrapper(other, name, bodies.get(name, '"$REAL" "$@"'))
        return other

    def test_this_build_against_itself_is_the_same(self):
        result = self.compare(BUILD)
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertIn("same: the sample pair (status 0", result.stdout)
        self.assertIn("same: an old pick refused, then no other (status 101", result.stdout)

    def test_a_planted_difference_fails_naming_the_case(self):
        for difference, (body, program, case, part) in PLANTED.items():
            with self.subTest(difference):
                result = self.compare(self.planted(**{program: body}))
                self.assertNotEqual(result.returncode, 0, result.stdout)
                self.assertIn(f"differs: {case}\n  {part}", result.stdout)

    def test_collections_lines_in_another_order_are_the_same(self):
        # The run's collection lines reversed, between their heading and "Done!",
        # and so are the collections' summary lines.
        reversed_lines = textwrap.dedent("""\
            "$REAL" "$@" >out; status=$?
            awk '/^Recovering Collections$/ { print; inside = 1; next }
                 inside && /^Done!$/ { for (i = n; i >= 1; i--) print kept[i]; inside = 0; print; next }
                 inside { kept[++n] = $0; next }
                 /^Songs recovered for collection / { summary[++m] = $0; next }
                 m { for (i = m; i >= 1; i--) print summary[i]; m = 0 }
                 { print }' out
            rm out; exit $status""")
        result = self.compare(self.planted(scorebridge_scripted=reversed_lines), "--only", "sample")
        self.assertEqual(result.returncode, 0, result.stdout)
        # And they are more than one, or the reversal showed nothing.
        pair = self.folder / "pair"
        subprocess.run([str(ROOT / "scripts" / "make-library"), "--size", "small", str(pair)],
                       check=True, stdout=subprocess.DEVNULL)
        out = subprocess.run([str(HEAVY / "scorebridge_scripted"), str(pair / "old.db"),
                              str(pair / "new.db")], input=b"\n", stdout=subprocess.PIPE).stdout
        summary = [line for line in out.decode().splitlines()
                   if line.startswith("Songs recovered for collection ")]
        self.assertGreater(len(set(summary)), 1, out)

if __name__ == "__main__":
    unittest.main()
