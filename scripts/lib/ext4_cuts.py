"""The runs of scripts/test.d/45-ext4.sh: each cut at a chosen moment (the
file system shut down, detached or full), then the checks of what the run
printed and left, and a second run on the pair. Its lines are told apart by
run_lines (tests/support/run_lines_main.cc), the classifier that the C++ tests
read runs through.

Environment: SB_TOOL (scorebridge_scripted), SB_LINES (run_lines), SB_LIBRARY
(a folder with old.db and new.db), SB_MNT (a mounted ext4 file system), SB_LOOP
(its loop device), SB_SMALL (an empty folder to mount a tmpfs on).
"""
import errno, fcntl, hashlib, os, re, shutil, signal, sqlite3, subprocess, sys
from collections import namedtuple

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests",
                                "e2e"))
from expected_texts import sentence  # noqa: E402

tool, lines_tool, library, mnt, loop, small = (
    os.environ[k] for k in ("SB_TOOL", "SB_LINES", "SB_LIBRARY", "SB_MNT", "SB_LOOP", "SB_SMALL"))
old = os.path.join(library, "old.db")
pristine = os.path.join(library, "new.db")
EXT4_IOC_SHUTDOWN = 0x8004587D  # _IOR('X', 125, __u32)
EXT4_GOING_FLAGS_NOLOGFLUSH = 2
# The lines after the first failure's: a lost score's form is ten lines long.
FEW_LINES = 10
failures = []


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def rows(path):
    # Read-write, so that SQLite rolls back a hot journal as the game would.
    db = sqlite3.connect(path)
    try:
        assert db.execute("PRAGMA integrity_check").fetchone()[0] == "ok", f"{path} is not sound"
        return sorted(db.execute("SELECT * FROM scores").fetchall(), key=repr), \
            sorted(db.execute("SELECT * FROM collections").fetchall(), key=repr)
    finally:
        db.close()


# One classified line: its kind (run_lines' name), whether it tells of an
# item lost to a failure, the hash it names and the reason it gives.
Line = namedtuple("Line", "text kind failed hash reason")


def line_of(text, told):
    kind, hash_, reason = told.rstrip("\n").split("\t", 2)
    return Line(text, kind.removeprefix("failed:"), kind.startswith("failed:"), hash_, reason)


def classified(out):
    """Every line of a whole run's output, classified."""
    texts = out.splitlines(keepends=True)
    told = subprocess.run([lines_tool], input=out, capture_output=True, text=True, check=True)
    kinds = told.stdout.splitlines()
    assert len(kinds) == len(texts), "run_lines gave a line for each line"
    return [line_of(t, k) for t, k in zip(texts, kinds)]


class LiveLines:
    """The lines of a run as they come, classified one by one."""

    def __init__(self):
        self.program = subprocess.Popen([lines_tool], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)

    def read(self, text):
        self.program.stdin.write(text if text.endswith("\n") else text + "\n")
        self.program.stdin.flush()
        return line_of(text, self.program.stdout.readline())

    def close(self):
        self.program.stdin.close()
        self.program.wait(timeout=60)


def count(lines, kind):
    return sum(1 for line in lines if line.kind == kind)


def run_whole(new):
    run = subprocess.run([tool, old, new], stdin=subprocess.DEVNULL, capture_output=True,
                         text=True, timeout=600)
    return run.returncode, run.stdout, run.stderr


old_digest = digest(old)
reference = os.path.join(os.path.dirname(library), "reference.db")
shutil.copyfile(pristine, reference)
status, out, err = run_whole(reference)
assert status == 0, f"a plain run ended with {status}: {err}"
whole = rows(reference)
print(f"45-ext4: a run that is never cut adds {count(classified(out), 'score-added')} scores")


def mount():
    subprocess.run(["mount", "-t", "ext4", loop, mnt], check=True)


def umount():
    subprocess.run(["umount", mnt], check=True)


def shut_down():
    fd = os.open(mnt, os.O_RDONLY)
    try:
        fcntl.ioctl(fd, EXT4_IOC_SHUTDOWN, EXT4_GOING_FLAGS_NOLOGFLUSH.to_bytes(4, "little"))
    finally:
        os.close(fd)


def detach():
    subprocess.run(["umount", "-l", mnt], check=True)


def fill(folder):
    # Every block of the file system taken, down to the last one.
    with open(os.path.join(folder, "filler"), "wb", buffering=0) as f:
        for size in (1 << 20, 4096, 512, 1):
            try:
                while True:
                    f.write(b"\0" * size)
            except OSError as e:
                if e.errno != errno.ENOSPC:
                    raise


def after_added(k):
    """The moment right after the k-th "Added" line (never with k = 0)."""
    seen = [0]

    def now(line):
        seen[0] += line.kind == "score-added"
        return line.kind == "score-added" and seen[0] == k
    return now


def at_kind(kind):
    """The moment right after the first line of `kind`."""
    return lambda line: line.kind == kind


