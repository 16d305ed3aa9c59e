"""scripts/run, the way a player builds and starts the tool from the source:
the build's output shows only when the build fails, so that on a normal start
the first line is the tool's own.

The script runs in a copy of its folder, with stand-ins for the programs that
it calls (dpkg-query, apt-get, sudo, cmake), so that each case takes a moment
and nothing is installed or built."""

import os
import shutil
import subprocess
import tempfile
import textwrap
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent
CHATTER = "-- The CXX compiler identification is GNU 12.2.0"
APT_CHATTER = "Setting up libgtk-3-dev:amd64 (3.24.38-2~deb12u3) ..."


def stand_in(folder, name, body):
    path = folder / name
    path.write_text("#!/bin/sh\n" + textwrap.dedent(body).lstrip("\n"))
    path.chmod(0o755)


class RunScriptTest(unittest.TestCase):
    def setUp(self):
        self.tree = Path(tempfile.mkdtemp(prefix="scorebridge-run-"))
        self.addCleanup(shutil.rmtree, self.tree)
        (self.tree / "scripts").mkdir()
        for script in ["run", "install-deps"]:
            shutil.copy2(ROOT / "scripts" / script, self.tree / "scripts" / script)
        self.bin = self.tree / "bin"
        self.bin.mkdir()
        # Every package is there unless a case says otherwise.
        # MISSING names the packages that are not there, APT_INSTALLS that
        # apt installs them (with its chatter) rather than failing.
        stand_in(self.bin, "dpkg-query", """
            [ -z "$ASKED" ] || echo "$3" >> "$ASKED"
            case " $MISSING " in *" $3 "*) exit 1 ;; esac
            printf 'install ok installed'
            """)
        stand_in(self.bin, "sudo", 'exec "$@"\n')
        stand_in(self.bin, "apt-get", f"""
            [ "$1" = update ] && exit 0
            if [ -n "$APT_INSTALLS" ]; then echo "{APT_CHATTER}"; exit 0; fi
            echo "E: Unable to locate package $MISSING" >&2
            exit 100
            """)
        # The build: configuring prints its chatter and fails if asked to;
        # building makes a stand-in program that prints the tool's first line.
        stand_in(self.bin, "cmake", f"""
            if [ "$1" = -S ]; then
              echo "{CHATTER}"
              [ -z "$CONFIGURE_FAILS" ] || {{ echo "CMake Error: no compiler" >&2; exit 1; }}
              exit 0
            fi
            echo "[100%] Built target scorebridge"
            mkdir -p build/src
            printf '#!/bin/sh\\necho "select your old db"\\n' > build/src/scorebridge
            chmod +x build/src/scorebridge
            """)

    def run_script(self, **environment):
        env = {"PATH": f"{self.bin}:/usr/bin:/bin", "LANG": "C.UTF-8", **environment}
        return subprocess.run([str(self.tree / "scripts" / "run")], env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=60, check=False)

    def test_a_normal_start_shows_only_the_tool(self):
        result = self.run_script()
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, "select your old db\n", ""))
        self.assertIn(CHATTER, (self.tree / "build" / "run.log").read_text())

    def test_a_failed_step_shows_its_output_and_starts_nothing(self):
        cases = [
            ("the build fails", {"CONFIGURE_FAILS": "1"}, [CHATTER, "CMake Error: no compiler"]),
            ("a package cannot be installed", {"MISSING": "libgtk-3-dev"},
             ["install-deps: installing 1 Debian package (and what it needs) with apt:"
              " libgtk-3-dev (apt's output goes to build/install-deps.log)",
              "E: Unable to locate package libgtk-3-dev"]),
        ]
        for name, environment, shown in cases:
            with self.subTest(name):
                result = self.run_script(**environment)
                self.assertNotEqual(result.returncode, 0)
                self.assertEqual(result.stdout, "")
                for line in shown:
                    self.assertIn(line, result.stderr.splitlines())
                self.assertEqual(result.stderr.splitlines()[-1],
                                 "scripts/run: the build failed (its output is above, and in build/run.log)")

    def test_one_line_says_what_apt_installs_before_it_starts(self):
        # apt works for a minute without a word on the terminal: the line before
        # it counts the packages; their names go to the run's log, apt's own
        # output to install-deps' log.
        cases = [
            ("one package", "libgtk-3-dev", "1 Debian package (and what it needs)"),
            ("three packages", "cmake libgtk-3-dev librsvg2-bin", "3 Debian packages (and what they need)"),
        ]
        for name, missing, count in cases:
            with self.subTest(name):
                result = self.run_script(MISSING=missing, APT_INSTALLS="1")
                self.assertEqual((result.returncode, result.stdout), (0, "select your old db\n"))
                self.assertEqual(result.stderr,
                                 f"scripts/run: installing {count} for building"
                                 " scorebridge, with apt: a minute or so (their names go to build/run.log)\n")
                log = (self.tree / "build" / "run.log").read_text()
                self.assertIn(f"with apt: {missing} (apt's output goes to build/install-deps.log)",
                              log)
                self.assertNotIn(APT_CHATTER, log)
                self.assertIn(APT_CHATTER, (self.tree / "build" / "install-deps.log").read_text())

    def test_only_what_building_needs_is_installed(self):
        asked = self.tree / "asked"
        result = self.run_script(ASKED=str(asked))
        self.assertEqual(result.returncode, 0)
        packages = set(asked.read_text().split())
        self.assertIn("libgtk-3-dev", packages)
        self.assertEqual(packages & {"googletest", "libgtest-dev", "libgmock-dev", "xvfb",
                                     "xdotool", "xclip", "tmux", "groff-base"}, set())

    def test_the_terminal_line_about_the_build_is_taken_away(self):
        # On a terminal a line says that the build runs; it is erased before the
        # tool's first line, which then starts at the left edge.
        result = subprocess.run(["script", "-qec", str(self.tree / "scripts" / "run"), "/dev/null"],
                                env={"PATH": f"{self.bin}:/usr/bin:/bin", "LANG": "C.UTF-8"},
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=60,
                                check=False)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout,
                         b"\r\033[KBuilding scorebridge...\r\033[Kselect your old db\r\n")


if __name__ == "__main__":
    unittest.main()
