#!/usr/bin/env bash
# Builds the Debian package, installs it on this machine, checks that the
# installed tool starts and stops cleanly where no display is available, checks
# its desktop entry, and removes it again. Builds the Windows zip too when the
# cross toolchain is present.
set -euo pipefail
cd "$(dirname "$0")/../.."
started=$SECONDS
./scripts/install-deps desktop-file-utils

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

fail() {
  echo "80-package: $*" >&2
  exit 1
}

# Installing over a copy the developer put there, then removing it, would take
# their copy away with ours.
if dpkg-query -W -f='${Status}' scorebridge 2>/dev/null | grep -q 'install ok installed'; then
  fail "scorebridge is already installed on this machine; remove it before running this stage"
fi

packages=$(./scripts/package)
deb=$(grep '\.deb$' <<<"$packages") || fail "scripts/package made no Debian package"
echo "package: $deb ($(stat -c %s "$deb") bytes)"

zip=$(grep '\.zip$' <<<"$packages") || zip=""
if [ -n "$zip" ]; then
  echo "package: $zip ($(stat -c %s "$zip") bytes)"
  top=$(basename "$zip" .zip)
  listing=$(python3 -c 'import sys, zipfile; print("\n".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))' "$zip")
  [ "$listing" = "$top/README.txt"$'\n'"$top/scorebridge.exe" ] || fail "unexpected files in $zip: $listing"
  # A player's machine has only Windows' own DLLs; every other library is linked in.
  exe=$(mktemp -d)
  python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extract(sys.argv[2], sys.argv[3])' \
    "$zip" "$top/scorebridge.exe" "$exe"
  dlls=$(x86_64-w64-mingw32-objdump -p "$exe/$top/scorebridge.exe" | sed -n 's/^\s*DLL Name: //p')
  rm -rf "$exe"
  if grep -Eiv '^(kernel32|user32|shell32|ole32|oleaut32|advapi32|shlwapi|msvcrt)\.dll$' <<<"$dlls"; then
    fail "scorebridge.exe needs DLLs that Windows does not bring (listed above)"
  fi
  echo "windows zip: scorebridge.exe and README.txt; DLLs: $(tr '\n' ' ' <<<"$dlls")"
fi

depends=$(dpkg-deb -f "$deb" Depends)
for library in libgtk-3-0 libsqlite3-0; do
  grep -Eq "(^|, )${library}( |,|$)" <<<"$depends" || fail "Depends lacks ${library}: ${depends}"
done

out=$(mktemp)
err=$(mktemp)
remove_package() {
  if dpkg-query -W -f='${Status}' scorebridge 2>/dev/null | grep -q 'install ok installed'; then
    DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y -qq scorebridge >/dev/null
  fi
}
# Whatever check fails, the machine is left without the package.
trap 'rm -f "$out" "$err"; remove_package' EXIT
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "./$deb" >/dev/null

# The icon that the desktop entry names, as the hicolor theme looks it up.
icon=$(sed -n 's/^Icon=//p' packaging/scorebridge.desktop)
for file in /usr/bin/scorebridge /usr/share/applications/scorebridge.desktop \
    /usr/share/doc/scorebridge/README.md /usr/share/icons/hicolor/scalable/apps/"$icon".svg \
    /usr/share/icons/hicolor/{16x16,32x32,48x48,256x256}/apps/"$icon".png; do
  dpkg -S "$file" >/dev/null 2>&1 || fail "the package did not install $file"
done

# With no display at all the first dialog cannot open: a fatal stop with the
# tool's own one line, after the first question. XDG_RUNTIME_DIR goes too, or
# GTK finds a desktop's Wayland socket there by its default name.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u GDK_BACKEND \
  timeout 60 /usr/bin/scorebridge </dev/null >"$out" 2>"$err" || status=$?
# The message as the end-to-end tests know it, so that the two cannot drift apart.
expected_err=$(cd tests/e2e && python3 -c 'from expected_texts import NO_DISPLAY; print(NO_DISPLAY, end="")')
if [ "$status" -ne 101 ] || [ "$(cat "$out")" != "select your old db" ] || [ "$(wc -l <"$out")" -ne 1 ] ||
    [ "$(cat "$err")" != "$expected_err" ] || [ "$(wc -l <"$err")" -ne 1 ]; then
  echo "status: $status" >&2
  echo "standard output:" >&2
  cat "$out" >&2
  echo "standard error:" >&2
  cat "$err" >&2
  fail "the installed binary did not stop as expected without a display"
fi
echo "installed binary: status 101 and its own message without a display"

desktop-file-validate /usr/share/applications/scorebridge.desktop
echo "desktop entry: valid"

remove_package
[ ! -e /usr/bin/scorebridge ] || fail "/usr/bin/scorebridge is still there after removing the package"
echo "package removed"
echo "Package stage: $((SECONDS - started)) s"
