"""The sample pair that every package carries, made by scripts/make-library as
scripts/make-sample makes it."""

import os
import sqlite3
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent


def make_sample(folder, hash_seed):
    # Python's string hashes change from one process to the next unless fixed:
    # a set or dict of names that leaked into the rows' order would show here.
    env = dict(os.environ, PYTHONHASHSEED=str(hash_seed))
    subprocess.run([sys.executable, "-B", str(ROOT / "scripts" / "make-library"), "--size", "small",
                    str(folder)], env=env, check=True, capture_output=True)
    return {name: (folder / name).read_bytes() for name in ("old.db", "new.db")}


class SampleTest(unittest.TestCase):
    def test_is_the_same_to_the_byte_each_time(self):
        # The packages that carry it are reproducible only if it is.
        with tempfile.TemporaryDirectory() as folder:
            first = make_sample(Path(folder) / "first", 1)
            second = make_sample(Path(folder) / "second", 2)
        self.assertEqual(first, second)

    def test_holds_what_the_guide_says(self):
        # "old.db in the old layout with 40 scores and 3 collections"
        with tempfile.TemporaryDirectory() as folder:
            make_sample(Path(folder), 0)
            db = sqlite3.connect(f"file:{Path(folder) / 'old.db'}?mode=ro", uri=True)
            try:
                counts = db.execute("SELECT (SELECT count(*) FROM scores),"
                                    " (SELECT count(DISTINCT collection) FROM collections)").fetchone()
            finally:
                db.close()
        self.assertEqual(counts, (40, 3))


if __name__ == "__main__":
    unittest.main()
