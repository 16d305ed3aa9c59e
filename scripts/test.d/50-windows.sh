#!/usr/bin/env bash
# The Windows program: cross-built with MinGW-w64, its unit and in-process run
# tests run under Wine (64-bit) by ctest, the .exe checked to need no DLL beyond
# Windows' own and to carry its manifest, version information and icon, and
# end-to-end runs of it with the file dialog answered.
set -euo pipefail
cd "$(dirname "$0")/../.."
started=$SECONDS

./scripts/install-deps g++-mingw-w64-x86-64-posix wine wine64 tcl dpkg-dev xz-utils xclip python3-pefile
./scripts/fetch-sqlite-source

build=build/windows
export WINEPREFIX="$PWD/$build/wine-prefix"
export WINEDEBUG=-all
# No Mono or Gecko for the prefix: the tests need neither, and their installers
# only cost time.
export WINEDLLOVERRIDES="mscoree=;mshtml="

# A virtual display of our own: the end-to-end runs answer Windows' file dialog
# on it, and Wine's desktop must have it from the prefix's start.
unset WAYLAND_DISPLAY
display_file="$(mktemp)"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!

# Wine's server keeps its lock and socket in TMPDIR (/tmp), in a folder of
# this account's (wine-XXXXXX, or .wine-UID in Wine's own builds) shared with
# every other prefix's server, in server-DEVICE-INODE of the prefix; the lock
# stays there after the server ends. On every way out, this prefix's server is
# ended and its folder removed, and the shared folder too once it is empty:
# other prefixes' servers, and other accounts', are left alone.
end_wine() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  local server folder
  server="server-$(stat -c %D "$WINEPREFIX" 2>/dev/null)-$(printf %x "$(stat -c %i "$WINEPREFIX" 2>/dev/null || echo 0)")"
  for folder in "${TMPDIR:-/tmp}"/wine-* "${TMPDIR:-/tmp}/.wine-$(id -u)"; do
    [ -d "$folder/$server" ] && [ -O "$folder" ] && [ ! -e "$folder/$server/socket" ] || continue
    rm -rf "${folder:?}/$server"
    rmdir "$folder" 2>/dev/null || true
  done
}
trap 'end_wine; kill "$xvfb_pid" 2>/dev/null || true' EXIT
trap 'exit 130' INT TERM
for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$display_file")"
rm -f "$display_file"

# One persistent server and a prefix made before anything runs under Wine
# (GoogleTest's discovery at build time included): otherwise every test pays
# for a server start and a prefix update, and ctest can hang on them.
mkdir -p "$WINEPREFIX"
wineserver -p
wineboot -i </dev/null >/dev/null 2>&1
# A crashing test must fail, not wait on the display for a click.
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSCOREBRIDGE_WERROR=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)"
# Wine now and then fails to start a test process at all (no output, 0.01 s);
# such a test gets another try, a test that fails for real fails every try.
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 120 --repeat until-pass:3 </dev/null

# Statically linked: anything else than Windows' own DLLs would have to ship
# beside the .exe.
dlls="$(x86_64-w64-mingw32-objdump -p "$build/src/scorebridge.exe" | sed -n 's/^\s*DLL Name: //p')"
echo "scorebridge.exe imports: $(echo $dlls)"
if grep -viE '^(kernel32|msvcrt|ole32|shell32|user32|advapi32|oleaut32|shlwapi)\.dll$' <<<"$dlls"; then
  echo "scorebridge.exe needs DLLs that Windows does not have" >&2
  exit 1
fi

# The manifest, the version information and the icon, against the project's version.
version="$(sed -n 's/^project(scorebridge VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
[ -n "$version" ] || { echo "no project version found in CMakeLists.txt" >&2; exit 1; }
./scripts/check-exe-resources "$build/src/scorebridge.exe" "$version"

./scripts/windows-e2e "$build/src/scorebridge.exe" "$build/tests/lock_holder.exe"

echo "Windows stage: $((SECONDS - started)) s"
