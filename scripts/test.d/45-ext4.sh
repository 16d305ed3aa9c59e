#!/usr/bin/env bash
# The drive going away in the middle of a run, for real: the new database lives
# on an ext4 file system in a loop-device image, and after the k-th "Added"
# line the file system is shut down without flushing its log
# (EXT4_IOC_SHUTDOWN, EXT4_GOING_FLAGS_NOLOGFLUSH), as a pulled USB drive or a
# power cut leaves it, then mounted again; or it is detached under the run
# (umount -l), as a drive unplugged by the desktop leaves it. The same with
# the new database on a tmpfs that is filled mid-run, or that is too small from
# the start. For several k: the run stops within a few lines of its first
# failure, with one Error: line and status 1; every score that it printed as
# added has its row, no score is stored twice, the database is sound, the old
# file is unchanged, and a second run on the pair (the drive back, the space
# freed) completes and leaves exactly what a run that was never cut leaves.
#
# Its mounts live in a mount namespace of its own, gone with the stage. The runs
# and their checks are scripts/lib/ext4_cuts.py.
#
# Needs root and a free loop device, which nothing can install: where either
# is missing the stage says so and fails (scripts/test asks early, with
# --check-only, which checks just that); SCOREBRIDGE_SKIP_EXT4_STAGE=1 skips
# it on purpose. mkfs.ext4, losetup and unshare are installed when missing (a
# minimal Debian has no e2fsprogs).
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
# losetup -f finds a free loop device, or makes one through /dev/loop-control.
if [ -z "${SCOREBRIDGE_EXT4_NAMESPACE:-}" ]; then
  { [ -e /dev/loop-control ] || compgen -G '/dev/loop[0-9]*' >/dev/null; } &&
    { ! command -v losetup >/dev/null || losetup -f >/dev/null 2>&1; } ||
    fail "needs a free loop device, and this machine has none (in a container or a chroot, /dev must be the host's)"
  # The stage's mounts stay in a mount namespace of its own, private from the
  # root down, which needs / to be a mount point: in a bare chroot it is not.
  mountpoint -q / ||
    fail "needs / to be a mount point, for a mount namespace of its own (in a chroot, bind its folder onto itself first: mount --bind ROOT ROOT)"
  [ "${1:-}" != --check-only ] || exit 0
  ./scripts/install-deps --only e2fsprogs mount util-linux
  SCOREBRIDGE_EXT4_NAMESPACE=1 exec unshare --mount --propagation private -- "$0" "$@"
fi
command -v losetup >/dev/null && command -v mkfs.ext4 >/dev/null ||
  fail "needs losetup and mkfs.ext4 (packages mount, e2fsprogs)"

# The run's lines are told apart by run_lines, the classifier the C++ tests share.
tool="${SCOREBRIDGE_EXT4_TOOL:-}"
targets=(run_lines)
[ -n "$tool" ] || targets+=(scorebridge_scripted)
./scripts/configure-test-build >/dev/null
cmake --build build/test --parallel "$(nproc)" --target "${targets[@]}" >/dev/null
tool="$(realpath "${tool:-build/test/tests/heavy/scorebridge_scripted}")"
lines="$(realpath build/test/tests/run_lines)"

scratch="$(mktemp -d)"
mnt="$scratch/mnt"
small="$scratch/tmpfs"
loop=""
cleanup() {
  if mountpoint -q "$small" 2>/dev/null; then umount "$small" || umount -l "$small" || true; fi
  if mountpoint -q "$mnt" 2>/dev/null; then umount "$mnt" || umount -l "$mnt" || true; fi
  if [ -n "$loop" ]; then losetup -d "$loop" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir "$mnt" "$small"
truncate -s 64M "$scratch/ext4.img"
mkfs.ext4 -q -F "$scratch/ext4.img"
loop="$(losetup -f --show "$scratch/ext4.img" 2>/dev/null)" ||
  fail "no loop device could be set up (losetup -f failed)"
mount -t ext4 "$loop" "$mnt" || fail "could not mount ext4 from $loop"

python3 scripts/make-library --size mid --seed 3 "$scratch/library" >/dev/null

SB_TOOL="$tool" SB_LINES="$lines" SB_LIBRARY="$scratch/library" SB_MNT="$mnt" SB_LOOP="$loop" \
  SB_SMALL="$small" python3 -B scripts/lib/ext4_cuts.py
echo "45-ext4: passed"
