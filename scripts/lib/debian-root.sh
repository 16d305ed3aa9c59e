# shellcheck shell=bash
# Sourced by scripts/minimal-root and scripts/package, which keep Debian roots
# under build/roots: one made once with debootstrap and apt, and then kept.
# The caller sets sudo to "" (as root) or "sudo", and runs with set -e.

# debootstrap may leave /proc and the like mounted in the root it made, or in
# one it was making when it was stopped.
# shellcheck disable=SC2154 # sudo is the caller's
unmount_inside() {
  local whole _ point
  whole=$(realpath -m "$1")
  while read -r _ point _; do
    case $point in "$whole"/*) $sudo umount "$point" ;; esac
  done < <(tac /proc/mounts)
}

# make_debian_root SUITE ROOT WHO WHAT PACKAGE...: makes ROOT, Debian SUITE as
# small as debootstrap makes it with PACKAGE... installed by apt, unless
# ROOT/.complete says that it was made; a root that was cut short is made anew.
# debootstrap's and apt's output is shown only when they fail, and then WHO (the
# script) says that it could not make WHAT; a made root's time and size go to
# standard error.
# shellcheck disable=SC2154 # sudo is the caller's
make_debian_root() {
  local suite=$1 root=$2 who=$3 what=$4 started=$SECONDS log
  shift 4
  [ ! -f "$root/.complete" ] || return 0
  log=$(mktemp)
  mkdir -p "$(dirname "$root")"
  unmount_inside "$root"
  # --one-file-system: never into a mount that was left behind after all.
  $sudo rm -rf --one-file-system "$root"
  # debootstrap's own --include cannot choose between alternatives (GTK's
  # settings need one of the session buses), so apt in the root installs the
  # packages.
  {
    $sudo debootstrap --variant=minbase "$suite" "$root" http://deb.debian.org/debian &&
      $sudo chroot "$root" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -q --no-install-recommends "$@" &&
      $sudo chroot "$root" apt-get clean
  } >"$log" 2>&1 || {
    tail -n 30 "$log" >&2
    rm -f "$log"
    unmount_inside "$root"
    echo "$who: could not make $what in $root" >&2
    return 1
  }
  rm -f "$log"
  unmount_inside "$root"
  $sudo touch "$root/.complete"
  echo "$who: made $what in $((SECONDS - started)) s ($($sudo du -sm "$root" | cut -f1) MB)" >&2
}
