"""The pictures that README.md shows: each one is there, is a PNG small enough
for the page, carries no time or text of its own, and still shows what the
program shows.

scripts/screenshots records in docs/pictures.json what each picture showed
when it was taken (the window's title, the refusal's sentence, the terminal's
rows), with the picture's size and SHA-256 and the digest of the scripts that
took it. These tests tie each record to its picture and to those scripts, and
derive the same texts from the current code (picture_texts, named by
SCOREBRIDGE_PICTURE_TEXTS, on the sample pair): a title, a sentence or an
output line that changes fails here until the pictures are taken again. The
pixels themselves are not compared: they differ with fonts and renderers, the
texts do not."""

import hashlib
import json
import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent
README = ROOT / "README.md"
RECORDS = ROOT / "docs" / "pictures.json"
# The scripts that take the pictures; a change to them is a reason to retake them.
SCRIPTS = ("scripts/readme_pictures.py", "scripts/screenshots")
MAX_BYTES = 200 * 1024
# Chunks that hold a time or free text (a tool's name, a date).
VARYING_CHUNKS = {b"tIME", b"tEXt", b"zTXt", b"iTXt"}
RETAKE = "; run ./scripts/screenshots and commit docs/"


def linked_pictures(markdown):
    """The targets of the Markdown images ![...](target) in `markdown`."""
    return re.findall(r"!\[[^\]]*\]\(\s*([^)\s]+)", markdown)


def png_chunks(data):
    """The chunk types of a PNG file, in order; ValueError if it is not one."""
    if not data.startswith(b"\x89PNG\r\n\x1a\n"):
        raise ValueError("no PNG signature")
    chunks, at = [], 8
    while at < len(data):
        if at + 8 > len(data):
            raise ValueError("cut short")
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        chunks.append(kind)
        at += 12 + length
    if at != len(data) or chunks[-1:] != [b"IEND"]:
        raise ValueError("cut short")
    return chunks


def png_size(data):
    """[width, height] from the PNG's header chunk, which comes first."""
    return list(struct.unpack(">II", data[16:24]))


def scripts_digest():
    digest = hashlib.sha256()
    for name in SCRIPTS:
        digest.update((ROOT / name).read_bytes())
    return digest.hexdigest()


def terminal_rows(output, columns, rows):
    """The rows that a terminal of that size shows once `output` is written
    into it: long lines wrapped, the last rows kept, the cursor's row last."""
    shown = []
    for line in output.split("\n"):
        shown += [line[at:at + columns] for at in range(0, len(line), columns)] or [""]
    return shown[-rows:]


class LinkedPicturesTest(unittest.TestCase):

    def test_finds_image_links_only(self):
        text = ("See ![a dialog](docs/a.png) and [a page](docs/b.html).\n"
                '   ![an indented one](docs/c.png "its title") ![](docs/d e.png)\n')
        # A name with a space is cut at it, so that its picture is not found.
        self.assertEqual(linked_pictures(text), ["docs/a.png", "docs/c.png", "docs/d"])

    def test_png_chunks_refuses_broken_files(self):
        for data in (b"", b"GIF89a", b"\x89PNG\r\n\x1a\n\0\0\0\5IHDR"):
            with self.subTest(data=data), self.assertRaises(ValueError):
                png_chunks(data)

    def test_terminal_rows_wrap_and_scroll(self):
        cases = [
            ("ab\ncd\n", 4, 3, ["ab", "cd", ""]),
            ("abcdefghij\n", 4, 3, ["efgh", "ij", ""]),
            ("a\nb\nc\nd\n", 4, 2, ["d", ""]),
        ]
        for output, columns, rows, shown in cases:
            with self.subTest(output=output, columns=columns, rows=rows):
                self.assertEqual(terminal_rows(output, columns, rows), shown)


class ReadmePicturesTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.pictures = linked_pictures(README.read_text(encoding="utf-8"))
        cls.records = json.loads(RECORDS.read_text(encoding="utf-8"))

    def test_every_picture_is_a_small_png_without_metadata(self):
        self.assertTrue(self.pictures, "README.md shows no picture")
        for link in self.pictures:
            with self.subTest(picture=link):
                path = ROOT / link
                self.assertTrue(path.is_file(), f"{link} does not exist")
                data = path.read_bytes()
                self.assertLess(len(data), MAX_BYTES)
                chunks = png_chunks(data)
                self.assertEqual(VARYING_CHUNKS & set(chunks), set())

    def test_every_picture_has_the_record_of_its_taking(self):
        records = self.records["pictures"]
        for link in self.pictures:
            with self.subTest(picture=link):
                self.assertIn(link, records, "docs/pictures.json has no record of it" + RETAKE)
                record, data = records[link], (ROOT / link).read_bytes()
                self.assertEqual(record["sha256"], hashlib.sha256(data).hexdigest(),
                                 f"{link} is not the picture that was recorded" + RETAKE)
                self.assertEqual(record["size"], png_size(data))
        self.assertEqual(sorted(set(records) - set(self.pictures)), [],
                         "docs/pictures.json records pictures that README.md does not show")

    def test_the_pictures_were_taken_by_the_current_scripts(self):
        self.assertEqual(self.records["scripts"], scripts_digest(),
                         f"{' or '.join(SCRIPTS)} changed since the pictures were taken" + RETAKE)


@unittest.skipUnless(os.environ.get("SCOREBRIDGE_PICTURE_TEXTS"),
                     "SCOREBRIDGE_PICTURE_TEXTS names no build's picture_texts")
class ShownTextsTest(unittest.TestCase):
    """What the records say each picture shows, against what the code shows."""

    @classmethod
    def setUpClass(cls):
        cls.records = json.loads(RECORDS.read_text(encoding="utf-8"))["pictures"]
        folder = Path(tempfile.mkdtemp(prefix="scorebridge-pictures-"))
        try:
            # The sample pair, as scripts/screenshots makes it, and another backup.
            subprocess.run([str(ROOT / "scripts" / "make-library"), "--size", "small",
                            str(folder)], check=True, capture_output=True, timeout=120)
            shutil.copyfile(folder / "old.db", folder / "backup.db")
            result = subprocess.run(
                [os.environ["SCOREBRIDGE_PICTURE_TEXTS"]]
                + [str(folder / name) for name in ("old.db", "new.db", "backup.db")],
                check=True, capture_output=True, text=True, timeout=120)
        finally:
            shutil.rmtree(folder)
        cls.code = json.loads(result.stdout)

    def expected(self, record):
        """The facts of a picture of this kind, from the code."""
        code = self.code
        if record["shows"] == "the first dialog":
            return {"title": code["titles"][0]}
        if record["shows"] == "a refusal over the second dialog":
            return {"title": code["titles"][1], "message": code["refusals"][0]}
        if record["shows"] == "the console at the end of a run":
            # In the run's order: two runs on the same pair print the same lines.
            return {"screen": terminal_rows(code["stdout"], record["columns"], record["rows"])}
        self.fail(f"no picture shows {record['shows']!r}")

    def test_the_code_shows_what_the_run_needs(self):
        # The pair is the one the pictures were taken of: both dialogs come, the
        # copy of the old file is refused once in the second, the run completes.
        self.assertEqual((self.code["status"], len(self.code["titles"]),
                          len(self.code["refusals"])), (0, 2, 1))

    def test_each_picture_shows_what_the_code_shows(self):
        for link, record in self.records.items():
            for fact, value in self.expected(record).items():
                with self.subTest(picture=link, fact=fact):
                    self.assertEqual(record.get(fact), value,
                                     f"{link} no longer shows the program's {fact}" + RETAKE)


if __name__ == "__main__":
    unittest.main()
