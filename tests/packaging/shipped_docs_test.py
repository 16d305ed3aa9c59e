"""The player's guide, the manual page, the copyright file and the third-party
notices that the packages ship are made from README.md, LICENSE and the terms of
what is built into the program by packaging/shipped_docs.py."""

import gzip
import re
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

    PLAYER_SECTIONS = ["# scorebridge", "## What you need", "## Getting scorebridge",
                       "## Trying it on a sample", "## Doing it with your own files",
                       "## How a run goes", "## What the lines mean", "## When something goes wrong",
                       "## Exit statuses"]
    DEVELOPER_TEXT = ["./scripts/", "cmake", "# For developers", "## Building", "## Testing",
                      "## Packaging", "ctest", "<!--"]

    def test_each_guide_has_the_player_sections_and_no_building(self):
        for platform in shipped_docs.PLATFORMS:
            guide = shipped_docs.player_guide(README, platform)
            headings = guide.splitlines()
            with self.subTest(platform=platform):
                for section in self.PLAYER_SECTIONS:
                    self.assertIn(section, headings)
                for text in self.DEVELOPER_TEXT:
                    self.assertNotIn(text, guide)

    def test_each_guide_has_its_own_platform_sections(self):
        cases = [("windows", ["### On Windows", "## Windows notes"]),
                 ("linux", ["### On Debian or Ubuntu", "### On any other Linux"])]
        for platform, sections in cases:
            for other, _ in cases:
                headings = shipped_docs.player_guide(README, other).splitlines()
                for section in sections:
                    with self.subTest(guide=other, section=section):
                        if other == platform:
                            self.assertIn(section, headings)
                        else:
                            self.assertNotIn(section, headings)

    def test_the_players_half_comes_before_the_developers(self):
        # Every marked part lies above the developers' heading, so that a reader
        # finds the whole guide first.
        lines = README.splitlines()
        developers = lines.index("# For developers")
        markers = [number for number, line in enumerate(lines)
                   if shipped_docs.MARKER.match(line.strip())]
        self.assertTrue(markers)
        self.assertLess(max(markers), developers)
        self.assertEqual([line for line in lines if line.startswith("# ")],
                         ["# scorebridge", "# For developers"])


class PlainTextTest(unittest.TestCase):
    def test_renders_each_kind_of_block_without_markdown(self):
        cases = [
            ("headings are underlined", "# tool\n\n## How a run goes\n\n### The first start\n",
             "tool\n====\n\nHow a run goes\n--------------\n\nThe first start\n~~~~~~~~~~~~~~~\n"),
            ("code in quotes, bold plain, links as their text",
             'Pick `*.*` or `"C:\\x"`, **never** [this](docs/a.md), see [Exit](#exit).\n',
             'Pick "*.*" or \'"C:\\x"\', never this, see "Exit".\n'),
            ("a paragraph is wrapped at 78 columns", "word " * 30 + "\n",
             ("word " * 15).strip() + "\n" + ("word " * 15).strip() + "\n"),
            ("bullets hang", "- " + "bullet " * 12 + "\n- two\n",
             "- " + ("bullet " * 11).strip() + "\n  bullet\n- two\n"),
            ("numbers go on across a left-out picture",
             "1. one\n\n   ![a dialog](docs/a.png)\n\n2. two\n10. ten\n",
             "1. one\n2. two\n3. ten\n"),
            ("a table is a tagged list, a line of output as it is",
             "| Line | Meaning | What to do |\n|---|---|---|\n| `Done!` | the run ended | |\n"
             "| `poobie` or `x` | unreadable | nothing |\n",
             'Done!\n    the run ended\n\n"poobie" or "x"\n    unreadable\n    What to do: nothing\n'),
            ("code keeps its lines and folds a long one at a space",
             "    short line\n    " + "output " * 12 + "end\n",
             "    short line\n    " + ("output " * 10).strip() + "\n      output output end\n"),
        ]
        for name, markdown, text in cases:
            with self.subTest(name):
                guide = shipped_docs.player_guide("<!-- player -->\n" + markdown + "<!-- /player -->\n",
                                                  "linux")
                self.assertEqual(shipped_docs.guide_text(guide), text)

    def test_a_word_wider_than_the_page_is_cut_at_its_edge(self):
        self.assertEqual(shipped_docs.folded("x" * 90), ["    " + "x" * 74, "      " + "x" * 16])


