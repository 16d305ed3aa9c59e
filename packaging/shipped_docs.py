#!/usr/bin/env python3
"""Writes the documents that the packages ship next to the program.

    shipped_docs.py readme README.md --platform linux|windows OUT
        the player's guide: the parts of README.md between player markers;
    shipped_docs.py man README.md TEMPLATE CHANGELOG VERSION OUT
        the manual page: TEMPLATE with the player's guide (Linux) put in as roff;
    shipped_docs.py copyright LICENSE OUT
        the licence in Debian's machine-readable copyright format;
    shipped_docs.py gzip IN OUT
        IN compressed the way Debian wants (best compression, no name or time).

README.md marks what a player needs with HTML comments, each alone on its line,
which no Markdown viewer shows:

    <!-- player -->            for every platform
    <!-- player: windows -->   for one platform only (linux, windows)
    <!-- /player -->           end of the marked part

Everything else (building, testing, packaging) is for developers and stays out.
Pictures stay out too: the text files and the manual page cannot show them.
"""

import argparse
import gzip
import re
import sys

PLATFORMS = ("linux", "windows")
MARKER = re.compile(r"^<!--\s*(/?)player(?::\s*(\w+))?\s*-->$")
PICTURE = re.compile(r"^\s*!\[[^\]]*\]\([^)]*\)\s*$")
PLACEHOLDER = ".\\\" @PLAYER_SECTIONS@"
# A manual page has its customary names for some sections.
MAN_SECTION_NAMES = {"what the lines mean": "OUTPUT", "exit statuses": "EXIT STATUS"}


class DocError(Exception):
    """The source cannot be turned into the document; the text says where."""


def player_guide(markdown, platform):
    """The lines of `markdown` marked for players on `platform`, without
    pictures, with runs of blank lines squeezed to one."""
    kept, inside, seen = [], None, False
    for number, line in enumerate(markdown.splitlines(), start=1):
        marker = MARKER.match(line.strip())
        if marker:
            closing, only = marker.groups()
            if closing:
                if inside is None:
                    raise DocError(f"line {number}: <!-- /player --> without an opening marker")
                if inside in ("all", platform):
                    kept.append("")  # parts that meet in the guide stay apart
                inside = None
            else:
                if inside is not None:
                    raise DocError(f"line {number}: player marker inside a marked part")
                if only and only not in PLATFORMS:
                    raise DocError(f"line {number}: unknown platform {only!r}")
                inside, seen = only or "all", True
            continue
        if inside in ("all", platform) and not PICTURE.match(line):
            kept.append(line.rstrip())
    if inside is not None:
        raise DocError("a marked part is not closed with <!-- /player -->")
    if not seen:
        raise DocError("no part is marked for players")
    text = re.sub(r"\n{3,}", "\n\n", "\n".join(kept)).strip("\n")
    return text + "\n"


# Markdown to roff, for the few constructs the player's guide uses: headings,
# paragraphs, bullet and numbered lists, tables, indented code, inline code,
# bold and links.

def roff_escape(text, literal=False):
    text = text.replace("\\", "\\e")
    if literal:
        # A plain "-" may be typeset as a hyphen, which breaks a pasted command.
        text = text.replace("-", "\\-")
    return "".join(c if ord(c) < 128 else f"\\[u{ord(c):04X}]" for c in text)


def roff_inline(text):
    out, position = [], 0
    for match in re.finditer(r"`([^`]+)`|\*\*([^*]+)\*\*|\[([^\]]+)\]\([^)]*\)", text):
        out.append(roff_escape(text[position:match.start()]))
        code, bold, link = match.groups()
        if code is not None:
            out.append("\\fB" + roff_escape(code, literal=True) + "\\fR")
        elif bold is not None:
            out.append("\\fB" + roff_escape(bold) + "\\fR")
        else:
            out.append(roff_escape(link))
        position = match.end()
    out.append(roff_escape(text[position:]))
    return "".join(out)


def roff_line(text):
    """One input line for roff: a leading "." or "'" would be read as a request."""
    return "\\&" + text if text[:1] in (".", "'") else text


def joined(lines):
    return " ".join(line.strip() for line in lines)


def list_items(lines, bullet):
    items = []
    for line in lines:
        if bullet.match(line):
            items.append([bullet.sub("", line, count=1)])
        elif items:
            items[-1].append(line)
        else:
            raise DocError(f"list text before its first item: {line!r}")
    return [joined(item) for item in items]


def table_cells(line):
    return [cell.strip() for cell in line.strip().strip("|").split("|")]


def roff_table(lines):
    """A table as a tagged list: the first column is the tag, the second the
    text, and each further non-empty column follows under its header's name."""
    header = table_cells(lines[0])
    out = []
    for line in lines[2:]:
        cells = table_cells(line)
        out += [".TP", roff_line(roff_inline(cells[0])), roff_line(roff_inline(cells[1]))]
        for name, cell in zip(header[2:], cells[2:]):
            if cell:
                out += [".br", roff_line(roff_inline(f"{name}: {cell}"))]
    return out


