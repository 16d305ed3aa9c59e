"""The player's guide, the manual page and the copyright file that the packages
ship are made from README.md and LICENSE by packaging/shipped_docs.py."""

import gzip
import subprocess
import sys
import tempfile
import textwrap
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent
sys.path.insert(0, str(ROOT / "packaging"))
import shipped_docs  # noqa: E402

README = (ROOT / "README.md").read_text(encoding="utf-8")
MAN_TEMPLATE = (ROOT / "packaging" / "scorebridge.1.in").read_text(encoding="utf-8")
CHANGELOG = ("scorebridge (0.1.0) unstable; urgency=medium\n\n  * First release.\n\n"
             " -- the scorebridge authors <>  Sun, 20 Dec 2026 12:00:00 +0000\n")


def doc(text):
    return textwrap.dedent(text).lstrip("\n")


class PlayerGuideTest(unittest.TestCase):
    def test_keeps_what_is_marked_for_the_platform(self):
        source = doc("""
            <!-- player -->
            # tool
            intro
            <!-- /player -->
            ## Building
            cmake here
            <!-- player: windows -->
            ## Windows
            double-click it
            <!-- /player -->
            <!-- player: linux -->
            ## Linux
            start it from the menu
            <!-- /player -->
            <!-- player -->
            ## Exit statuses
            0 is fine
            <!-- /player -->
            """)
        cases = [
            ("linux", "# tool\nintro\n\n## Linux\nstart it from the menu\n\n## Exit statuses\n0 is fine\n"),
            ("windows", "# tool\nintro\n\n## Windows\ndouble-click it\n\n## Exit statuses\n0 is fine\n"),
        ]
        for platform, expected in cases:
            with self.subTest(platform=platform):
                self.assertEqual(shipped_docs.player_guide(source, platform), expected)

    def test_leaves_pictures_out_and_squeezes_blank_lines(self):
        source = doc("""
            <!-- player -->
            first


            ![The first dialog](docs/first-dialog.png)

            second
            <!-- /player -->
            """)
        self.assertEqual(shipped_docs.player_guide(source, "linux"), "first\n\nsecond\n")

    def test_refuses_markers_that_do_not_pair_up(self):
        cases = [
            ("never closed", "<!-- player -->\ntext\n"),
            ("closed without opening", "text\n<!-- /player -->\n"),
            ("nested", "<!-- player -->\n<!-- player: linux -->\n<!-- /player -->\n<!-- /player -->\n"),
            ("unknown platform", "<!-- player: amiga -->\ntext\n<!-- /player -->\n"),
            ("nothing marked", "# tool\ntext\n"),
        ]
        for name, source in cases:
            with self.subTest(name):
                with self.assertRaises(shipped_docs.DocError):
                    shipped_docs.player_guide(source, "linux")


class RepositoryReadmeTest(unittest.TestCase):
    """README.md's markers: what a player reads is in, building and testing are out."""

    PLAYER_SECTIONS = ["# scorebridge", "## Before you start", "## How a run goes",
                       "## What the lines mean", "## Exit statuses"]
    DEVELOPER_TEXT = ["./scripts/", "cmake", "## Building", "## Installing", "## Quick start",
                      "## Large libraries", "ctest", "<!--"]

    def test_each_guide_has_the_player_sections_and_no_building(self):
        for platform in shipped_docs.PLATFORMS:
            guide = shipped_docs.player_guide(README, platform)
            headings = guide.splitlines()
            with self.subTest(platform=platform):
                for section in self.PLAYER_SECTIONS:
                    self.assertIn(section, headings)
                for text in self.DEVELOPER_TEXT:
                    self.assertNotIn(text, guide)

    def test_only_the_windows_guide_has_the_windows_section(self):
        self.assertIn("## Windows", shipped_docs.player_guide(README, "windows").splitlines())
        self.assertNotIn("## Windows", shipped_docs.player_guide(README, "linux").splitlines())