def run_cut(new, when, cut, old_db=None):
    """A run on `new` that meets `cut` right after the line for which `when` holds."""
    tool_run = subprocess.Popen([tool, old_db or old, new], stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    lines, live, done = [], LiveLines(), False
    for text in tool_run.stdout:
        line = live.read(text)
        lines.append(line)
        if not done and when(line):
            done = True
            # The drive goes away right after the line is out.
            tool_run.send_signal(signal.SIGSTOP)
            cut()
            tool_run.send_signal(signal.SIGCONT)
    tool_run.wait(timeout=600)
    live.close()
    return tool_run.returncode, lines, tool_run.stderr.read()


def told_as(err_line, name):
    """Whether the Error: line ends with the sentence `name`, a reason standing for its {reason}."""
    words = sentence(name, reason="\x00") if name == "stop_new_unreachable" else sentence(name)
    pattern = re.escape("; " + words).replace(re.escape("\x00"), r"[^()]+") + "$"
    return re.search(pattern, err_line) is not None


def check_stopped(tag, status, lines, stderr, told="stop_new_unreachable"):
    """The run stopped at its first failure: its Error: line, status 1, and the line
    says what became of the file (the sentence `told`). Gives its reasons."""
    first = next((i for i, l in enumerate(lines) if l.failed), None)
    err_lines = stderr.splitlines()
    if status != 1:
        failures.append(f"{tag}: the run ended with {status}, not 1")
    if len(err_lines) != 1 or not err_lines[0].startswith("Error: SqliteFailure("):
        failures.append(f"{tag}: standard error is not one Error: line: {stderr!r}")
    elif not told_as(err_lines[0], told):
        failures.append(f"{tag}: the Error: line does not say {told}: {err_lines[0]!r}")
    if any(l.kind == "done" for l in lines):
        failures.append(f"{tag}: the run went on to its summary")
    if first is None:
        failures.append(f"{tag}: no line tells of a failure")
    elif len(lines) - first > FEW_LINES:
        failures.append(f"{tag}: {len(lines) - first - 1} lines after the first failure's")
    unknown = [l.text for l in lines if l.kind == "unknown"]
    if unknown:
        failures.append(f"{tag}: lines of no known kind: {unknown[:3]}")
    # What the lines say of each failure: its kind and the database's words.
    reasons = sorted({f"{l.kind}: {l.reason}" for l in lines if l.failed and l.reason})
    return reasons, err_lines[0] if err_lines else ""


def check_pair(tag, new, lines):
    """What the stopped run left, and a second run on it. False if the pair is unusable."""
    added = [l.hash for l in lines if l.kind == "score-added"]
    try:
        rows(new)
    except AssertionError as e:
        failures.append(f"{tag}: {e}")
        return None
    if digest(old) != old_digest:
        failures.append(f"{tag}: the old database changed")
    db = sqlite3.connect(new)
    twice = db.execute("SELECT chart_hash, timestamp FROM scores GROUP BY chart_hash, timestamp "
                       "HAVING count(*) > 1").fetchall()
    have = dict(db.execute("SELECT chart_hash, count(*) FROM scores GROUP BY chart_hash").fetchall())
    db.close()
    pristine_db = sqlite3.connect(f"file:{pristine}?mode=ro", uri=True)
    had = dict(pristine_db.execute("SELECT chart_hash, count(*) FROM scores GROUP BY chart_hash").fetchall())
    pristine_db.close()
    if twice:
        failures.append(f"{tag}: {len(twice)} scores stored twice")
    told = {}
    for h in added:
        told[h] = told.get(h, 0) + 1
    missing = [h for h, n in told.items() if have.get(h, 0) - had.get(h, 0) < n]
    if missing:
        failures.append(f"{tag}: {len(missing)} scores printed as added have no row, the last "
                        f"printed {added[-1]} {'missing' if added[-1] in missing else 'there'}")
    status2, out2, err2 = run_whole(new)
    lines2 = classified(out2)
    if status2 != 0 or count(lines2, "done") != 1:
        failures.append(f"{tag}: the second run ended with {status2}: {err2}")
    elif rows(new) != whole:
        failures.append(f"{tag}: after the second run the pair differs from a run never cut")
    skipped = count(lines2, "score-duplicate")
    if status2 == 0 and skipped < len(added):
        failures.append(f"{tag}: the second run told {skipped} duplicates, fewer than the "
                        f"{len(added)} scores added before")
    if os.path.exists(new + "-journal"):
        failures.append(f"{tag}: the second run left a journal beside the database")
    if digest(old) != old_digest:
        failures.append(f"{tag}: the second run changed the old database")
    return len(added), not missing, count(lines2, "score-added")


def fresh(new):
    for suffix in ("", "-journal", "-wal", "-shm"):
        if os.path.exists(new + suffix):
            os.remove(new + suffix)
    shutil.copyfile(pristine, new)
    os.sync()


def report(tag, status, lines, stderr, new, extra="", told="stop_new_unreachable"):
    reasons, error = check_stopped(tag, status, lines, stderr, told)
    leftover = os.path.exists(new + "-journal")
    pair = check_pair(tag, new, lines)
    if pair is None:
        return
    added, all_there, again = pair
    print(f"45-ext4: {tag}: {added} printed added, all there: {all_there}; "
          f"journal after remount: {leftover}; exit {status}; {error}; "
          f"reasons after the cut: {reasons or 'none'}; {len(lines)} lines; "
          f"second run added {again}{extra}", flush=True)


new = os.path.join(mnt, "new.db")
# Shut down in each phase: after the k-th score added, as the collections
# begin, and as a run whose old file has no collections ends (after its last
# score, before it closes the file). The Error: line says that the file can no
# longer be read, not that it is damaged, and after the remount it is sound.
cuts = [(f"k={k}", after_added(k)) for k in (1, 2, 7, 30, 150)]
cuts.append(("the collections phase", at_kind("collections-heading")))
for where, when in cuts:
    fresh(new)
    status, lines, stderr = run_cut(new, when, shut_down)
    umount()
    mount()
    report(f"shut down at {where}", status, lines, stderr, new)

no_collections = os.path.join(os.path.dirname(library), "old-without-collections.db")
shutil.copyfile(old, no_collections)
db = sqlite3.connect(no_collections)
db.execute("DELETE FROM collections")
db.commit()
db.close()
fresh(new)
status, out, err = run_whole(new)
last_added = count(classified(out), "score-added")
fresh(new)
status, lines, stderr = run_cut(new, after_added(last_added), shut_down, no_collections)
umount()
mount()
# Every score was added before the cut: the run may end well, as its close
# writes nothing that a later run needs, or stop with the Error: line.
if status == 0:
    end_reasons, end_error = [], "no Error: line"
    if count(lines, "done") != 1:
        failures.append("shut down at the end: status 0 without the summary")
    try:
        kept = len(rows(new)[0])
        if kept != len(rows(pristine)[0]) + last_added:
            failures.append(f"shut down at the end: {kept} scores in the file after the remount")
    except AssertionError as e:
        failures.append(f"shut down at the end: {e}")
else:
    end_reasons, end_error = check_stopped("shut down at the end", status, lines, stderr)
print(f"45-ext4: shut down at the end, after the last of {last_added} scores: exit {status}; "
      f"{end_error}; reasons {end_reasons or 'none'}; {len(lines)} lines; sound after the remount",
      flush=True)

# A file that is damaged, on a drive that is fine: told as damaged.
fresh(new)
damaged = sqlite3.connect(new)
root = damaged.execute("SELECT rootpage FROM sqlite_master WHERE name = 'charts'").fetchone()[0]
page_size = damaged.execute("PRAGMA page_size").fetchone()[0]
damaged.close()
with open(new, "r+b") as f:
    f.seek((root - 1) * page_size)
    f.write(b"\xff" * page_size)
os.sync()
status, out, err = run_whole(new)
damaged_lines = classified(out)
reasons, error = check_stopped("a damaged file", status, damaged_lines, err, "stop_new_damaged")
print(f"45-ext4: a damaged file on a sound drive: exit {status}; {error}", flush=True)

# Detached under the run: the file stays open, its path leads elsewhere.
for k in (1, 30):
    fresh(new)
    status, lines, stderr = run_cut(new, after_added(k), detach)
    mount()
    report(f"umount -l at k={k}", status, lines, stderr, new)

# A tmpfs filled mid-run: every write that needs a block more fails.
small_new = os.path.join(small, "new.db")
for k in (1, 30):
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16m", "tmpfs", small], check=True)
    fresh(small_new)
    status, lines, stderr = run_cut(small_new, after_added(k), lambda: fill(small))
    os.remove(os.path.join(small, "filler"))
    report(f"tmpfs filled at k={k}", status, lines, stderr, small_new, told="stop_new_full")
    subprocess.run(["umount", small], check=True)

# A tmpfs just too small: room for the file and a few pages more.
room = (os.path.getsize(pristine) // 4096 + 4) * 4096
subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={room}", "tmpfs", small], check=True)
try:
    shutil.copyfile(pristine, small_new)
    status, lines, stderr = run_cut(small_new, lambda line: False, lambda: None)
    reasons, error = check_stopped("tmpfs too small", status, lines, stderr, "stop_new_full")
    # The space freed: the pair moves to where there is room.
    moved = os.path.join(os.path.dirname(library), "moved.db")
    shutil.copyfile(small_new, moved)
    if os.path.exists(small_new + "-journal"):
        shutil.copyfile(small_new + "-journal", moved + "-journal")
finally:
    subprocess.run(["umount", small], check=True)
pair = check_pair("tmpfs too small", moved, lines)
if pair is not None:
    print(f"45-ext4: tmpfs too small ({room} bytes): {pair[0]} printed added, all there: "
          f"{pair[1]}; exit {status}; {error}; reasons: {reasons or 'none'}; {len(lines)} lines; "
          f"second run added {pair[2]}", flush=True)

for line in failures:
    print("45-ext4: FAILED " + line, file=sys.stderr)
sys.exit(1 if failures else 0)
