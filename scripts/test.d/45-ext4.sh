#!/usr/bin/env bash
# The drive going away in the middle of a run, for real: the new database lives
# on an ext4 file system in a loop-device image, and after the k-th "Added"
# line the file system is shut down without flushing its log
# (EXT4_IOC_SHUTDOWN, EXT4_GOING_FLAGS_NOLOGFLUSH), as a pulled USB drive or a
# power cut leaves it, then mounted again. For several k: every score that the
# run printed as added has its row, no score is stored twice, the database is
# sound, the old file is unchanged, and a second run on the pair completes and
# leaves exactly what a run that was never cut leaves.
#
# Needs root and a free loop device. Where either is missing the stage says so
# and fails; SCOREBRIDGE_SKIP_EXT4_STAGE=1 skips it on purpose.
# SCOREBRIDGE_EXT4_TOOL names another build's scorebridge_scripted to try.
set -euo pipefail
cd "$(dirname "$0")/../.."

if [ "${SCOREBRIDGE_SKIP_EXT4_STAGE:-}" = 1 ]; then
  echo "45-ext4: skipped, as SCOREBRIDGE_SKIP_EXT4_STAGE=1 asks"
  exit 0
fi
fail() {
  echo "45-ext4: $* (set SCOREBRIDGE_SKIP_EXT4_STAGE=1 to skip this stage)" >&2
  exit 1
}
[ "$(id -u)" -eq 0 ] || fail "needs root to set up a loop device and mount it"
command -v losetup >/dev/null && command -v mkfs.ext4 >/dev/null ||
  fail "needs losetup and mkfs.ext4 (packages mount, e2fsprogs)"

tool="${SCOREBRIDGE_EXT4_TOOL:-}"
if [ -z "$tool" ]; then
  cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSCOREBRIDGE_WERROR=ON >/dev/null
  cmake --build build/test --parallel "$(nproc)" --target scorebridge_scripted >/dev/null
  tool=build/test/tests/heavy/scorebridge_scripted
fi
tool="$(realpath "$tool")"

scratch="$(mktemp -d)"
mnt="$scratch/mnt"
loop=""
cleanup() {
  if mountpoint -q "$mnt" 2>/dev/null; then umount "$mnt" || umount -l "$mnt" || true; fi
  if [ -n "$loop" ]; then losetup -d "$loop" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir "$mnt"
truncate -s 64M "$scratch/ext4.img"
mkfs.ext4 -q -F "$scratch/ext4.img"
loop="$(losetup -f --show "$scratch/ext4.img" 2>/dev/null)" ||
  fail "no loop device could be set up (losetup -f failed)"
mount -t ext4 "$loop" "$mnt" || fail "could not mount ext4 from $loop"

python3 scripts/make-library --size mid --seed 3 "$scratch/library" >/dev/null

SB_TOOL="$tool" SB_LIBRARY="$scratch/library" SB_MNT="$mnt" SB_LOOP="$loop" python3 - <<'PY'
import fcntl, hashlib, os, re, shutil, signal, sqlite3, subprocess, sys

tool, library, mnt, loop = (os.environ[k] for k in ("SB_TOOL", "SB_LIBRARY", "SB_MNT", "SB_LOOP"))
old = os.path.join(library, "old.db")
pristine = os.path.join(library, "new.db")
ADDED = "Added score for chart with hash: "
EXT4_IOC_SHUTDOWN = 0x8004587D  # _IOR('X', 125, __u32)
EXT4_GOING_FLAGS_NOLOGFLUSH = 2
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
before_scores = rows(pristine)[0]
print(f"45-ext4: a run that is never cut adds {out.count(ADDED)} scores")


def mount():
    subprocess.run(["mount", "-t", "ext4", loop, mnt], check=True)


def umount():
    subprocess.run(["umount", mnt], check=True)


for k in (1, 2, 7, 30, 150):
    new = os.path.join(mnt, "new.db")
    for suffix in ("", "-journal"):
        if os.path.exists(new + suffix):
            os.remove(new + suffix)
    shutil.copyfile(pristine, new)
    os.sync()
    tool_run = subprocess.Popen([tool, old, new], stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    lines, seen = [], 0
    for line in tool_run.stdout:
        lines.append(line)
        if line.startswith(ADDED):
            seen += 1
            if seen == k:
                # The drive goes away right after the line is out.
                tool_run.send_signal(signal.SIGSTOP)
                fd = os.open(mnt, os.O_RDONLY)
                try:
                    fcntl.ioctl(fd, EXT4_IOC_SHUTDOWN, EXT4_GOING_FLAGS_NOLOGFLUSH.to_bytes(4, "little"))
                finally:
                    os.close(fd)
                tool_run.send_signal(signal.SIGCONT)
    tool_run.wait(timeout=600)
    stderr = tool_run.stderr.read()
    out = "".join(lines)
    added = [l[len(ADDED):].rstrip("\n") for l in lines if l.startswith(ADDED)]
    # What the lines say of each failure: the wording from "could not" on, and
    # the reason of an entry insert that failed.
    reasons = sorted({re.sub(r'"[^"]*"', '"..."', l[l.index("could not"):].rstrip("\n"))
                      if "could not" in l
                      else "Failed enrty ... to " + l.rstrip("\n").rsplit(") to ", 1)[-1]
                      for l in lines if "could not" in l or l.startswith("Failed enrty")})
    umount()
    mount()
    tag = f"k={k}"
    leftover = os.path.exists(new + "-journal")
    try:
        rows(new)
    except AssertionError as e:
        failures.append(f"{tag}: {e}")
        continue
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
    if status2 != 0 or "Done!" not in out2:
        failures.append(f"{tag}: the second run ended with {status2}: {err2}")
    elif rows(new) != whole:
        failures.append(f"{tag}: after the second run the pair differs from a run never cut")
    if os.path.exists(new + "-journal"):
        failures.append(f"{tag}: the second run left a journal beside the database")
    if digest(old) != old_digest:
        failures.append(f"{tag}: the second run changed the old database")
    print(f"45-ext4: {tag}: {len(added)} printed added, all there: {not missing}; "
          f"journal after remount: {leftover}; exit {tool_run.returncode}; "
          f"reasons after the shutdown: {reasons or 'none'}; second run added "
          f"{out2.count(ADDED)}", flush=True)

for line in failures:
    print("45-ext4: FAILED " + line, file=sys.stderr)
sys.exit(1 if failures else 0)
PY
echo "45-ext4: passed"