class RoffTest(unittest.TestCase):
    def test_inline_text(self):
        cases = [
            ("code is bold", "pick `*.*` here", "pick \\fB*.*\\fR here"),
            ("backslash in code", 'at `"C:\\Users"`', 'at \\fB"C:\\eUsers"\\fR'),
            ("minus in code stays a minus", "`--scale`", "\\fB\\-\\-scale\\fR"),
            ("hyphen in text stays a hyphen", "foreign-key", "foreign-key"),
            ("non-ASCII as a named glyph", "`Added …`", "\\fBAdded \\[u2026]\\fR"),
            ("link keeps its text", "see [the guide](docs/guide.md)", "see the guide"),
            ("bold", "**never**", "\\fBnever\\fR"),
        ]
        for name, markdown, roff in cases:
            with self.subTest(name):
                self.assertEqual(shipped_docs.roff_inline(markdown), roff)

    def test_a_line_that_starts_like_a_request_is_text(self):
        for line in [". a dot", "'quoted'"]:
            with self.subTest(line=line):
                self.assertEqual(shipped_docs.roff_line(line), "\\&" + line)

    def test_table_becomes_a_tagged_list(self):
        table = ["| Line | Meaning | What to do |", "|---|---|---|",
                 "| `Done!` | the run ended | |", "| `poobie` | unreadable | nothing |"]
        self.assertEqual(shipped_docs.roff_table(table), [
            ".TP", "\\fBDone!\\fR", "the run ended",
            ".TP", "\\fBpoobie\\fR", "unreadable", ".br", "What to do: nothing"])


class ManPageTest(unittest.TestCase):
    def page(self):
        return shipped_docs.man_page(README, MAN_TEMPLATE, CHANGELOG, "0.1.0")

    def test_has_the_sections_of_a_manual_page(self):
        sections = [line for line in self.page().splitlines() if line.startswith(".SH ")]
        for name in ["NAME", "SYNOPSIS", "DESCRIPTION", "HOW A RUN GOES", "OUTPUT", "EXIT STATUS",
                     "FILES"]:
            with self.subTest(section=name):
                self.assertIn(".SH " + name, sections)
        self.assertIn('.TH SCOREBRIDGE 1 "2026-12-20" "scorebridge 0.1.0"', self.page())

    def test_groff_reads_it_without_a_warning(self):
        result = subprocess.run(["groff", "-man", "-ww", "-z", "-Tutf8"], input=self.page(),
                                capture_output=True, text=True, check=False)
        self.assertEqual((result.returncode, result.stderr), (0, ""))

    def test_the_template_needs_one_place_for_the_guide(self):
        for template in [".TH X 1\n", MAN_TEMPLATE + shipped_docs.PLACEHOLDER + "\n"]:
            with self.assertRaises(shipped_docs.DocError):
                shipped_docs.man_page(README, template, CHANGELOG, "0.1.0")


class CopyrightTest(unittest.TestCase):
    LICENSE = (ROOT / "LICENSE").read_text(encoding="utf-8")

    def test_carries_the_holder_and_the_whole_licence(self):
        text = shipped_docs.debian_copyright(self.LICENSE)
        fields = text.split("\n\n")
        self.assertTrue(fields[0].startswith("Format: https://www.debian.org/doc/packaging-manuals/"
                                             "copyright-format/1.0/\n"))
        files = fields[1].splitlines()
        self.assertEqual(files[:3], ["Files: *", "Copyright: 2026 the scorebridge authors",
                                     "License: Expat"])
        body = "\n".join("" if line == " ." else line[1:] for line in files[3:])
        self.assertIn(body, self.LICENSE)
        self.assertTrue(body.startswith("Permission is hereby granted"))
        self.assertTrue(body.endswith("SOFTWARE."))

    def test_refuses_a_licence_without_one_holder(self):
        with self.assertRaises(shipped_docs.DocError):
            shipped_docs.debian_copyright("MIT License\n\nPermission is hereby granted.\n")


class GzipTest(unittest.TestCase):
    def test_the_same_input_gives_the_same_bytes(self):
        with tempfile.TemporaryDirectory() as folder:
            source = Path(folder) / "changelog"
            source.write_text(CHANGELOG)
            packed = []
            for name in ["first.gz", "second.gz"]:
                self.assertEqual(shipped_docs.main(["gzip", str(source), str(Path(folder) / name)]), 0)
                packed.append((Path(folder) / name).read_bytes())
                source.touch()  # a newer time must not show in the output
        self.assertEqual(packed[0], packed[1])
        self.assertEqual(gzip.decompress(packed[0]).decode(), CHANGELOG)
        self.assertEqual(packed[0][4:8], b"\0\0\0\0")  # no time stamp


if __name__ == "__main__":
    unittest.main()