class ShippedGuideTest(unittest.TestCase):
    """The guides as the packages carry them, made from README.md by the
    command that the build runs."""

    def guide(self, platform):
        with tempfile.TemporaryDirectory() as folder:
            out = Path(folder) / "guide"
            self.assertEqual(shipped_docs.main(["readme", str(ROOT / "README.md"),
                                                "--platform", platform, str(out)]), 0)
            return out.read_bytes()

    def test_the_windows_guide_is_text_for_notepad(self):
        data = self.guide("windows")
        self.assertTrue(data.startswith(b"\xef\xbb\xbf"), "no byte order mark")
        self.assertNotIn(b"\n", data.replace(b"\r\n", b""), "a line end that is not CR LF")
        self.assertTrue(data.endswith(b"\r\n"))
        self.assert_plain_text(data[3:].decode("utf-8").split("\r\n")[:-1])

    def test_the_linux_guide_is_plain_text(self):
        data = self.guide("linux")
        self.assertNotIn(b"\r", data)
        self.assert_plain_text(data.decode("utf-8").split("\n")[:-1])

    def assert_plain_text(self, lines):
        self.assertEqual(lines[:2], ["scorebridge", "==========="])
        for number, line in enumerate(lines, start=1):
            with self.subTest(line=number, text=line):
                self.assertLessEqual(len(line), shipped_docs.WIDTH)
                self.assertEqual(line, line.rstrip())
                for mark in ["`", "](", "|---", "**", "<!--"]:
                    self.assertNotIn(mark, line)
                self.assertNotRegex(line, r"^#+ ")

    def test_how_a_run_goes_is_numbered_from_one_to_six(self):
        for platform in shipped_docs.PLATFORMS:
            text = self.guide(platform).decode("utf-8-sig").replace("\r\n", "\n")
            section = text.split("How a run goes\n--------------\n\n")[1].split("\n\n")[0]
            numbers = re.findall(r"^(\d+)\. ", section, re.MULTILINE)
            with self.subTest(platform=platform):
                self.assertEqual(numbers, [str(n) for n in range(1, 7)])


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


# What the packages hold besides the program and its documents, by the names the
# guide gives them (the Debian package has the sample under /usr/share).
SHIPPED = {"LICENSE", "sample", "sample/old.db", "sample/new.db"}
# A path (anything with a slash) or a file name of the kinds the source is made of.
PATH_OR_SOURCE = re.compile(r"[\w.~-]*/[\w./-]*|[\w.-]+\.(?:md|py|cc|h|sh|cmake|sql|txt)\b")


def source_only_names(text, root=ROOT):
    """The names in `text` of files or folders that `root`, the source, has and
    no package ships."""
    found = []
    for match in PATH_OR_SOURCE.finditer(text):
        name = match.group(0).removeprefix("./").rstrip("/.")
        if name and not name.startswith(("/", "~")) and name not in SHIPPED and (root / name).exists():
            found.append(name)
    return found


