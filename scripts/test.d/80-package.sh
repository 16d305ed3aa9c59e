#!/usr/bin/env bash
# Builds the packages with scripts/package and checks them without using or
# changing what is installed on this machine (a scorebridge installed here stays
# as it is): lintian on the Debian package; its files unpacked into a scratch
# folder, where the binary is started without a display and then run through a
# real dialog on a virtual display, and its desktop entry is validated; a real
# install and removal with dpkg into a throw-away root of its own, and with apt
# in minimal Debian 12 and 13 roots, where the installed program does two full
# runs; the portable .tar.gz's files and libraries, and two full runs of its
# program in minimal Debian 11, 12 and 13 roots that have nothing but glibc and
# GTK 3; when the cross toolchain built it, the Windows zip's files and DLLs;
# the sample pair in every package; and a second build of all the packages in
# another folder, which must give the same bytes.
set -euo pipefail
cd "$(dirname "$0")/../.."
started=$SECONDS
./scripts/install-deps desktop-file-utils lintian python3-debian debootstrap

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# Each check is a step, a function run by step with what it checks: its
# findings (note) are printed under that line, and the step's time when it
# ends. A failed command or fail ends the stage, naming the step.
current_step=""
step() {
  local what=$1 since=$SECONDS
  shift
  current_step=$what
  echo "-- ${what}"
  "$@"
  echo "-- ${what}: done in $((SECONDS - since)) s"
  current_step=""
}
note() { echo "   $*"; }
fail() {
  echo "80-package: $*" >&2
  exit 1
}

scratch=$(mktemp -d)
finish() {
  local status=$?
  if [ "$status" -ne 0 ] && [ -n "$current_step" ]; then
    echo "80-package: failed in the step: ${current_step}" >&2
  fi
  # The throw-away root's files belong to root.
  $sudo rm -rf "$scratch"
}
trap finish EXIT

# Both builds below take the time of the same commit, even when a commit is
# made while they run (each run of scripts/package takes the last commit's).
# Outside a git checkout (or without git), both take the changelog's date.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || true)}
if [ -n "$SOURCE_DATE_EPOCH" ]; then export SOURCE_DATE_EPOCH; else unset SOURCE_DATE_EPOCH; fi

# What a package's files are read with (tests/packaging/package_files.py).
package_files() { python3 -B tests/packaging/package_files.py "$@"; }

build_packages() {
  local packages
  packages=$(./scripts/package)
  deb=$(grep '\.deb$' <<<"$packages") || fail "scripts/package made no Debian package"
  tgz=$(grep '\.tar\.gz$' <<<"$packages") || fail "scripts/package made no portable .tar.gz"
  zip=$(grep '\.zip$' <<<"$packages") || zip=""
  sums=$(grep '/SHA256SUMS$' <<<"$packages") || fail "scripts/package wrote no SHA256SUMS"
  note "packages: built in $((SECONDS - started)) s"
  note "package: $deb ($(stat -c %s "$deb") bytes)"
}

# The same commit built again in another folder gives the same bytes: its times
# are the commit's and no path of the build is left in it (scripts/package).
same_bytes_built_again() {
  local again=build/package-again started_again=$SECONDS file other
  ./scripts/package "$again" >/dev/null
  for file in "$deb" "$tgz" $zip "$sums"; do
    other="$again/out/$(basename "$file")"
    if ! cmp -s "$file" "$other"; then
      ./scripts/archive-differences "$file" "$other" | sed 's/^/  /' >&2
      fail "a second build in $again made another $(basename "$file") (its differing members above)"
    fi
  done
  note "reproducible: a second build in $again ($((SECONDS - started_again)) s) gave the same bytes"
}

sums_list_the_packages() {
  local listed made file
  listed=$(awk '{print $2}' "$sums" | sort)
  made=$(for file in "$deb" "$tgz" $zip; do basename "$file"; done | sort)
  [ "$listed" = "$made" ] || fail "SHA256SUMS lists $(tr '\n' ' ' <<<"$listed")instead of $(tr '\n' ' ' <<<"$made")"
  (cd "$(dirname "$sums")" && sha256sum --quiet --check SHA256SUMS) || fail "SHA256SUMS does not match the packages"
  note "SHA256SUMS: matches $(tr '\n' ' ' <<<"$made")"
}

# The guides the packages carry are the player's parts of README.md.
guide() { python3 packaging/shipped_docs.py readme README.md --platform "$1" "$2"; }

