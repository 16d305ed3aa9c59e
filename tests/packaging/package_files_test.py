"""tests/packaging/package_files.py, through which the package stage compares
a package's sample pair with one made here: two pairs made alike dump the same,
and any change of a row, of a table's statement or of an index shows."""

import shutil
import sqlite3
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent
TOOL = ROOT / "tests" / "packaging" / "package_files.py"


def dump(path):
    return subprocess.run([sys.executable, "-B", str(TOOL), "dump", str(path)], check=True,
                          stdout=subprocess.PIPE).stdout


class DumpTest(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="scorebridge-package-files-"))
        self.addCleanup(shutil.rmtree, self.folder)
        for name in ("made", "shipped"):
            subprocess.run([sys.executable, "-B", str(ROOT / "scripts" / "make-library"),
                            "--size", "small", str(self.folder / name)],
                           check=True, stdout=subprocess.DEVNULL)

    def test_pairs_made_alike_dump_the_same(self):
        for name in ("old.db", "new.db"):
            self.assertEqual(dump(self.folder / "made" / name), dump(self.folder / "shipped" / name))

    def test_each_change_shows(self):
        changes = {
            "a value": "UPDATE scores SET score = score + 1 WHERE rowid = (SELECT min(rowid) FROM scores)",
            "a row gone": "DELETE FROM scores WHERE rowid = (SELECT max(rowid) FROM scores)",
            "an index": "CREATE INDEX scores_by_time ON scores(timestamp)",
            "a table": "CREATE TABLE notes (text)",
            "a text's case": "UPDATE collections SET collection = upper(collection) "
                             "WHERE rowid = (SELECT min(rowid) FROM collections)",
        }
        made = dump(self.folder / "made" / "old.db")
        for change, statement in changes.items():
            with self.subTest(change):
                changed = self.folder / "changed.db"
                shutil.copy(self.folder / "shipped" / "old.db", changed)
                db = sqlite3.connect(changed)
                db.execute(statement)
                db.commit()
                db.close()
                self.assertNotEqual(dump(changed), made)

    def test_a_file_that_is_no_database_fails(self):
        (self.folder / "notes.db").write_text("not a database\n")
        result = subprocess.run([sys.executable, "-B", str(TOOL), "dump", str(self.folder / "notes.db")],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertNotEqual(result.returncode, 0)


if __name__ == "__main__":
    unittest.main()
