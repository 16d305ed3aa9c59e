"""What the package stage (scripts/test.d/80-package.sh) reads from the files
of a package, one question a subcommand:

    package_files.py dump DB              each table's statement and rows
    package_files.py zip-list ZIP         the zip's members, sorted
    package_files.py zip-extract ZIP DIR  the zip unpacked into DIR
    package_files.py copyright FILE       a Debian copyright file's licences
    package_files.py no-display-message   the line a start without a display ends with

copyright needs Debian's own Python (python3-debian): run it with /usr/bin/python3.
"""

import pathlib
import sqlite3
import sys
import zipfile


def dump(path):
    """Each table's statement and rows, in the order of the file: Python's own
    iterdump cannot serve, as from Python 3.13 on it gives up on the game's
    foreign keys, which name columns that are not unique."""
    db = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
    for kind, name, sql in db.execute(
            "SELECT type, name, sql FROM sqlite_master ORDER BY name").fetchall():
        print(sql)
        if kind == "table":
            quoted = name.replace('"', '""')
            for row in db.execute(f'SELECT * FROM "{quoted}"'):
                print(repr(row))


def zip_list(path):
    print("\n".join(sorted(zipfile.ZipFile(path).namelist())))


def zip_extract(path, folder):
    zipfile.ZipFile(path).extractall(folder)


def copyright_licences(path):
    """Every licence that a Files paragraph names has its text, and the Unicode
    tables compiled into the binary have their terms (lintian does not check
    the format in a binary package)."""
    from debian.copyright import Copyright
    with open(path, encoding="utf-8") as source:
        parsed = Copyright(source, strict=True)
    texts = {p.license.synopsis for p in parsed.all_license_paragraphs() if p.license.text}
    for files in parsed.all_files_paragraphs():
        if not files.license.text and files.license.synopsis not in texts:
            sys.exit(f"no text for the licence {files.license.synopsis} of {' '.join(files.files)}")
    tables = parsed.find_files_paragraph("src/generated/unicode_tables.inc")
    if tables is None or "Unicode" not in tables.copyright or tables.license.synopsis == "Expat":
        sys.exit("the Unicode tables are not under the Unicode data's terms")


def no_display_message():
    """The message as the end-to-end tests know it, so that the two cannot drift apart."""
    sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "e2e"))
    from expected_texts import NO_DISPLAY
    print(NO_DISPLAY, end="")


COMMANDS = {
    "dump": dump,
    "zip-list": zip_list,
    "zip-extract": zip_extract,
    "copyright": copyright_licences,
    "no-display-message": no_display_message,
}

if __name__ == "__main__":
    if len(sys.argv) < 2 or sys.argv[1] not in COMMANDS:
        sys.exit(__doc__)
    COMMANDS[sys.argv[1]](*sys.argv[2:])