class SourceOnlyNamesTest(unittest.TestCase):
    """A player has a package, not the source: a guide that names a file of the
    source sends them to something they do not have."""

    def test_finds_the_names_of_source_files(self):
        with tempfile.TemporaryDirectory() as folder:
            source = Path(folder)
            for name in ["docs/performance.md", "scripts/make-sample", "sample/old.db", "LICENSE",
                         "notes.md"]:
                (source / name).parent.mkdir(parents=True, exist_ok=True)
                (source / name).write_text("")
            cases = [
                ("a link's target", "as measured in docs/performance.md of the source.",
                 ["docs/performance.md"]),
                ("a script, from the top", "run ./scripts/make-sample first", ["scripts/make-sample"]),
                ("a folder", "see scripts/ for more", ["scripts"]),
                ("a file name alone", "read notes.md.", ["notes.md"]),
                ("the shipped sample", "pick sample/old.db, then sample/", []),
                ("the licence", "LICENSE", []),
                ("the system's and the home's paths",
                 "cp -r /usr/share/scorebridge/sample ~/docs/performance.md", []),
                ("what the source lacks", "unpack scorebridge-0.1.0/scorebridge; 38/40 scores", []),
            ]
            for name, text, expected in cases:
                with self.subTest(name):
                    self.assertEqual(source_only_names(text, source), expected)

    def test_no_shipped_guide_names_a_file_that_only_the_source_has(self):
        guides = {f"the {platform} guide": shipped_docs.shipped_guide(README, platform).decode()
                  for platform in shipped_docs.PLATFORMS}
        page = shipped_docs.man_page(README, MAN_TEMPLATE, CHANGELOG, "0.1.0")
        # The page's comments are for whoever edits it, not for its reader.
        guides["the manual page"] = "\n".join(line for line in page.splitlines()
                                               if not line.startswith('.\\"'))
        for name, text in guides.items():
            with self.subTest(name):
                self.assertEqual(source_only_names(text), [])


class ManPageTest(unittest.TestCase):
    def page(self):
        return shipped_docs.man_page(README, MAN_TEMPLATE, CHANGELOG, "0.1.0")

    def test_has_the_sections_of_a_manual_page(self):
        sections = [line for line in self.page().splitlines() if line.startswith(".SH ")]
        for name in ["NAME", "SYNOPSIS", "DESCRIPTION", "HOW A RUN GOES", "OUTPUT",
                     "WHEN SOMETHING GOES WRONG", "EXIT STATUS", "FILES"]:
            with self.subTest(section=name):
                self.assertIn(".SH " + name, sections)
        self.assertIn('.TH SCOREBRIDGE 1 "2026-12-20" "scorebridge 0.1.0"', self.page())

    def test_groff_reads_it_without_a_warning(self):
        result = subprocess.run(["groff", "-man", "-ww", "-z", "-Tutf8"], input=self.page(),
                                capture_output=True, text=True, check=False)
        self.assertEqual((result.returncode, result.stderr), (0, ""))

    def test_numbers_a_list_on_across_the_pictures_in_it(self):
        # The guide leaves the pictures out; the blank lines around them must not
        # start the list again.
        source = doc("""
            <!-- player -->
            ## How a run goes

            1. first

               ![a dialog](docs/dialog.png)

            2. second
            3. third

            A paragraph.

            4. a list that goes on after text keeps its own numbers
            <!-- /player -->
            """)
        page = shipped_docs.man_page(source, MAN_TEMPLATE, CHANGELOG, "0.1.0")
        self.assertEqual([line for line in page.splitlines() if line.startswith(".IP ")],
                         [".IP 1. 4", ".IP 2. 4", ".IP 3. 4", ".IP 4. 4"])

    def test_numbers_how_a_run_goes_as_the_readme_does(self):
        section = self.page().split(".SH HOW A RUN GOES\n")[1].split("\n.SH ")[0]
        numbers = [line.split()[1] for line in section.splitlines() if line.startswith(".IP ")]
        self.assertEqual(numbers, [f"{n}." for n in range(1, len(numbers) + 1)])
        self.assertGreaterEqual(len(numbers), 6)

    def test_the_template_needs_one_place_for_the_guide(self):
        for template in [".TH X 1\n", MAN_TEMPLATE + shipped_docs.PLACEHOLDER + "\n"]:
            with self.assertRaises(shipped_docs.DocError):
                shipped_docs.man_page(README, template, CHANGELOG, "0.1.0")


