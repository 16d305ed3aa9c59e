#!/usr/bin/env bash
# Builds the packages with scripts/package and checks them without using or
# changing what is installed on this machine (a scorebridge installed here stays
# as it is): lintian on the Debian package; its files unpacked into a scratch
# folder, where the binary is started without a display and then run through a
# real dialog on a virtual display, and its desktop entry is validated; a real
# install and removal with dpkg into a throw-away root of its own; and, when the
# cross toolchain built it, the Windows zip's files and DLLs.
set -euo pipefail
cd "$(dirname "$0")/../.."
started=$SECONDS
./scripts/install-deps desktop-file-utils lintian

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

fail() {
  echo "80-package: $*" >&2
  exit 1
}

scratch=$(mktemp -d)
# The throw-away root's files belong to root.
trap '$sudo rm -rf "$scratch"' EXIT

packages=$(./scripts/package)
deb=$(grep '\.deb$' <<<"$packages") || fail "scripts/package made no Debian package"
zip=$(grep '\.zip$' <<<"$packages") || zip=""
sums=$(grep '/SHA256SUMS$' <<<"$packages") || fail "scripts/package wrote no SHA256SUMS"
echo "package: $deb ($(stat -c %s "$deb") bytes)"

listed=$(awk '{print $2}' "$sums" | sort)
made=$(for file in "$deb" $zip; do basename "$file"; done | sort)
[ "$listed" = "$made" ] || fail "SHA256SUMS lists $(tr '\n' ' ' <<<"$listed")instead of $(tr '\n' ' ' <<<"$made")"
(cd "$(dirname "$sums")" && sha256sum --quiet --check SHA256SUMS) || fail "SHA256SUMS does not match the packages"
echo "SHA256SUMS: matches $(tr '\n' ' ' <<<"$made")"

# The guides the packages carry are the player's parts of README.md.
guide() { python3 packaging/shipped_docs.py readme README.md --platform "$1" "$2"; }

if [ -n "$zip" ]; then
  echo "package: $zip ($(stat -c %s "$zip") bytes)"
  top=$(basename "$zip" .zip)
  listing=$(python3 -c 'import sys, zipfile; print("\n".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))' "$zip")
  expected="$top/LICENSE.txt"$'\n'"$top/README.txt"$'\n'"$top/scorebridge.exe"
  [ "$listing" = "$expected" ] || fail "unexpected files in $zip: $listing"
  python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$scratch/zip"
  guide windows "$scratch/windows-guide"
  cmp -s "$scratch/windows-guide" "$scratch/zip/$top/README.txt" || fail "README.txt in $zip is not the Windows guide"
  cmp -s LICENSE "$scratch/zip/$top/LICENSE.txt" || fail "LICENSE.txt in $zip is not LICENSE"
  # A player's machine has only Windows' own DLLs; every other library is linked in.
  dlls=$(x86_64-w64-mingw32-objdump -p "$scratch/zip/$top/scorebridge.exe" | sed -n 's/^\s*DLL Name: //p')
  if grep -Eiv '^(kernel32|user32|shell32|ole32|oleaut32|advapi32|shlwapi|msvcrt)\.dll$' <<<"$dlls"; then
    fail "scorebridge.exe needs DLLs that Windows does not bring (listed above)"
  fi
  echo "windows zip: scorebridge.exe, README.txt, LICENSE.txt; DLLs: $(tr '\n' ' ' <<<"$dlls")"
fi

# Errors and warnings fail the stage; a warning that is right for this package
# gets an override with its reason in packaging/lintian-overrides.in.
status=0
lintian --fail-on error,warning --display-info --tag-display-limit 0 "$deb" >"$scratch/lintian.log" 2>&1 ||
  status=$?
# Lintian's advice against running as root is about trusting what it unpacks; ours is our own.
grep -v '^running with root privileges' "$scratch/lintian.log" | sed 's/^/lintian: /' || true
[ "$status" -eq 0 ] || fail "lintian found errors or warnings in $deb (above)"
echo "lintian: no errors, no warnings"

depends=$(dpkg-deb -f "$deb" Depends)
for library in libgtk-3-0 libsqlite3-0; do
  grep -Eq "(^|, )${library}( |,|$)" <<<"$depends" || fail "Depends lacks ${library}: ${depends}"
done
# Resolved against this machine's packages, nothing installed.
apt-get --simulate install "./$deb" >"$scratch/apt.log" 2>&1 || {
  cat "$scratch/apt.log" >&2
  fail "apt cannot satisfy the package's dependencies here"
}

root="$scratch/unpacked"
dpkg-deb -x "$deb" "$root"
# The icon that the desktop entry names, as the hicolor theme looks it up.
icon=$(sed -n 's/^Icon=//p' packaging/scorebridge.desktop)
for file in usr/bin/scorebridge usr/share/applications/scorebridge.desktop \
    usr/share/doc/scorebridge/README usr/share/doc/scorebridge/copyright \
    usr/share/doc/scorebridge/changelog.gz usr/share/man/man1/scorebridge.1.gz \
    usr/share/icons/hicolor/scalable/apps/"$icon".svg \
    usr/share/icons/hicolor/{16x16,32x32,48x48,256x256}/apps/"$icon".png; do
  [ -f "$root/$file" ] || fail "the package has no /$file"
done
guide linux "$scratch/linux-guide"
cmp -s "$scratch/linux-guide" "$root/usr/share/doc/scorebridge/README" ||
  fail "/usr/share/doc/scorebridge/README is not the player's guide"
echo "unpacked: program, desktop entry and its icon, guide, copyright, changelog, manual page"

# With no display at all the first dialog cannot open: a fatal stop with the
# tool's own one line, after the first question. XDG_RUNTIME_DIR goes too, or
# GTK finds a desktop's Wayland socket there by its default name.
binary="$root/usr/bin/scorebridge"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u GDK_BACKEND \
  timeout 60 "$binary" </dev/null >"$scratch/out" 2>"$scratch/err" || status=$?
# The message as the end-to-end tests know it, so that the two cannot drift apart.
expected_err=$(cd tests/e2e && python3 -c 'from expected_texts import NO_DISPLAY; print(NO_DISPLAY, end="")')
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
echo "packaged binary: status 101 and its own message without a display"

# The packaged (stripped, hardened) binary through both real dialogs.
SCOREBRIDGE_BINARY="$binary" python3 -B tests/e2e/run_test.py -q \
  RunTest.test_full_run_over_both_layouts >"$scratch/e2e.log" 2>&1 || {
  cat "$scratch/e2e.log" >&2
  fail "the packaged binary failed a full run under Xvfb"
}
echo "packaged binary: a full run through both dialogs under Xvfb"

desktop-file-validate "$root/usr/share/applications/scorebridge.desktop"
echo "desktop entry: valid"

# A real install and removal by dpkg, into a root of its own that goes away
# with the scratch folder. Its dpkg database is empty, hence --force-depends;
# apt resolved the dependencies above.
throwaway="$scratch/root"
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
echo "dpkg: installs and removes cleanly in a throw-away root"

echo "Package stage: $((SECONDS - started)) s"
