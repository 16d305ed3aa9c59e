"""The pictures that README.md shows: each one is there, is a PNG small enough
for the page, and carries no time or text of its own, so that taking the
pictures again (scripts/screenshots) changes them only when the program's
windows change."""

import re
import struct
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent
README = ROOT / "README.md"
MAX_BYTES = 200 * 1024
# Chunks that hold a time or free text (a tool's name, a date).
VARYING_CHUNKS = {b"tIME", b"tEXt", b"zTXt", b"iTXt"}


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


class ReadmePicturesTest(unittest.TestCase):

    def test_every_picture_is_a_small_png_without_metadata(self):
        pictures = linked_pictures(README.read_text(encoding="utf-8"))
        self.assertTrue(pictures, "README.md shows no picture")
        for link in pictures:
            with self.subTest(picture=link):
                path = ROOT / link
                self.assertTrue(path.is_file(), f"{link} does not exist")
                data = path.read_bytes()
                self.assertLess(len(data), MAX_BYTES)
                chunks = png_chunks(data)
                self.assertEqual(VARYING_CHUNKS & set(chunks), set())


if __name__ == "__main__":
    unittest.main()