# Every package carries the pair that scripts/make-sample makes, for the
# guide's first try. Its rows are compared, as SQL, with a pair made here.
make_sample_here() { python3 -B scripts/make-library --size small "$scratch/sample" >/dev/null; }
same_sample() {
  local name shipped made
  for name in old.db new.db; do
    shipped=$(package_files dump "$1/$name") || fail "cannot read $1/$name in $2"
    made=$(package_files dump "$scratch/sample/$name") || fail "cannot read the sample's $name made here"
    [ "$shipped" = "$made" ] || fail "$1/$name in $2 is not the sample that scripts/make-library makes"
  done
}

windows_zip_files() {
  local top listing expected words dlls
  note "package: $zip ($(stat -c %s "$zip") bytes)"
  top=$(basename "$zip" .zip)
  listing=$(package_files zip-list "$zip")
  expected=$(printf "$top/%s\n" LICENSE.txt README.txt THIRD-PARTY-NOTICES.txt sample/new.db \
    sample/old.db scorebridge.exe)
  [ "$listing" = "$expected" ] || fail "unexpected files in $zip: $listing"
  package_files zip-extract "$zip" "$scratch/zip"
  guide windows "$scratch/windows-guide"
  cmp -s "$scratch/windows-guide" "$scratch/zip/$top/README.txt" || fail "README.txt in $zip is not the Windows guide"
  cmp -s LICENSE "$scratch/zip/$top/LICENSE.txt" || fail "LICENSE.txt in $zip is not LICENSE"
  same_sample "$scratch/zip/$top/sample" "$zip"
  # Every work linked into the .exe, in the words of its own terms.
  for words in "Redistributions in binary form must reproduce the accompanying" \
      "mingw-w64-libraries/winpthreads/" "GCC RUNTIME LIBRARY EXCEPTION" \
      "The author disclaims copyright to this source code." \
      "UNICODE, INC. LICENSE AGREEMENT - DATA FILES AND SOFTWARE"; do
    grep -qF "$words" "$scratch/zip/$top/THIRD-PARTY-NOTICES.txt" ||
      fail "THIRD-PARTY-NOTICES.txt in $zip lacks: $words"
  done
  # A player's machine has only Windows' own DLLs; every other library is linked in.
  dlls=$(x86_64-w64-mingw32-objdump -p "$scratch/zip/$top/scorebridge.exe" | sed -n 's/^\s*DLL Name: //p')
  if grep -Eiv '^(kernel32|user32|shell32|ole32|oleaut32|advapi32|shlwapi|msvcrt)\.dll$' <<<"$dlls"; then
    fail "scorebridge.exe needs DLLs that Windows does not bring (listed above)"
  fi
  note "windows zip: scorebridge.exe, README.txt, LICENSE.txt, THIRD-PARTY-NOTICES.txt, sample\\old.db and new.db; DLLs: $(tr '\n' ' ' <<<"$dlls")"
}

# The portable program: what it holds, what it needs from the system, and a
# full run on a machine that has nothing else.
portable_files() {
  local listing expected file words
  note "package: $tgz ($(stat -c %s "$tgz") bytes)"
  top=$(basename "$tgz" .tar.gz)
  listing=$(tar -tzf "$tgz" | sort)
  expected=$(printf "$top/%s\n" "" LICENSE README THIRD-PARTY-NOTICES sample/ sample/new.db sample/old.db \
    scorebridge scorebridge.desktop scorebridge.svg | sort)
  [ "$listing" = "$expected" ] || fail "unexpected files in $tgz: $listing"
  mkdir "$scratch/portable"
  tar -xzf "$tgz" -C "$scratch/portable"
  portable="$scratch/portable/$top"
  guide linux "$scratch/portable-guide"
  cmp -s "$scratch/portable-guide" "$portable/README" || fail "README in $tgz is not the player's guide"
  for file in LICENSE packaging/scorebridge.desktop packaging/scorebridge.svg; do
    cmp -s "$file" "$portable/$(basename "$file")" || fail "$(basename "$file") in $tgz is not $file"
  done
  desktop-file-validate "$portable/scorebridge.desktop"
  same_sample "$portable/sample" "$tgz"
  for words in "GCC RUNTIME LIBRARY EXCEPTION" "The author disclaims copyright to this source code." \
      "Optional exception to the license" "UNICODE, INC. LICENSE AGREEMENT - DATA FILES AND SOFTWARE"; do
    grep -qF "$words" "$portable/THIRD-PARTY-NOTICES" || fail "THIRD-PARTY-NOTICES in $tgz lacks: $words"
  done
}

