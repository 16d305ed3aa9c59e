#!/usr/bin/env python3
"""Writes the code point tables that the printed form of a score and names' escapes go by.

Reads the Unicode Character Database files UnicodeData.txt,
DerivedCoreProperties.txt and LineBreak.txt and writes a C++ fragment with
three sorted tables of inclusive code point ranges:

  kGraphemeExtendRanges  the code points with the property Grapheme_Extend;
  kNonPrintableRanges    the code points of the general categories Cc, Cf, Cs,
                         Co, Zl, Zp, Zs (but U+0020) and Cn (unassigned);
  kLineStartRanges       the code points after which a new line or paragraph
                         starts: the line break classes BK, CR, LF and NL, and
                         the bidirectional class B (paragraph separator).

The fragment expects a type CodePointRange {char32_t first, last;} in scope.
Tables come from the data files at build time, so every build made from the
same data (the native one and the cross-build alike) escapes the same way.
"""

import argparse
import re
import sys

MAX_CODE_POINT = 0x10FFFF
NON_PRINTABLE_CATEGORIES = {"Cc", "Cf", "Cs", "Co", "Zl", "Zp", "Zs"}
SPACE = 0x20
LINE_BREAKING_CLASSES = {"BK", "CR", "LF", "NL"}
PARAGRAPH_SEPARATOR_BIDI_CLASS = "B"


def unicode_data(path):
    """Maps every assigned code point to its fields in UnicodeData.txt."""
    records = {}
    range_start = None
    with open(path, encoding="utf-8") as data:
        for line in data:
            fields = line.rstrip("\n").split(";")
            if len(fields) < 3:
                continue
            code_point = int(fields[0], 16)
            name = fields[1]
            # Large blocks are given as a <..., First> and a <..., Last> line.
            if name.endswith(", First>"):
                range_start = code_point
                continue
            if name.endswith(", Last>"):
                if range_start is None:
                    sys.exit(f"{path}: range end {fields[0]} without its start")
                for member in range(range_start, code_point + 1):
                    records[member] = fields
                range_start = None
                continue
            records[code_point] = fields
    if not records:
        sys.exit(f"{path}: no code points found")
    return records


def general_categories(records):
    return {code_point: fields[2] for code_point, fields in records.items()}


def bidi_class_code_points(records, wanted):
    found = {code_point for code_point, fields in records.items() if fields[4] == wanted}
    if not found:
        sys.exit(f"UnicodeData.txt: no code points of the bidirectional class {wanted}")
    return found


def property_code_points(path, wanted):
    """The code points that a property file (DerivedCoreProperties.txt,
    LineBreak.txt) lists under one of `wanted`."""
    line_format = re.compile(r"^([0-9A-F]{4,6})(?:\.\.([0-9A-F]{4,6}))?\s*;\s*(\w+)")
    code_points = set()
    with open(path, encoding="utf-8") as data:
        for line in data:
            match = line_format.match(line)
            if not match or match.group(3) not in wanted:
                continue
            first = int(match.group(1), 16)
            last = int(match.group(2), 16) if match.group(2) else first
            code_points.update(range(first, last + 1))
    if not code_points:
        sys.exit(f"{path}: no code points with {wanted}")
    return code_points


def non_printable(categories):
    for code_point in range(MAX_CODE_POINT + 1):
        category = categories.get(code_point, "Cn")
        if category == "Cn" or (category in NON_PRINTABLE_CATEGORIES and code_point != SPACE):
            yield code_point


def ranges(code_points):
    """Sorted code points folded into inclusive (first, last) ranges."""
    folded = []
    for code_point in sorted(code_points):
        if folded and folded[-1][1] + 1 == code_point:
            folded[-1][1] = code_point
        else:
            folded.append([code_point, code_point])
    return folded


def table(name, folded):
    lines = [f"constexpr CodePointRange {name}[] = {{"]
    for first, last in folded:
        lines.append(f"    {{0x{first:04X}, 0x{last:04X}}},")
    lines.append("};")
    return "\n".join(lines)


def unicode_version(path):
    with open(path, encoding="utf-8") as data:
        match = re.search(r"DerivedCoreProperties-([\d.]+)\.txt", data.readline())
    return match.group(1) if match else "unknown"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--unicode-data", required=True, help="path of UnicodeData.txt")
    parser.add_argument("--derived-core", required=True, help="path of DerivedCoreProperties.txt")
    parser.add_argument("--line-break", required=True, help="path of LineBreak.txt")
    parser.add_argument("--output", required=True, help="the C++ fragment to write")
    args = parser.parse_args()

    records = unicode_data(args.unicode_data)
    grapheme_extend = ranges(property_code_points(args.derived_core, {"Grapheme_Extend"}))
    hidden = ranges(non_printable(general_categories(records)))
    line_starts = ranges(property_code_points(args.line_break, LINE_BREAKING_CLASSES)
                         | bidi_class_code_points(records, PARAGRAPH_SEPARATOR_BIDI_CLASS))
    text = "\n\n".join([
        f"// Generated by scripts/gen_unicode_tables.py from Unicode "
        f"{unicode_version(args.derived_core)} data. Do not edit.",
        table("kGraphemeExtendRanges", grapheme_extend),
        table("kNonPrintableRanges", hidden),
        table("kLineStartRanges", line_starts),
    ]) + "\n"
    with open(args.output, "w", encoding="utf-8", newline="\n") as out:
        out.write(text)


if __name__ == "__main__":
    main()
