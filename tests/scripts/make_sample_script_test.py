"""scripts/make-sample, the first thing a newcomer runs: it prints the paths of
the pair it made, and what apt prints while it installs Python 3 stays out of
sight unless apt fails.

The script runs in a copy of its folder with stand-ins for dpkg-query, sudo
and apt-get, so that nothing is installed."""

import shutil
import subprocess
import tempfile
import textwrap
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent
APT_CHATTER = "Setting up python3 (3.11.2-1+b1) ..."


def stand_in(folder, name, body):
    path = folder / name
    path.write_text("#!/bin/sh\n" + textwrap.dedent(body).lstrip("\n"))
    path.chmod(0o755)


class MakeSampleScriptTest(unittest.TestCase):
    def setUp(self):
        self.tree = Path(tempfile.mkdtemp(prefix="scorebridge-make-sample-"))
        self.addCleanup(shutil.rmtree, self.tree)
        (self.tree / "scripts").mkdir()
        for script in ["make-sample", "install-deps", "make-library"]:
            shutil.copy2(ROOT / "scripts" / script, self.tree / "scripts" / script)
        shutil.copytree(ROOT / "tests" / "support", self.tree / "tests" / "support")
        self.bin = self.tree / "bin"
        self.bin.mkdir()
        # PYTHON_MISSING: dpkg knows no python3; APT_FAILS: apt cannot install it.
        stand_in(self.bin, "dpkg-query", """
            [ -n "$PYTHON_MISSING" ] && [ "$3" = python3 ] && exit 1
            printf 'install ok installed'
            """)
        stand_in(self.bin, "sudo", 'exec "$@"\n')
        stand_in(self.bin, "apt-get", f"""
            echo "{APT_CHATTER}"
            [ "$1" = update ] && exit 0
            [ -z "$APT_FAILS" ] || {{ echo "E: Unable to fetch some archives" >&2; exit 100; }}
            """)

    def run_script(self, **environment):
        env = {"PATH": f"{self.bin}:/usr/bin:/bin", "LANG": "C.UTF-8", **environment}
        return subprocess.run([str(self.tree / "scripts" / "make-sample")], env=env,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60,
                              check=False)

    def test_prints_the_pair_and_nothing_of_apt(self):
        made = (f"Made a sample pair to try scorebridge on:\n"
                f"  old database: {self.tree}/sample/old.db\n"
                f"  new database: {self.tree}/sample/new.db\n")
        installing = ("scripts/make-sample: installing 1 Debian package (and what it needs), python3,"
                      " with apt\n")
        cases = [
            ("Python 3 is there", {}, ""),
            ("Python 3 is installed first", {"PYTHON_MISSING": "1"}, installing),
        ]
        for name, environment, said in cases:
            with self.subTest(name):
                result = self.run_script(**environment)
                self.assertEqual((result.returncode, result.stdout, result.stderr), (0, made, said))
                self.assertTrue((self.tree / "sample" / "old.db").is_file())

    def test_a_failed_install_shows_apt_and_makes_nothing(self):
        result = self.run_script(PYTHON_MISSING="1", APT_FAILS="1")
        self.assertNotEqual(result.returncode, 0)
        self.assertEqual(result.stdout, "")
        lines = result.stderr.splitlines()
        for line in [APT_CHATTER, "E: Unable to fetch some archives"]:
            self.assertIn(line, lines)
        self.assertEqual(lines[-1], "scripts/make-sample: python3 could not be installed"
                                    " (apt's output is above, and in build/make-sample.log)")
        self.assertFalse((self.tree / "sample").exists())


if __name__ == "__main__":
    unittest.main()
