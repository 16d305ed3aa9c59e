"""scripts/test's report: each part (installing, configuring, building, ctest
and every stage of scripts/test.d) says how long it took as it ends, in one
shape, and a failing part ends the run with its time.

The script runs in a copy of its folder with stand-ins for what it calls, so
nothing is installed, built or tested."""

import re
import shutil
import subprocess
import tempfile
import textwrap
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent
DONE = re.compile(r"== (.+): done in \d+ s")
FAILED = re.compile(r"== (.+): failed after \d+ s \(status (\d+)\)")


def script(path, body):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text("#!/bin/sh\n" + textwrap.dedent(body).lstrip("\n"))
    path.chmod(0o755)


class TestScriptTest(unittest.TestCase):
    def setUp(self):
        self.tree = Path(tempfile.mkdtemp(prefix="scorebridge-test-"))
        self.addCleanup(shutil.rmtree, self.tree)
        (self.tree / "scripts").mkdir()
        for name in ("test", "configure-test-build"):
            shutil.copy2(ROOT / "scripts" / name, self.tree / "scripts" / name)
        script(self.tree / "scripts" / "install-deps", "exit 0\n")
        self.bin = self.tree / "bin"
        for tool in ("cmake", "ctest"):
            script(self.bin / tool, 'echo "$0 ran"\n')
        script(self.tree / "scripts" / "test.d" / "10-first.sh", "echo first stage\n")
        script(self.tree / "scripts" / "test.d" / "20-second.sh", "[ -z \"$FAIL\" ] || exit 3\n")

    def run_test_script(self, **environment):
        env = {"PATH": f"{self.bin}:/usr/bin:/bin", "LANG": "C.UTF-8", **environment}
        return subprocess.run([str(self.tree / "scripts" / "test")], env=env,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=60, check=False)

    def test_every_part_reports_its_time_as_it_ends(self):
        result = self.run_test_script()
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stdout.splitlines()
        ended = [m.group(1) for m in map(DONE.fullmatch, lines) if m]
        self.assertEqual(ended, ["install-deps", "configure", "build", "ctest",
                                 "scripts/test.d/10-first.sh", "scripts/test.d/20-second.sh",
                                 "all"])
        # A part's time comes right after its own output, before the next part starts.
        self.assertEqual(lines.index("first stage") + 1,
                         lines.index(next(l for l in lines if "10-first.sh: done" in l)))

    def test_a_failing_stage_ends_the_run_with_its_time(self):
        result = self.run_test_script(FAIL="1")
        self.assertEqual(result.returncode, 3)
        last = FAILED.fullmatch(result.stdout.splitlines()[-1])
        self.assertIsNotNone(last, result.stdout)
        self.assertEqual(last.groups(), ("scripts/test.d/20-second.sh", "3"))

    def test_what_no_install_gives_is_asked_for_before_the_first_part(self):
        # The ext4 stage's own check (root, a loop device) runs before anything
        # is installed or built; where it fails, nothing else runs.
        script(self.tree / "scripts" / "test.d" / "45-ext4.sh", """
            if [ "$1" = --check-only ]; then
              [ -z "$NO_LOOP" ] || { echo "45-ext4: needs a free loop device" >&2; exit 1; }
              echo "checked"
            fi
            """)
        result = self.run_test_script()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.splitlines()[:2], ["checked", "== install-deps"])
        result = self.run_test_script(NO_LOOP="1")
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (1, "", "45-ext4: needs a free loop device\n"))


if __name__ == "__main__":
    unittest.main()
