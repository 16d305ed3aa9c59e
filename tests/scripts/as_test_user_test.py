"""scripts/as-test-user as root: the command runs as a system user of its own,
which is made for the run and removed when the last run that uses it ends,
unless it is to be kept; a user that the script did not make is never used.

Each case names a user of its own (SCOREBRIDGE_TEST_USER), so that the runs of
the Wayland stage, which use scorebridge-test, are not disturbed."""

import os
import pwd
import shutil
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent
SCRIPT = ROOT / "scripts" / "as-test-user"


def user_exists(name):
    try:
        pwd.getpwnam(name)
        return True
    except KeyError:
        return False


@unittest.skipUnless(os.geteuid() == 0, "makes system users, which takes root")
class AsTestUserTest(unittest.TestCase):
    cases = 0

    def setUp(self):
        self.folder = self.new_folder()
        AsTestUserTest.cases += 1
        self.user = f"sbt-{os.getpid()}-{self.cases}"
        # Whatever a failing case leaves is taken away.
        self.addCleanup(lambda: user_exists(self.user) and subprocess.run(["userdel", self.user]))

    def new_folder(self):
        folder = Path(tempfile.mkdtemp(prefix="scorebridge-as-test-user-"))
        self.addCleanup(shutil.rmtree, folder)
        return folder

    def start(self, *command, folder=None, **environment):
        env = {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "SCOREBRIDGE_TEST_USER": self.user,
               **environment}
        process = subprocess.Popen([str(SCRIPT), str(folder or self.folder), *command], env=env,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.addCleanup(process.kill)
        return process

    def run_script(self, *command, **environment):
        process = self.start(*command, **environment)
        out, err = process.communicate(timeout=60)
        return process.returncode, out, err

    def test_runs_as_its_own_user_and_removes_it(self):
        status, out, _ = self.run_script("sh", "-c", "id -un; pwd; exit 3")
        self.assertEqual((status, out), (3, f"{self.user}\n{self.folder}\n"))
        self.assertFalse(user_exists(self.user))
        self.assertEqual(self.folder.stat().st_uid, 0)

    def test_keeps_the_user_when_told_to(self):
        self.assertEqual(self.run_script("true", SCOREBRIDGE_KEEP_TEST_USER="1")[0], 0)
        self.assertTrue(user_exists(self.user))
        # The next run uses the kept user and, told nothing, removes it.
        self.assertEqual(self.run_script("id", "-un")[:2], (0, f"{self.user}\n"))
        self.assertFalse(user_exists(self.user))

    def test_the_last_of_two_runs_at_once_removes_the_user(self):
        # Each run has a folder of its own, as the stages give them.
        go_on = self.folder / "go-on"
        first = self.start("sh", "-c", "while [ ! -e go-on ]; do sleep 0.1; done; echo first")
        for _ in range(100):
            if user_exists(self.user):
                break
            time.sleep(0.1)
        second = self.start("echo", "second", folder=self.new_folder())
        self.assertEqual((second.communicate(timeout=60)[0], second.returncode), ("second\n", 0))
        self.assertTrue(user_exists(self.user), "removed while the first run used it")
        go_on.touch()
        out, _ = first.communicate(timeout=60)
        self.assertEqual((first.returncode, out), (0, "first\n"))
        self.assertFalse(user_exists(self.user))

    def test_never_uses_a_user_that_it_did_not_make(self):
        for name in ["root", "nobody", "../etc", "Upper"]:
            with self.subTest(user=name):
                before = [entry for entry in pwd.getpwall() if entry.pw_name == name]
                status, out, err = self.run_script("echo", "ran", SCOREBRIDGE_TEST_USER=name)
                self.assertEqual((status, out), (2, ""))
                self.assertIn("as-test-user:", err)
                self.assertEqual([entry for entry in pwd.getpwall() if entry.pw_name == name], before)


if __name__ == "__main__":
    unittest.main()