# SQLite and the C++ runtime are built in; glibc and GTK (with what it brings) are the system's.
portable_libraries() {
  local needed glibc_floor glibc
  needed=$(readelf -d "$portable/scorebridge" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  if grep -E '^lib(sqlite3|stdc\+\+|gcc_s)\.' <<<"$needed"; then
    fail "the portable program links the libraries above, which it should hold itself"
  fi
  if ldd "$portable/scorebridge" | grep -q libsqlite3; then
    fail "ldd finds libsqlite3 for the portable program"
  fi
  # The glibc that it is built for (scripts/package builds it in a Debian 11
  # root): 2.28, RHEL 8's, the oldest of the systems it is for. A symbol of a
  # later glibc, which a newer build root or library would pull in, shuts out
  # every system older than that glibc.
  glibc_floor=2.28
  glibc=$(objdump -T "$portable/scorebridge" | grep -o 'GLIBC_[0-9.]*' | sort -uV | tail -n 1)
  if [ "$(printf '%s\n' "$glibc_floor" "${glibc#GLIBC_}" | sort -V | tail -n 1)" != "$glibc_floor" ]; then
    objdump -T "$portable/scorebridge" | awk -v floor="$glibc_floor" '
      match($0, /GLIBC_[0-9.]+/) {
        version = substr($0, RSTART + 6, RLENGTH - 6)
        split(version, have, "."); split(floor, most, ".")
        if (have[1] + 0 > most[1] + 0 || (have[1] + 0 == most[1] + 0 && have[2] + 0 > most[2] + 0))
          print "  " $NF " (GLIBC_" version ")"
      }' >&2
    fail "the portable program needs glibc ${glibc#GLIBC_}, above its floor of $glibc_floor (for the symbols above)"
  fi
  note "portable: links $(tr '\n' ' ' <<<"$needed"); needs glibc ${glibc#GLIBC_} or later (floor $glibc_floor)"
}

# Its SQLite is built with the platform's functions, as Debian's library is:
# reads and writes at an offset in one call, data synced without the file's
# times, and sleeps shorter than a second, checked on the build it comes from
# (scripts/package builds the check beside the program).
portable_sqlite() {
  local imported function sleep_check
  imported=$(objdump -T "$portable/scorebridge" | awk '/\*UND\*/ {print $NF}')
  for function in pread64 pwrite64 fdatasync "usleep|nanosleep"; do
    grep -qxE "$function" <<<"$imported" || fail "the portable program does not import $function: its SQLite goes without it"
  done
  sleep_check=build/package/portable/scorebridge_sqlite_sleep_check
  "$sleep_check" "$scratch/sleep-check.db" >"$scratch/sleep-check.log" 2>&1 || {
    cat "$scratch/sleep-check.log" >&2
    fail "the portable program's SQLite sleeps too long (above)"
  }
  note "portable: its SQLite imports pread64, pwrite64, fdatasync and $(grep -xE 'usleep|nanosleep' <<<"$imported" | tr '\n' ' '); $(cat "$scratch/sleep-check.log")"
}

# Debian 11, 12 and 13 as small as debootstrap makes them, each with GTK 3 and
# what apt installs for it (scripts/minimal-root: made once and kept, a fresh
# machine takes about a minute for each). Debian 12's has no SQLite at all; in
# the others GTK's own dependencies bring a libsqlite3-0, which the portable
# program does not load (above).
declare -A minimal_roots
minimal_roots_made() {
  local suite
  for suite in bullseye bookworm trixie; do
    minimal_roots[$suite]=$(./scripts/minimal-root "$suite") || fail "no minimal $suite root"
  done
  if $sudo chroot "${minimal_roots[bookworm]}" dpkg-query -W libsqlite3-0 >/dev/null 2>&1; then
    fail "the minimal bookworm root has libsqlite3-0"
  fi
  note "minimal roots: ${minimal_roots[*]}"
}

user="$(id -u):$(id -g)"

# layer NAME: a fresh overlay layer in the scratch folder, over which a kept
# root is seen when a program is tried in it (tests/packaging/in-root).
layer() {
  mkdir -p "$scratch/$1/upper" "$scratch/$1/work" "$scratch/$1/root"
  echo "$scratch/$1"
}

# in_root_wrapper NAME ROOT LAYER USER PROGRAM: a program file that starts
# PROGRAM as USER in ROOT under LAYER, as the harness's SCOREBRIDGE_BINARY: a
# link to tests/packaging/in-root, which reads the four from NAME.args.
in_root_wrapper() {
  printf '%s\n' "$(realpath "$2")" "$3" "$4" "$5" >"$scratch/$1.args"
  ln -s "$PWD/tests/packaging/in-root" "$scratch/$1"
  echo "$scratch/$1"
}

# full_runs WRAPPER WHAT: the two full runs through both dialogs under Xvfb.
full_runs() {
  local started_runs=$SECONDS
  TMPDIR=/tmp SCOREBRIDGE_BINARY="$1" python3 -B tests/e2e/run_test.py -q \
    RunTest.test_full_run_over_both_layouts RunTest.test_scores_carried_over_between_real_files \
    >"$scratch/e2e-root.log" 2>&1 || {
    cat "$scratch/e2e-root.log" >&2
    fail "$2 failed its runs"
  }
  note "$2: two full runs through both dialogs under Xvfb ($((SECONDS - started_runs)) s)"
}

portable_runs_in_minimal_roots() {
  local suite root portable_layer glibc_there
  for suite in bullseye bookworm trixie; do
    root=${minimal_roots[$suite]}
    portable_layer=$(layer "portable-$suite")
    mkdir "$portable_layer/upper/opt"
    tar -xzf "$tgz" -C "$portable_layer/upper/opt"
    glibc_there=$($sudo chroot "$root" dpkg-query -W -f '${Version}' libc6 | sed 's/-.*//')
    full_runs "$(in_root_wrapper "portable-in-$suite" "$root" "$portable_layer" "$user" "/opt/$top/scorebridge")" \
      "portable: in the minimal $suite root (glibc $glibc_there)"
  done
}

# Errors and warnings fail the stage; a warning that is right for this package
# gets an override with its reason in packaging/lintian-overrides.in.
lintian_finds_nothing() {
  local status=0
  lintian --fail-on error,warning --display-info --tag-display-limit 0 "$deb" >"$scratch/lintian.log" 2>&1 ||
    status=$?
  # Lintian's advice against running as root is about trusting what it unpacks; ours is our own.
  grep -v '^running with root privileges' "$scratch/lintian.log" | sed 's/^/lintian: /' || true
  [ "$status" -eq 0 ] || fail "lintian found errors or warnings in $deb (above)"
  note "lintian: no errors, no warnings"
}

package_dependencies() {
  local depends library pattern
  depends=$(dpkg-deb -f "$deb" Depends)
  for library in libgtk-3-0 libsqlite3-0; do
    grep -Eq "(^|, )${library}( |,|$)" <<<"$depends" || fail "Depends lacks ${library}: ${depends}"
  done
  # Debian 13's packages of GTK and GLib by their own names, beside Debian 12's.
  for library in libgtk-3-0 libglib2.0-0; do
    pattern=${library//./\\.}
    grep -Eq "(^|, )${pattern}( \([^)]*\))? \| ${pattern}t64( |,|$)" <<<"$depends" ||
      fail "Depends does not name ${library}t64 beside ${library}: ${depends}"
  done
  # Resolved against this machine's packages, nothing installed.
  apt-get --simulate install "./$deb" >"$scratch/apt.log" 2>&1 || {
    cat "$scratch/apt.log" >&2
    fail "apt cannot satisfy the package's dependencies here"
  }
  note "Depends: $depends"
}

unpacked_files() {
  local icon file
  unpacked="$scratch/unpacked"
  dpkg-deb -x "$deb" "$unpacked"
  # The icon that the desktop entry names, as the hicolor theme looks it up.
  icon=$(sed -n 's/^Icon=//p' packaging/scorebridge.desktop)
  for file in usr/bin/scorebridge usr/share/applications/scorebridge.desktop \
      usr/share/doc/scorebridge/README usr/share/doc/scorebridge/copyright \
      usr/share/doc/scorebridge/changelog.gz usr/share/man/man1/scorebridge.1.gz \
      usr/share/icons/hicolor/scalable/apps/"$icon".svg \
      usr/share/icons/hicolor/{16x16,32x32,48x48,256x256}/apps/"$icon".png \
      usr/share/scorebridge/sample/old.db usr/share/scorebridge/sample/new.db; do
    [ -f "$unpacked/$file" ] || fail "the package has no /$file"
  done
  same_sample "$unpacked/usr/share/scorebridge/sample" "$deb"
  guide linux "$scratch/linux-guide"
  cmp -s "$scratch/linux-guide" "$unpacked/usr/share/doc/scorebridge/README" ||
    fail "/usr/share/doc/scorebridge/README is not the player's guide"
  # The copyright file read by Debian's own parser, a module of Debian's own Python.
  /usr/bin/python3 -B tests/packaging/package_files.py copyright "$unpacked/usr/share/doc/scorebridge/copyright" ||
    fail "/usr/share/doc/scorebridge/copyright is not as it should be"
  note "unpacked: program, desktop entry and its icon, guide, copyright, changelog, manual page, sample"
}

# With no display at all the first dialog cannot open: a fatal stop with the
# tool's own one line, after the first question. XDG_RUNTIME_DIR goes too, or
# GTK finds a desktop's Wayland socket there by its default name.
stops_without_a_display() {
  local binary="$unpacked/usr/bin/scorebridge" status=0 expected_err shown
  env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u GDK_BACKEND \
    timeout 60 "$binary" </dev/null >"$scratch/out" 2>"$scratch/err" || status=$?
  expected_err=$(package_files no-display-message)
  if [ "$status" -ne 101 ] || [ "$(cat "$scratch/out")" != "select your old db" ] ||
      [ "$(wc -l <"$scratch/out")" -ne 1 ] || [ "$(cat "$scratch/err")" != "$expected_err" ] ||
      [ "$(wc -l <"$scratch/err")" -ne 1 ]; then
    echo "status: $status" >&2
    echo "standard output:" >&2
    cat "$scratch/out" >&2
    echo "standard error:" >&2
    cat "$scratch/err" >&2
    fail "the packaged binary did not stop as expected without a display"
  fi
  # The guide shows those two lines as the player sees them, in the same order.
  shown=$(awk '/without a display \(over SSH/ { found = 1; next }
    found && /^    / { print substr($0, 5); taken = 1; next }
    taken { exit }' README.md)
  [ "$shown" = "$(cat "$scratch/out" "$scratch/err")" ] ||
    fail "README.md shows, for a start without a display, other lines than the binary prints: $shown"
  note "packaged binary: status 101 and its own message without a display, as README.md shows them"
}

# The packaged (stripped, hardened) binary through both real dialogs.
packaged_binary_full_run() {
  SCOREBRIDGE_BINARY="$unpacked/usr/bin/scorebridge" python3 -B tests/e2e/run_test.py -q \
    RunTest.test_full_run_over_both_layouts >"$scratch/e2e.log" 2>&1 || {
    cat "$scratch/e2e.log" >&2
    fail "the packaged binary failed a full run under Xvfb"
  }
  note "packaged binary: a full run through both dialogs under Xvfb"
}

desktop_entry_valid() {
  desktop-file-validate "$unpacked/usr/share/applications/scorebridge.desktop"
  note "desktop entry: valid"
}

# The package installed with apt in the minimal Debian 12 and 13 roots, which
# resolves its dependencies there and fetches what is missing (in an overlay
# again, so that the kept roots stay minimal); the installed program through
# both dialogs; and the package removed by apt.
apt_installs_runs_and_removes() {
  local suite started_apt deb_layer apt_there added
  for suite in bookworm trixie; do
    started_apt=$SECONDS
    deb_layer=$(layer "deb-$suite")
    mkdir "$deb_layer/upper/srv"
    cp "$deb" "$deb_layer/upper/srv/"
    apt_there=$(in_root_wrapper "apt-in-$suite" "${minimal_roots[$suite]}" "$deb_layer" 0:0 /bin/sh)
    "$apt_there" -c "cd /srv && apt-get update -q && DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -q --no-install-recommends ./$(basename "$deb")" >"$scratch/apt-$suite.log" 2>&1 || {
      cat "$scratch/apt-$suite.log" >&2
      fail "apt could not install $(basename "$deb") in the minimal $suite root"
    }
    added=$(sed -n 's/^Setting up \([^ :]*\).*/\1/p' "$scratch/apt-$suite.log" | sort | tr '\n' ' ')
    "$apt_there" -c "test -x /usr/bin/scorebridge && test -f /usr/share/scorebridge/sample/new.db" ||
      fail "apt installed no /usr/bin/scorebridge or no sample in the minimal $suite root"
    note "apt: installs $(basename "$deb") in the minimal $suite root, with ${added}($((SECONDS - started_apt)) s)"
    full_runs "$(in_root_wrapper "installed-in-$suite" "${minimal_roots[$suite]}" "$deb_layer" "$user" \
      /usr/bin/scorebridge)" "installed: /usr/bin/scorebridge in the minimal $suite root"
    "$apt_there" -c "DEBIAN_FRONTEND=noninteractive apt-get purge -y -q scorebridge && \
        ! test -e /usr/bin/scorebridge && ! test -e /usr/share/scorebridge" >"$scratch/apt-$suite.log" 2>&1 || {
      cat "$scratch/apt-$suite.log" >&2
      fail "apt did not remove scorebridge cleanly in the minimal $suite root"
    }
  done
}

# Nothing above went into the kept roots.
minimal_roots_unchanged() {
  local suite
  for suite in bullseye bookworm trixie; do
    [ -z "$(find "${minimal_roots[$suite]}/opt" "${minimal_roots[$suite]}/srv" -mindepth 1 -print -quit)" ] &&
      ! $sudo chroot "${minimal_roots[$suite]}" dpkg-query -W scorebridge >/dev/null 2>&1 ||
      fail "the kept minimal $suite root was changed"
  done
  note "minimal roots: as scripts/minimal-root made them"
}

# A real install and removal by dpkg, into a root of its own that goes away
# with the scratch folder. Its dpkg database is empty, hence --force-depends;
# apt resolved the dependencies above.
dpkg_installs_and_removes() {
  local throwaway="$scratch/root" installed file left
  mkdir -p "$throwaway/var/lib/dpkg/info" "$throwaway/var/lib/dpkg/updates" "$throwaway/var/lib/dpkg/triggers"
  touch "$throwaway/var/lib/dpkg/status" "$throwaway/var/lib/dpkg/available"
  $sudo dpkg --root="$throwaway" --force-depends --install "$deb" >"$scratch/dpkg.log" 2>&1 || {
    cat "$scratch/dpkg.log" >&2
    fail "dpkg could not install $deb"
  }
  installed=$(dpkg --root="$throwaway" --listfiles scorebridge)
  for file in /usr/bin/scorebridge /usr/share/man/man1/scorebridge.1.gz; do
    grep -qx "$file" <<<"$installed" && [ -f "$throwaway$file" ] || fail "dpkg did not install $file"
  done
  $sudo dpkg --root="$throwaway" --purge scorebridge >"$scratch/dpkg.log" 2>&1 || {
    cat "$scratch/dpkg.log" >&2
    fail "dpkg could not remove scorebridge"
  }
  left=$(cd "$throwaway" && find . -path ./var/lib/dpkg -prune -o ! -type d -print)
  [ -z "$left" ] || fail "removing the package left files behind: $left"
  note "dpkg: installs and removes cleanly in a throw-away root"
}

step "the packages built by scripts/package" build_packages
step "a second build gives the same bytes" same_bytes_built_again
step "SHA256SUMS lists and matches the packages" sums_list_the_packages
step "the sample pair made here, to compare with the packages' own" make_sample_here
if [ -n "$zip" ]; then
  step "the Windows zip: its files, guide, licence, sample, notices and DLLs" windows_zip_files
fi
step "the portable .tar.gz: its files, guide, desktop entry, sample and notices" portable_files
step "the portable program: the libraries and the glibc it needs" portable_libraries
step "the portable program's SQLite: the platform's functions and short sleeps" portable_sqlite
step "the minimal Debian 11, 12 and 13 roots (Debian 12's without SQLite)" minimal_roots_made
step "the portable program: two full runs in each minimal root" portable_runs_in_minimal_roots
step "the Debian package: lintian finds no error and no warning" lintian_finds_nothing
step "the Debian package: its dependencies, satisfied here" package_dependencies
step "the Debian package's files: program, entry, icons, guide, copyright, sample" unpacked_files
step "the packaged binary without a display: its status and lines" stops_without_a_display
step "the packaged binary: a full run through both dialogs" packaged_binary_full_run
step "the packaged desktop entry: valid" desktop_entry_valid
step "the Debian package: installed, run and removed by apt in the minimal roots" apt_installs_runs_and_removes
step "the kept minimal roots: unchanged" minimal_roots_unchanged
step "the Debian package: installed and removed by dpkg in a throw-away root" dpkg_installs_and_removes

echo "Package stage: $((SECONDS - started)) s"
