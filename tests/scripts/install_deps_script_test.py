"""scripts/install-deps, as scripts/test and every stage call it: one line says
what apt installs, apt's own output goes to build/install-deps.log and shows
only when apt fails.

The script runs in a copy of its folder, with stand-ins for dpkg-query, sudo and
apt-get, so that nothing is installed."""

import shutil
import subprocess
import tempfile
import textwrap
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent
APT_CHATTER = "Setting up e2fsprogs (1.47.2-3+b3) ..."


def stand_in(folder, name, body):
    path = folder / name
    path.write_text("#!/bin/sh\n" + textwrap.dedent(body).lstrip("\n"))
    path.chmod(0o755)


class InstallDepsScriptTest(unittest.TestCase):
    def setUp(self):
        self.tree = Path(tempfile.mkdtemp(prefix="scorebridge-install-deps-"))
        self.addCleanup(shutil.rmtree, self.tree)
        (self.tree / "scripts").mkdir()
        shutil.copy2(ROOT / "scripts" / "install-deps", self.tree / "scripts" / "install-deps")
        self.bin = self.tree / "bin"
        self.bin.mkdir()
        # MISSING names the packages that are not there; APT_FAILS makes apt fail.
        stand_in(self.bin, "dpkg-query", """
            case " $MISSING " in *" $3 "*) exit 1 ;; esac
            printf 'install ok installed'
            """)
        stand_in(self.bin, "sudo", 'exec "$@"\n')
        stand_in(self.bin, "apt-get", f"""
            [ "$1" = update ] && {{ echo "W: a warning of apt's"; exit 0; }}
            if [ -n "$APT_FAILS" ]; then echo "E: Unable to locate package $MISSING" >&2; exit 100; fi
            for i in 1 2 3; do echo "{APT_CHATTER}"; done
            """)

    def install(self, *packages, **environment):
        env = {"PATH": f"{self.bin}:/usr/bin:/bin", "LANG": "C.UTF-8", **environment}
        return subprocess.run([str(self.tree / "scripts" / "install-deps"), "--only", *packages],
                              cwd=self.tree, env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=60, check=False)

    def log(self):
        return (self.tree / "build" / "install-deps.log").read_text()

    def test_one_line_says_what_is_installed_and_apt_talks_to_the_log(self):
        result = self.install("e2fsprogs", "mount", MISSING="e2fsprogs")
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertEqual(result.stdout,
                         "install-deps: installing 1 Debian package (and what it needs) with apt:"
                         " e2fsprogs (apt's output goes to build/install-deps.log)\n")
        self.assertEqual(self.log().count(APT_CHATTER), 3)

    def test_the_log_keeps_every_install_and_a_failure_shows_its_own(self):
        self.assertEqual(self.install("wine", MISSING="wine").returncode, 0)
        result = self.install("sway", MISSING="sway", APT_FAILS="1")
        self.assertEqual(result.returncode, 100)
        # The failed install's output, not the earlier one's, then what failed.
        self.assertNotIn(APT_CHATTER, result.stderr)
        self.assertEqual(result.stderr.splitlines()[-2:],
                         ["E: Unable to locate package sway",
                          "install-deps: apt could not install sway (status 100; its output is"
                          " above, and in build/install-deps.log)"])
        self.assertIn(APT_CHATTER, self.log())
        self.assertIn("E: Unable to locate package sway", self.log())

    def test_nothing_missing_installs_nothing_and_says_nothing(self):
        result = self.install("e2fsprogs", APT_FAILS="1")
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))
        self.assertFalse((self.tree / "build").exists())


if __name__ == "__main__":
    unittest.main()
