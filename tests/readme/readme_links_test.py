"""The links of README.md and of the pages under docs/: each file that they
name is there, and each #anchor is a heading of the page it points into, as a
Markdown viewer makes anchors from headings."""

import re
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent
PAGES = [ROOT / "README.md", *sorted((ROOT / "docs").glob("*.md"))]
LINK = re.compile(r"(?<!!)\[[^\]]*\]\(([^)\s]+)\)")


def anchor(heading):
    """The anchor of a heading: lower case, punctuation dropped, spaces as hyphens."""
    text = re.sub(r"[`*]", "", heading.strip().lower())
    return re.sub(r"[^\w\- ]", "", text).replace(" ", "-")


def anchors(markdown):
    found = set()
    for line in markdown.splitlines():
        heading = re.match(r"^#+\s+(.*)$", line)
        if heading:
            found.add(anchor(heading.group(1)))
    return found


def links(markdown):
    """The link targets outside code: indented lines and inline code are left out."""
    text = "\n".join(line for line in markdown.splitlines() if not line.startswith("    "))
    return LINK.findall(re.sub(r"`[^`]*`", "", text))


class AnchorTest(unittest.TestCase):
    def test_makes_anchors_as_a_viewer_does(self):
        cases = [("The first start: \"Windows protected your PC\"",
                  "the-first-start-windows-protected-your-pc"),
                 ("What the reasons mean", "what-the-reasons-mean"),
                 ("src/run/: the run", "srcrun-the-run")]
        for heading, expected in cases:
            with self.subTest(heading=heading):
                self.assertEqual(anchor(heading), expected)


class PageLinksTest(unittest.TestCase):
    def test_every_link_reaches_its_file_and_heading(self):
        for page in PAGES:
            for target in links(page.read_text(encoding="utf-8")):
                if re.match(r"^[a-z]+:", target):
                    continue  # a web address
                with self.subTest(page=page.name, link=target):
                    path, _, fragment = target.partition("#")
                    linked = (page.parent / path).resolve() if path else page
                    self.assertTrue(linked.exists(), f"{linked} does not exist")
                    if fragment:
                        self.assertIn(fragment, anchors(linked.read_text(encoding="utf-8")))


if __name__ == "__main__":
    unittest.main()