def roff_block(lines):
    first = lines[0]
    if first.startswith("    "):
        return [".PP", ".RS 4", ".nf"] + [roff_line(roff_escape(line[4:], literal=True))
                                          for line in lines] + [".fi", ".RE"]
    if first.startswith("|"):
        return roff_table(lines)
    if re.match(r"[-*] ", first):
        out = []
        for item in list_items(lines, re.compile(r"^[-*] ")):
            out += [".IP \\(bu 2", roff_line(roff_inline(item))]
        return out
    if re.match(r"\d+\. ", first):
        out = []
        for number, item in enumerate(list_items(lines, re.compile(r"^\d+\. ")), start=1):
            out += [f".IP {number}. 4", roff_line(roff_inline(item))]
        return out
    return [".PP", roff_line(roff_inline(joined(lines)))]


def man_sections(guide):
    """The player's guide as roff: the text under its title becomes DESCRIPTION,
    each section its own manual section."""
    out, block = [], []

    def flush():
        if block:
            out.extend(roff_block(block))
            block.clear()

    for line in guide.splitlines():
        heading = re.match(r"^(#+)\s+(.*)$", line)
        if heading:
            flush()
            level, title = len(heading.group(1)), heading.group(2).strip()
            if level == 1:
                out.append(".SH DESCRIPTION")
            elif level == 2:
                out.append(".SH " + MAN_SECTION_NAMES.get(title.lower(), title.upper()))
            else:
                out.append(".SS " + roff_inline(title))
        elif line.strip():
            block.append(line)
        else:
            flush()
    flush()
    return "\n".join(out) + "\n"


def release_date(changelog):
    """The date of the latest entry of a Debian changelog, as YYYY-MM-DD."""
    months = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec".split()
    for line in changelog.splitlines():
        trailer = re.match(r"^ -- .*>  \w{3}, (\d{1,2}) (\w{3}) (\d{4}) ", line)
        if trailer:
            day, month, year = trailer.groups()
            return f"{year}-{months.index(month) + 1:02d}-{int(day):02d}"
    raise DocError("the changelog has no entry with a trailer line")


def man_page(readme, template, changelog, version):
    if template.count(PLACEHOLDER) != 1:
        raise DocError(f"the manual page template needs exactly one {PLACEHOLDER!r} line")
    page = template.replace("@DATE@", release_date(changelog)).replace("@VERSION@", version)
    return page.replace(PLACEHOLDER + "\n", man_sections(player_guide(readme, "linux")))


def debian_copyright(license_text):
    """The MIT licence text in Debian's machine-readable format (where the MIT
    licence is called Expat)."""
    lines = license_text.strip("\n").splitlines()
    holders = [m.group(1) for m in (re.match(r"^Copyright \(c\) (.+)$", l) for l in lines) if m]
    if len(holders) != 1:
        raise DocError("the licence needs exactly one line 'Copyright (c) YEAR HOLDER'")
    body = lines[[i for i, l in enumerate(lines) if l.startswith("Copyright (c) ")][0] + 1:]
    body = "\n".join(body).strip("\n").splitlines()
    indented = "\n".join(" " + line if line.strip() else " ." for line in body)
    return ("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
            "Upstream-Name: scorebridge\n"
            "\n"
            "Files: *\n"
            f"Copyright: {holders[0]}\n"
            "License: Expat\n"
            f"{indented}\n")


def read(path):
    with open(path, encoding="utf-8") as source:
        return source.read()


def write(path, text):
    with open(path, "w", encoding="utf-8", newline="\n") as target:
        target.write(text)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    commands = parser.add_subparsers(dest="command", required=True)
    readme = commands.add_parser("readme")
    readme.add_argument("readme")
    readme.add_argument("--platform", choices=PLATFORMS, required=True)
    readme.add_argument("out")
    man = commands.add_parser("man")
    for name in ("readme", "template", "changelog", "version", "out"):
        man.add_argument(name)
    copyright_ = commands.add_parser("copyright")
    copyright_.add_argument("license")
    copyright_.add_argument("out")
    compress = commands.add_parser("gzip")
    compress.add_argument("source")
    compress.add_argument("out")
    args = parser.parse_args(argv)

    try:
        if args.command == "readme":
            write(args.out, player_guide(read(args.readme), args.platform))
        elif args.command == "man":
            write(args.out, man_page(read(args.readme), read(args.template), read(args.changelog),
                                     args.version))
        elif args.command == "copyright":
            write(args.out, debian_copyright(read(args.license)))
        else:
            with open(args.source, "rb") as source:
                data = source.read()
            with open(args.out, "wb") as target:
                with gzip.GzipFile(filename="", mode="wb", fileobj=target, compresslevel=9,
                                   mtime=0) as packed:
                    packed.write(data)
    except DocError as error:
        print(f"shipped_docs.py {args.command}: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