# Small stand-ins for the files the notices are taken from, each with a part
# that applies and a part that must stay out.
DERIVED_CORE = ("# DerivedCoreProperties-15.0.0.txt\n# Date: 2022-08-05, 22:17:05 GMT\n"
                "# \u00a9 2022 Unicode\u00ae, Inc.\n# For terms of use, see the site\n\n"
                "0300..036F    ; Grapheme_Extend # Mn\n")
UNICODE_COPYRIGHT = doc("""
    This is the Debian prepackaged version of the Unicode data files.

    EXHIBIT 1
    UNICODE, INC. LICENSE AGREEMENT - DATA FILES AND SOFTWARE

    \t    COPYRIGHT AND PERMISSION NOTICE

    Permission is hereby granted, provided that (c) there is clear notice in
    each modified Data File that the data has been modified.

    All other trademarks are the property of their respective owners.

    """)
MINGW_COPYRIGHT = doc("""
    Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/

    Files: mingw-w64-libraries/winpthreads/*
    Copyright: 2011 mingw-w64 project
    License: Expat
    """)
GCC_COPYRIGHT = doc("""
    This is the Debian GNU/Linux prepackaged version of the GNU compiler collection.

    GCC is Copyright (C) 1986, 2019
    Free Software Foundation, Inc.

    The following runtime libraries are licensed with the Exception:
     - libgcc
     - libvtv

    The libffi library is licensed under the following terms:

    GCC RUNTIME LIBRARY EXCEPTION

    1. Grant of Additional Permission.

    2. No Weakening of GCC Copyleft.
    presumption that third-party software is unaffected by the copyleft
    requirements of the license of GCC.

    libquadmath/*.[hc]:
    """)
AMALGAMATION = doc("""
    /*
    ** This file is an amalgamation of many separate C source files from SQLite
    ** version 3.40.1.  By combining all the individual C code files into this
    */
    /*
    ** The author disclaims copyright to this source code.  In place of
    ** a legal notice, here is a blessing:
    **
    **    May you share freely, never taking more than you give.
    **
    *************************************************************************
    """)

FMT_COPYRIGHT = doc("""
    Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
    Upstream-Name: fmt

    Files: *
    Copyright: 2012-2020 Victor Zverovich
               2019      Paul Dreik
    License: Expat with embedded exception

    Files: doc/syntax.rst
    Copyright: 2012-2020 Victor Zverovich
    License: Python

    License: Expat with embedded exception
     Permission is hereby granted, free of charge, to any person obtaining
     a copy of this software.
     .
     --- Optional exception to the license ---
     .
     As an exception, you may redistribute such embedded portions in such object form
     without including the above copyright and permission notices.

    License: Python
     A. HISTORY OF THE SOFTWARE
    """)


def unicode_terms():
    return shipped_docs.UnicodeTerms(UNICODE_COPYRIGHT, DERIVED_CORE)


def paragraphs(dep5):
    """The paragraphs of a file in Debian's copyright format, as (field, value)
    lists; a continuation line joins its field's value."""
    parsed = []
    for block in dep5.strip("\n").split("\n\n"):
        fields = []
        for line in block.splitlines():
            if line.startswith(" "):
                fields[-1] = (fields[-1][0], fields[-1][1] + "\n" + line[1:])
            else:
                name, _, value = line.partition(":")
                fields.append((name, value.strip()))
        parsed.append(fields)
    return parsed


class ExcerptTest(unittest.TestCase):
    TEXT = "preamble\n  START here\nmiddle  \nends at END\nafter END\n"

    def test_keeps_the_lines_from_start_to_end(self):
        self.assertEqual(shipped_docs.excerpt(self.TEXT, "START", "END", "text"),
                         "  START here\nmiddle\nends at END\n")

    def test_refuses_a_text_without_the_part(self):
        cases = [("no start", "BEGIN", "END"), ("no end after the start", "middle", "preamble")]
        for name, first, last in cases:
            with self.subTest(name):
                with self.assertRaises(shipped_docs.DocError):
                    shipped_docs.excerpt(self.TEXT, first, last, "text")


