"""packaging/archive.py packs the portable .tar.gz and the Windows zip: the same
files give the same bytes, whatever the folder, times, modes and owner of the
copy that it packs."""

import os
import subprocess
import sys
import tarfile
import tempfile
import unittest
import zipfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent
ARCHIVE = ROOT / "packaging" / "archive.py"
EPOCH = 1797786662  # 2026-12-20 17:11:02 UTC
TOP = "scorebridge-0.1.0-test"
FILES = {"scorebridge": (b"\x7fELF program", True), "README": (b"the guide\n", False),
         "LICENSE": (b"terms\n", False), "docs/notes": (b"more\n", False)}


def make_folder(base, file_time, writable_by_group):
    """The same files as a build leaves them: in `base`, at `file_time`, with
    the group's write bit as a umask leaves it, created in a shuffled order."""
    top = base / TOP
    for name in sorted(FILES, reverse=writable_by_group):
        content, executable = FILES[name]
        path = top / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(content)
        mode = (0o755 if executable else 0o644) | (0o020 if writable_by_group else 0)
        path.chmod(mode)
        os.utime(path, (file_time, file_time))
    return top


def pack(folder, out, epoch=EPOCH):
    env = dict(os.environ, SOURCE_DATE_EPOCH=str(epoch))
    return subprocess.run([sys.executable, "-B", str(ARCHIVE), str(folder), str(out)], env=env,
                          capture_output=True, text=True)


class ArchiveTest(unittest.TestCase):
    def setUp(self):
        self.temp = tempfile.TemporaryDirectory()
        self.base = Path(self.temp.name)

    def tearDown(self):
        self.temp.cleanup()

    def two_builds(self, extension):
        outs = []
        for number, (file_time, group) in enumerate([(1000000000, False), (1900000000, True)]):
            folder = make_folder(self.base / f"build{number}" / "stage", file_time, group)
            out = self.base / f"{number}.{extension}"
            result = pack(folder, out)
            self.assertEqual(result.returncode, 0, result.stderr)
            outs.append(out)
        return outs

    def test_two_builds_give_the_same_bytes(self):
        for extension in ["tar.gz", "zip"]:
            with self.subTest(extension):
                first, second = self.two_builds(extension)
                self.assertEqual(first.read_bytes(), second.read_bytes())

    def test_tar_entries_are_sorted_with_fixed_times_owners_and_modes(self):
        out, _ = self.two_builds("tar.gz")
        self.assertEqual(out.read_bytes()[4:8], b"\0\0\0\0")  # no time in the gzip header
        with tarfile.open(out) as tar:
            members = tar.getmembers()
        self.assertEqual([m.name for m in members],
                         [TOP, f"{TOP}/LICENSE", f"{TOP}/README", f"{TOP}/docs",
                          f"{TOP}/docs/notes", f"{TOP}/scorebridge"])
        for member in members:
            with self.subTest(member.name):
                self.assertEqual((member.mtime, member.uid, member.gid, member.uname,
                                  member.gname), (EPOCH, 0, 0, "root", "root"))
                executable = member.isdir() or member.name.endswith("/scorebridge")
                self.assertEqual(member.mode, 0o755 if executable else 0o644)
        with tarfile.open(out) as tar:
            self.assertEqual(tar.extractfile(f"{TOP}/README").read(), FILES["README"][0])

    def test_zip_lists_sorted_files_at_the_fixed_time(self):
        out, _ = self.two_builds("zip")
        with zipfile.ZipFile(out) as archive:
            infos = archive.infolist()
            self.assertEqual([i.filename for i in infos],
                             [f"{TOP}/LICENSE", f"{TOP}/README", f"{TOP}/docs/notes",
                              f"{TOP}/scorebridge"])
            for info in infos:
                with self.subTest(info.filename):
                    self.assertEqual(info.date_time, (2026, 12, 20, 17, 11, 2))
                    executable = info.filename.endswith("/scorebridge")
                    self.assertEqual(info.external_attr >> 16 & 0o777,
                                     0o755 if executable else 0o644)
            self.assertEqual(archive.read(f"{TOP}/scorebridge"), FILES["scorebridge"][0])

    def test_refuses_what_it_cannot_pack_alike(self):
        plain = make_folder(self.base / "plain", EPOCH, False)
        linked = make_folder(self.base / "linked", EPOCH, False)
        (linked / "link").symlink_to("README")
        cases = [("a symbolic link", linked, "out.zip", "is neither a plain file nor a folder"),
                 ("an unknown kind of archive", plain, "out.tar.xz", "is neither a .tar.gz nor"),
                 ("no folder", plain / "README", "out.zip", "is not a folder")]
        for name, source, out, words in cases:
            with self.subTest(name):
                result = pack(source, self.base / out)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(words, result.stderr)
                self.assertFalse((self.base / out).exists())


if __name__ == "__main__":
    unittest.main()
