#!/usr/bin/env python3
"""Packs a folder into a .tar.gz or a .zip that is the same to the byte every
time it is made from the same files:

    archive.py FOLDER OUT.tar.gz|OUT.zip

The archive holds FOLDER under its own name. Its entries are sorted by name;
each has the time SOURCE_DATE_EPOCH (seconds since 1970, UTC; 0 when unset),
owner and group root (in a tar), and the mode 0755 (folders, and files that
their owner may execute) or 0644: nothing of the machine, the user or the
moment that made it. The gzip header holds no name and no time; a zip lists
files only.
"""

import gzip
import io
import os
import stat
import sys
import tarfile
import time
import zipfile
from pathlib import Path


def entries(folder):
    """(name in the archive, path) of the folder and all below it, sorted by name."""
    found = [(folder.name, folder)]
    for path in folder.rglob("*"):
        if path.is_symlink() or not (path.is_dir() or path.is_file()):
            raise SystemExit(f"archive.py: {path} is neither a plain file nor a folder")
        found.append((f"{folder.name}/{path.relative_to(folder).as_posix()}", path))
    return sorted(found)


def mode_of(path):
    return 0o755 if path.is_dir() or path.stat().st_mode & stat.S_IXUSR else 0o644


def write_tar_gz(listed, out, epoch):
    data = io.BytesIO()
    with tarfile.open(fileobj=data, mode="w", format=tarfile.GNU_FORMAT) as tar:
        for name, path in listed:
            info = tarfile.TarInfo(name)
            info.mtime, info.mode = epoch, mode_of(path)
            info.uid = info.gid = 0
            info.uname = info.gname = "root"
            if path.is_dir():
                info.type = tarfile.DIRTYPE
                tar.addfile(info)
            else:
                info.size = path.stat().st_size
                with path.open("rb") as source:
                    tar.addfile(info, source)
    with out.open("wb") as target:
        with gzip.GzipFile(filename="", mode="wb", fileobj=target, compresslevel=9,
                           mtime=0) as packed:
            packed.write(data.getvalue())


def write_zip(listed, out, epoch):
    # A zip keeps local time without a zone, from 1980 on; UTC is the fixed choice.
    when = time.gmtime(max(epoch, 315532800))[:6]
    with zipfile.ZipFile(out, "w") as archive:
        # Unpacking makes the folders of the files; a zip names no folder of its own.
        for name, path in listed:
            if path.is_dir():
                continue
            info = zipfile.ZipInfo(name, date_time=when)
            info.create_system = 3  # the mode below is a Unix one
            info.external_attr = (stat.S_IFREG | mode_of(path)) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, path.read_bytes(), compresslevel=9)


def main(argv):
    if len(argv) != 2:
        raise SystemExit(__doc__)
    folder, out = Path(argv[0]), Path(argv[1])
    if not folder.is_dir():
        raise SystemExit(f"archive.py: {folder} is not a folder")
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "0"))
    if out.name.endswith(".tar.gz"):
        write = write_tar_gz
    elif out.suffix == ".zip":
        write = write_zip
    else:
        raise SystemExit(f"archive.py: {out} is neither a .tar.gz nor a .zip")
    listed = entries(folder)
    # Whole or not at all: a package cut short must not pass for one.
    partial = out.with_name(out.name + ".partial")
    try:
        write(listed, partial, epoch)
        partial.replace(out)
    finally:
        partial.unlink(missing_ok=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