class UnicodeTermsTest(unittest.TestCase):
    def test_takes_version_holder_and_licence_from_the_files(self):
        terms = unicode_terms()
        self.assertEqual((terms.version, terms.holder), ("15.0.0", "2022 Unicode\u00ae, Inc."))
        self.assertTrue(terms.licence.startswith("EXHIBIT 1\n"))
        self.assertTrue(terms.licence.endswith("property of their respective owners.\n"))
        self.assertNotIn("Debian prepackaged", terms.licence)
        self.assertIn("Unicode 15.0.0", terms.modification())

    def test_refuses_data_without_its_header(self):
        cases = [("no version", DERIVED_CORE.replace("DerivedCoreProperties-15.0.0", "Derived")),
                 ("no holder", DERIVED_CORE.replace("\u00a9", "(c)")),
                 ("no header", "0300..036F    ; Grapheme_Extend # Mn\n")]
        for name, derived_core in cases:
            with self.subTest(name):
                with self.assertRaises(shipped_docs.DocError):
                    shipped_docs.UnicodeTerms(UNICODE_COPYRIGHT, derived_core)


class CopyrightTest(unittest.TestCase):
    LICENSE = (ROOT / "LICENSE").read_text(encoding="utf-8")

    def copyright(self):
        return shipped_docs.debian_copyright(self.LICENSE, unicode_terms())

    def test_carries_the_holder_and_the_whole_licence(self):
        text = self.copyright()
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

    def test_the_unicode_tables_come_with_their_terms(self):
        parsed = [dict(fields) for fields in paragraphs(self.copyright())]
        tables = [p for p in parsed if p.get("Files") == "src/generated/unicode_tables.inc"]
        self.assertEqual(len(tables), 1)
        self.assertEqual((tables[0]["Copyright"], tables[0]["License"]),
                         ("2022 Unicode\u00ae, Inc.", "Unicode-DFS"))
        self.assertIn("Unicode 15.0.0", tables[0]["Comment"])
        licences = [p["License"] for p in parsed if "Files" not in p and "License" in p]
        self.assertEqual(len(licences), 1)
        name, _, text = licences[0].partition("\n")
        self.assertEqual(name, "Unicode-DFS")
        self.assertEqual("\n".join("" if line == "." else line for line in text.splitlines()),
                         unicode_terms().licence.strip("\n"))

    def test_every_line_is_a_field_or_its_continuation(self):
        # A bare empty line would end a paragraph in the middle of a licence.
        for number, block in enumerate(self.copyright().strip("\n").split("\n\n")):
            for line in block.splitlines():
                with self.subTest(paragraph=number, line=line):
                    self.assertRegex(line, r"^([A-Z][A-Za-z-]*:( .*)?| \S.*| \s+\S.*)$")

    def test_refuses_a_licence_without_one_holder(self):
        with self.assertRaises(shipped_docs.DocError):
            shipped_docs.debian_copyright("MIT License\n\nPermission is hereby granted.\n",
                                          unicode_terms())


