#!/usr/bin/env python3
"""Writes the documents that the packages ship next to the program.

    shipped_docs.py readme README.md --platform linux|windows OUT
        the player's guide as plain text: the parts of README.md between
        player markers, wrapped for a text viewer (for Windows with its line
        ends, for Notepad);
    shipped_docs.py man README.md TEMPLATE CHANGELOG VERSION OUT
        the manual page: TEMPLATE with the player's guide (Linux) put in as roff;
    shipped_docs.py copyright LICENSE UNICODE_COPYRIGHT DERIVED_CORE OUT
        the licence in Debian's machine-readable copyright format, with the
        terms of the Unicode data that the program's tables are made from;
    shipped_docs.py notices MINGW_COPYRIGHT GCC_COPYRIGHT SQLITE_C UNICODE_COPYRIGHT
                            DERIVED_CORE OUT
        the notices of the works linked into the static Windows program, taken
        from the copyright files of the Debian packages it is built from, from
        SQLite's amalgamation and from the Unicode data files;
    shipped_docs.py portable-notices GCC_COPYRIGHT SQLITE_C UNICODE_COPYRIGHT DERIVED_CORE OUT
                                     [--fmt FMT_COPYRIGHT FMT_VERSION]
        the same for the portable Linux program, which links GCC's runtime
        libraries, SQLite and the Unicode tables into itself (glibc and GTK
        stay the system's own), and {fmt} where the C++ library lacks its part;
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
import textwrap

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


# The few Markdown constructs that the player's guide uses: headings,
# paragraphs, bullet and numbered lists, tables, indented code, inline code,
# bold and links. The guide is read into blocks once; the manual page and the
# plain-text guide are two renderings of them.

INLINE = re.compile(r"`([^`]+)`|\*\*([^*]+)\*\*|\[([^\]]+)\]\(([^)]*)\)")
BULLET = re.compile(r"^[-*] ")
NUMBERED = re.compile(r"^(\d+)\. ")


def joined(lines):
    return " ".join(line.strip() for line in lines)


def list_items(lines, marker):
    """The items of a list, each as (its marker's match, its text in one line)."""
    items = []
    for line in lines:
        match = marker.match(line)
        if match:
            items.append((match, [line[match.end():]]))
        elif items:
            items[-1][1].append(line)
        else:
            raise DocError(f"list text before its first item: {line!r}")
    return [(match, joined(text)) for match, text in items]


def table_cells(line):
    return [cell.strip() for cell in line.strip().strip("|").split("|")]


def guide_blocks(guide):
    """The guide as a list of blocks, each a tuple whose first element names
    its kind: ("heading", level, title), ("paragraph", text),
    ("bullets", [text]), ("numbered", [(number, text)]), ("table", header, rows)
    or ("code", [line]). A numbered list goes on across the blank lines (and
    the pictures left out) between its items, as in Markdown: its first item
    gives the first number, the others count on from there."""
    blocks, lines = [], []

    def flush():
        if not lines:
            return
        first = lines[0]
        if first.startswith("    "):
            blocks.append(("code", [line[4:] for line in lines]))
        elif first.startswith("|"):
            rows = [table_cells(line) for line in lines[2:]]
            blocks.append(("table", table_cells(first), rows))
        elif BULLET.match(first):
            blocks.append(("bullets", [text for _, text in list_items(lines, BULLET)]))
        elif NUMBERED.match(first):
            items = [text for _, text in list_items(lines, NUMBERED)]
            if blocks and blocks[-1][0] == "numbered":
                previous = blocks.pop()[1]
                start = previous[-1][0] + 1
            else:
                previous, start = [], int(NUMBERED.match(first).group(1))
            blocks.append(("numbered", previous + list(enumerate(items, start=start))))
        else:
            blocks.append(("paragraph", joined(lines)))
        lines.clear()

    for line in guide.splitlines():
        heading = re.match(r"^(#+)\s+(.*)$", line)
        if heading:
            flush()
            blocks.append(("heading", len(heading.group(1)), heading.group(2).strip()))
        elif line.strip():
            lines.append(line)
        else:
            flush()
    flush()
    return blocks


# The manual page.

def roff_escape(text, literal=False):
    text = text.replace("\\", "\\e")
    if literal:
        # A plain "-" may be typeset as a hyphen, which breaks a pasted command.
        text = text.replace("-", "\\-")
    return "".join(c if ord(c) < 128 else f"\\[u{ord(c):04X}]" for c in text)


def roff_inline(text):
    out, position = [], 0
    for match in INLINE.finditer(text):
        out.append(roff_escape(text[position:match.start()]))
        code, bold, link, _ = match.groups()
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


def roff_table(lines):
    """A table as a tagged list: the first column is the tag, the second the
    text, and each further non-empty column follows under its header's name."""
    return roff_tagged(table_cells(lines[0]), [table_cells(line) for line in lines[2:]])


def roff_tagged(header, rows):
    out = []
    for cells in rows:
        out += [".TP", roff_line(roff_inline(cells[0])), roff_line(roff_inline(cells[1]))]
        for name, cell in zip(header[2:], cells[2:]):
            if cell:
                out += [".br", roff_line(roff_inline(f"{name}: {cell}"))]
    return out


def roff_block(block):
    kind = block[0]
    if kind == "heading":
        _, level, title = block
        if level == 1:
            return [".SH DESCRIPTION"]
        if level == 2:
            return [".SH " + MAN_SECTION_NAMES.get(title.lower(), title.upper())]
        return [".SS " + roff_inline(title)]
    if kind == "code":
        return [".PP", ".RS 4", ".nf"] + [roff_line(roff_escape(line, literal=True))
                                          for line in block[1]] + [".fi", ".RE"]
    if kind == "table":
        return roff_tagged(block[1], block[2])
    if kind == "bullets":
        return [line for item in block[1] for line in (".IP \\(bu 2", roff_line(roff_inline(item)))]
    if kind == "numbered":
        return [line for number, item in block[1]
                for line in (f".IP {number}. 4", roff_line(roff_inline(item)))]
    return [".PP", roff_line(roff_inline(block[1]))]


def man_sections(guide):
    """The player's guide as roff: the text under its title becomes DESCRIPTION,
    each section its own manual section."""
    return "\n".join(line for block in guide_blocks(guide) for line in roff_block(block)) + "\n"


# The plain-text guide, for a text viewer such as Notepad: no Markdown marks,
# lines of at most WIDTH columns.

WIDTH = 78
UNDERLINES = {1: "=", 2: "-"}


def quoted(code):
    return f"'{code}'" if '"' in code else f'"{code}"'


def text_inline(text):
    """Inline code in quotes, bold as plain text, a link as its text (quoted
    when it points to a section of the guide)."""
    def replace(match):
        code, bold, link, target = match.groups()
        if code is not None:
            return quoted(code)
        if bold is not None:
            return bold
        return quoted(link) if target.startswith("#") else link
    return INLINE.sub(replace, text)


def text_cell(cell):
    """A table's first cell, the tag of its row: a cell that is one piece of
    code (a line that the program prints) stands as it is."""
    whole = re.fullmatch(r"`([^`]+)`", cell)
    return whole.group(1) if whole else text_inline(cell)


def wrapped(text, first="", rest=""):
    return textwrap.wrap(text, width=WIDTH, initial_indent=first, subsequent_indent=rest,
                         break_long_words=False, break_on_hyphens=False)


def folded(line, indent="    "):
    """A line of code or output that is wider than the page, broken at spaces
    into parts of at most WIDTH columns, each further part indented by two
    more columns, as a narrow console window would show it."""
    out, line = [], indent + line
    while len(line) > WIDTH:
        cut = line.rfind(" ", len(indent) + 2, WIDTH + 1)
        if cut == -1:
            cut = WIDTH
        out.append(line[:cut].rstrip())
        line = indent + "  " + line[cut:].lstrip()
    return out + [line]


def text_block(block):
    kind = block[0]
    if kind == "heading":
        title = text_inline(block[2])
        underline = UNDERLINES.get(block[1], "~")
        return [title, underline * len(title)]
    if kind == "code":
        return [part for line in block[1] for part in folded(line)]
    if kind == "table":
        header, rows = block[1], block[2]
        out = []
        for cells in rows:
            out += [""] if out else []
            out += wrapped(text_cell(cells[0]), rest="  ")
            out += wrapped(text_inline(cells[1]), "    ", "    ")
            for name, cell in zip(header[2:], cells[2:]):
                if cell:
                    out += wrapped(text_inline(f"{name}: {cell}"), "    ", "    ")
        return out
    if kind == "bullets":
        return [line for item in block[1] for line in wrapped(text_inline(item), "- ", "  ")]
    if kind == "numbered":
        width = len(f"{block[1][-1][0]}. ")
        return [line for number, item in block[1]
                for line in wrapped(text_inline(item), f"{number}. ".ljust(width), " " * width)]
    return wrapped(text_inline(block[1]))


def guide_text(guide):
    """The player's guide as plain text, its blocks apart by blank lines."""
    return "\n\n".join("\n".join(text_block(block)) for block in guide_blocks(guide)) + "\n"


def shipped_guide(readme, platform):
    """The bytes of the guide that the packages for `platform` carry: on
    Windows with its line ends and a byte order mark, by which Notepad knows
    the text for UTF-8."""
    text = guide_text(player_guide(readme, platform))
    if platform == "windows":
        return b"\xef\xbb\xbf" + text.replace("\n", "\r\n").encode("utf-8")
    return text.encode("utf-8")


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


def excerpt(text, first, last, source):
    """The lines of `text` from the one that starts with `first` to the next
    one that ends with `last`: the part of a long copyright file that applies.
    Fails rather than ship a notice cut at the wrong place."""
    lines = [line.rstrip() for line in text.splitlines()]
    start = next((i for i, line in enumerate(lines) if line.lstrip().startswith(first)), None)
    if start is None:
        raise DocError(f"{source}: no line starts with {first!r}")
    end = next((i for i in range(start, len(lines)) if lines[i].endswith(last)), None)
    if end is None:
        raise DocError(f"{source}: no line after {first!r} ends with {last!r}")
    return "\n".join(lines[start:end + 1]) + "\n"


class UnicodeTerms:
    """What the Unicode licence asks to come with the tables made from its data
    files: the data's copyright line, its version (the tables are a modified
    form of that release) and the licence agreement."""

    SOURCE = "UnicodeData.txt, DerivedCoreProperties.txt and LineBreak.txt"

    def __init__(self, debian_copyright_text, derived_core_text):
        header = derived_core_text.split("\n", 10)[:10]
        version = next((m.group(1) for m in (re.match(r"^# DerivedCoreProperties-([\d.]+)\.txt$", l)
                                             for l in header) if m), None)
        holder = next((m.group(1) for m in (re.match(r"^# \u00a9 (.*Unicode.*)$", l)
                                            for l in header) if m), None)
        if version is None or holder is None:
            raise DocError("DerivedCoreProperties.txt: no version and copyright line in its header")
        self.version, self.holder = version, holder
        self.licence = excerpt(debian_copyright_text, "EXHIBIT 1",
                               "property of their respective owners.", "the Unicode data's copyright")

    def modification(self):
        return (f"The program holds tables of code point ranges (which code points extend a "
                f"grapheme, which are not printable, which start a new line) that "
                f"scripts/gen_unicode_tables.py computes "
                f"from {self.SOURCE} of Unicode {self.version}: data derived from those files, "
                f"not copies of them.")


def dep5_text(text):
    """Lines as the text of a field in Debian's copyright format: indented by
    one space, with " ." for an empty line."""
    return "\n".join(" " + line if line.strip() else " ." for line in text.strip("\n").splitlines())


def debian_copyright(license_text, unicode_terms):
    """The MIT licence text in Debian's machine-readable format (where the MIT
    licence is called Expat), with the Unicode tables built into the program."""
    lines = license_text.strip("\n").splitlines()
    holders = [m.group(1) for m in (re.match(r"^Copyright \(c\) (.+)$", l) for l in lines) if m]
    if len(holders) != 1:
        raise DocError("the licence needs exactly one line 'Copyright (c) YEAR HOLDER'")
    body = "\n".join(lines[[i for i, l in enumerate(lines) if l.startswith("Copyright (c) ")][0] + 1:])
    comment = textwrap.fill(unicode_terms.modification() + " They are made when the program "
                            "is built and compiled into /usr/bin/scorebridge.", width=78)
    return ("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
            "Upstream-Name: scorebridge\n"
            "\n"
            "Files: *\n"
            f"Copyright: {holders[0]}\n"
            "License: Expat\n"
            f"{dep5_text(body)}\n"
            "\n"
            "Files: src/generated/unicode_tables.inc\n"
            f"Copyright: {unicode_terms.holder}\n"
            "License: Unicode-DFS\n"
            f"Comment:\n{dep5_text(comment)}\n"
            "\n"
            "License: Unicode-DFS\n"
            f"{dep5_text(unicode_terms.licence)}\n")


def sqlite_notice(amalgamation):
    """SQLite's version and its own words on its copyright, from the amalgamation
    that the program is built from."""
    version = re.search(r"^\*\* version ([\d.]+)\.", amalgamation, re.MULTILINE)
    if version is None:
        raise DocError("sqlite3.c: no version line in its header")
    words = excerpt(amalgamation, "** The author disclaims copyright",
                    "never taking more than you give.", "sqlite3.c")
    return version.group(1), re.sub(r"^\*\* ?", "", words, flags=re.MULTILINE)


def gcc_runtime_section(gcc_copyright, compiler):
    gcc_terms = excerpt(gcc_copyright, "GCC is Copyright (C)", "- libvtv", "GCC's copyright")
    gcc_exception = excerpt(gcc_copyright, "GCC RUNTIME LIBRARY EXCEPTION",
                            "requirements of the license of GCC.", "GCC's copyright")
    return ("GCC's runtime libraries: libgcc and libstdc++",
            f"From the copyright file of the Debian package of the {compiler}: GCC's "
            "terms and the GCC Runtime Library Exception, under which the program links them.",
            gcc_terms + "\n\n" + gcc_exception)


def sqlite_section(amalgamation):
    sqlite_version, sqlite_words = sqlite_notice(amalgamation)
    return (f"SQLite {sqlite_version}", "In SQLite's own words:", sqlite_words)


def dep5_field(text):
    """The text of a field in Debian's copyright format as plain lines: the
    indent of one space taken off, " ." back to an empty line."""
    return "\n".join("" if line.strip() == "." else line[1:] for line in text.splitlines()) + "\n"


def fmt_section(fmt_copyright, version):
    """{fmt}'s holders and its licence, from the copyright file of Debian's package."""
    holders = excerpt(fmt_copyright, "Files: *", "License: Expat with embedded exception",
                      "{fmt}'s copyright")
    licence = excerpt(fmt_copyright, "Permission is hereby granted",
                      "without including the above copyright and permission notices.",
                      "{fmt}'s copyright")
    return (f"{{fmt}} {version}",
            "From the copyright file of the Debian package of {fmt}, whose code for the "
            "shortest decimal form of a floating-point number the program holds: the holders "
            "of its code and its licence.",
            holders + "\n" + dep5_field(licence))


def unicode_section(unicode_terms):
    return (f"Unicode Character Database {unicode_terms.version}",
            unicode_terms.modification(),
            f"Copyright \u00a9 {unicode_terms.holder}\n\n{unicode_terms.licence}")


def notices_text(program, licence_file, sections):
    """The notices of the works linked into `program`, one numbered section each."""
    rule = "=" * 78
    contents = "\n".join(f"  {number}. {title}" for number, (title, _, _) in
                         enumerate(sections, start=1))
    out = [f"Third-party notices for {program}", "",
           f"{program} has these works linked into it; their notices and terms follow.",
           f"scorebridge itself is under the licence in {licence_file}.", "", contents]
    for number, (title, lead, text) in enumerate(sections, start=1):
        out += ["", rule, f"{number}. {title}", rule, "", textwrap.fill(lead, width=78), "",
                text.strip("\n")]
    return "\n".join(out) + "\n"


def third_party_notices(mingw_copyright, gcc_copyright, amalgamation, unicode_terms):
    """The notices for the Windows program, which links these works statically."""
    mingw = ("MinGW-w64: its C runtime and its threads library (winpthreads)",
             "The whole copyright file of the Debian package that the program's runtime "
             "comes from; it covers more of MinGW-w64 than the program uses.",
             mingw_copyright.strip("\n"))
    return notices_text("scorebridge.exe", "LICENSE.txt",
                        [mingw, gcc_runtime_section(gcc_copyright, "cross-compiler"), sqlite_section(amalgamation),
                         unicode_section(unicode_terms)])


def portable_notices(gcc_copyright, amalgamation, unicode_terms, fmt=None):
    """The notices for the portable Linux program, which links these works
    statically; `fmt`, (copyright file, version), when {fmt} is built in too."""
    sections = [gcc_runtime_section(gcc_copyright, "compiler"), sqlite_section(amalgamation)]
    if fmt is not None:
        sections.append(fmt_section(*fmt))
    return notices_text("scorebridge", "LICENSE", sections + [unicode_section(unicode_terms)])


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
    for name in ("license", "unicode_copyright", "derived_core", "out"):
        copyright_.add_argument(name)
    notices = commands.add_parser("notices")
    for name in ("mingw_copyright", "gcc_copyright", "sqlite_c", "unicode_copyright",
                 "derived_core", "out"):
        notices.add_argument(name)
    portable = commands.add_parser("portable-notices")
    for name in ("gcc_copyright", "sqlite_c", "unicode_copyright", "derived_core", "out"):
        portable.add_argument(name)
    portable.add_argument("--fmt", nargs=2, metavar=("FMT_COPYRIGHT", "FMT_VERSION"),
                          help="{fmt} is built into the program too")
    compress = commands.add_parser("gzip")
    compress.add_argument("source")
    compress.add_argument("out")
    args = parser.parse_args(argv)

    try:
        if args.command == "readme":
            with open(args.out, "wb") as target:
                target.write(shipped_guide(read(args.readme), args.platform))
        elif args.command == "man":
            write(args.out, man_page(read(args.readme), read(args.template), read(args.changelog),
                                     args.version))
        elif args.command == "copyright":
            unicode_terms = UnicodeTerms(read(args.unicode_copyright), read(args.derived_core))
            write(args.out, debian_copyright(read(args.license), unicode_terms))
        elif args.command == "notices":
            unicode_terms = UnicodeTerms(read(args.unicode_copyright), read(args.derived_core))
            write(args.out, third_party_notices(read(args.mingw_copyright), read(args.gcc_copyright),
                                                read(args.sqlite_c), unicode_terms))
        elif args.command == "portable-notices":
            unicode_terms = UnicodeTerms(read(args.unicode_copyright), read(args.derived_core))
            fmt = (read(args.fmt[0]), args.fmt[1]) if args.fmt else None
            write(args.out, portable_notices(read(args.gcc_copyright), read(args.sqlite_c),
                                             unicode_terms, fmt))
        else:
            with open(args.source, "rb") as source:
                data = source.read()
            with open(args.out, "wb") as target:
                with gzip.GzipFile(filename="", mode="wb", fileobj=target, compresslevel=9,
                                   mtime=0) as packed:
                    packed.write(data)
    except (DocError, OSError) as error:
        print(f"shipped_docs.py {args.command}: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