class ThirdPartyNoticesTest(unittest.TestCase):
    def notices(self, amalgamation=AMALGAMATION):
        return shipped_docs.third_party_notices(MINGW_COPYRIGHT, GCC_COPYRIGHT, amalgamation,
                                                unicode_terms())

    def test_names_every_linked_work_with_its_terms(self):
        text = self.notices()
        MINGW = "1. MinGW-w64: its C runtime and its threads library (winpthreads)"
        GCC = "2. GCC's runtime libraries: libgcc and libstdc++"
        cases = [
            ("MinGW-w64, its whole copyright file", MINGW, MINGW_COPYRIGHT.strip("\n")),
            ("GCC's terms", GCC,
             "GCC is Copyright (C) 1986, 2019\nFree Software Foundation, Inc."),
            ("the runtime library exception", GCC,
             "GCC RUNTIME LIBRARY EXCEPTION\n\n1. Grant of Additional Permission."),
            ("SQLite's words without comment marks", "3. SQLite 3.40.1",
             "The author disclaims copyright to this source code.  In place of\n"
             "a legal notice, here is a blessing:\n\n"
             "   May you share freely, never taking more than you give.\n"),
            ("the Unicode holder and licence", "4. Unicode Character Database 15.0.0",
             "Copyright \u00a9 2022 Unicode\u00ae, Inc.\n\nEXHIBIT 1\n"),
        ]
        for name, title, words in cases:
            with self.subTest(name):
                self.assertIn(title, text.splitlines())
                self.assertIn(words, text)
                self.assertLess(text.index(title, text.index("=" * 78)), text.index(words))

    def test_leaves_out_what_is_not_linked(self):
        for words in ["libffi", "libquadmath", "Debian prepackaged", "amalgamation", "**"]:
            with self.subTest(words=words):
                self.assertNotIn(words, self.notices())

    def test_refuses_an_amalgamation_without_its_notice(self):
        cases = [("no notice", AMALGAMATION.replace("The author disclaims", "The authors keep")),
                 ("no version", AMALGAMATION.replace("version 3.40.1.", "this version."))]
        for name, amalgamation in cases:
            with self.subTest(name):
                with self.assertRaises(shipped_docs.DocError):
                    self.notices(amalgamation)


class PortableNoticesTest(unittest.TestCase):
    """The portable Linux program links GCC's runtime, SQLite and the Unicode
    tables; glibc, GTK and MinGW-w64 are no part of it."""

    def test_names_the_linked_works_and_only_those(self):
        text = shipped_docs.portable_notices(GCC_COPYRIGHT, AMALGAMATION, unicode_terms())
        lines = text.splitlines()
        self.assertEqual(lines[0], "Third-party notices for scorebridge")
        self.assertIn("scorebridge itself is under the licence in LICENSE.", lines)
        rule = "=" * 78
        titles = [lines[i + 1] for i in range(len(lines) - 2)
                  if lines[i] == rule and lines[i + 2] == rule]
        self.assertEqual(titles, ["1. GCC's runtime libraries: libgcc and libstdc++",
                                  "2. SQLite 3.40.1", "3. Unicode Character Database 15.0.0"])
        for words in ["GCC RUNTIME LIBRARY EXCEPTION", "Debian package of the compiler:",
                      "The author disclaims copyright", "EXHIBIT 1"]:
            with self.subTest(words=words):
                self.assertIn(words, text)
        for words in ["MinGW", "winpthreads", "cross-compiler", ".exe", "LICENSE.txt"]:
            with self.subTest(absent=words):
                self.assertNotIn(words, text)

    def test_holds_fmt_when_it_is_built_in(self):
        text = shipped_docs.portable_notices(GCC_COPYRIGHT, AMALGAMATION, unicode_terms(),
                                             (FMT_COPYRIGHT, "7.1.3"))
        self.assertIn("\n3. {fmt} 7.1.3\n", text)
        self.assertIn("\n4. Unicode Character Database 15.0.0\n", text)
        self.assertIn("Copyright: 2012-2020 Victor Zverovich\n           2019      Paul Dreik\n", text)
        # The licence as plain text, not in the copyright file's field form.
        self.assertIn("Permission is hereby granted, free of charge, to any person obtaining\n"
                      "a copy of this software.\n\n--- Optional exception to the license ---\n",
                      text)
        # Its documentation's licence is no part of the program.
        self.assertNotIn("HISTORY OF THE SOFTWARE", text)

    def test_refuses_a_fmt_copyright_without_its_licence(self):
        cut = FMT_COPYRIGHT.split("License: Expat with embedded exception\n Permission")[0]
        with self.assertRaises(shipped_docs.DocError):
            shipped_docs.portable_notices(GCC_COPYRIGHT, AMALGAMATION, unicode_terms(), (cut, "7.1.3"))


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
