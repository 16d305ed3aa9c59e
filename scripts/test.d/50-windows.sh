#!/usr/bin/env bash
# The Windows program: cross-built with MinGW-w64, its unit and in-process run
# tests run under Wine (64-bit) by ctest, and the .exe checked to need no DLL
# beyond Windows' own.
set -euo pipefail
cd "$(dirname "$0")/../.."
started=$SECONDS

./scripts/install-deps g++-mingw-w64-x86-64-posix wine wine64 tcl dpkg-dev xz-utils
./scripts/fetch-sqlite-source

build=build/windows
export WINEPREFIX="$PWD/$build/wine-prefix"
export WINEDEBUG=-all
# No Mono or Gecko for the prefix: the tests need neither, and their installers
# only cost time.
export WINEDLLOVERRIDES="mscoree=;mshtml="
# The tests need no display; without one no Wine window can wait for a click.
unset DISPLAY WAYLAND_DISPLAY

# One persistent server and a prefix made before anything runs under Wine
# (GoogleTest's discovery at build time included): otherwise every test pays
# for a server start and a prefix update, and ctest can hang on them.
mkdir -p "$WINEPREFIX"
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
wineboot -i </dev/null >/dev/null 2>&1

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSCOREBRIDGE_WERROR=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 120

# Statically linked: anything else than Windows' own DLLs would have to ship
# beside the .exe.
dlls="$(x86_64-w64-mingw32-objdump -p "$build/src/scorebridge.exe" | sed -n 's/^\s*DLL Name: //p')"
echo "scorebridge.exe imports: $(echo $dlls)"
if grep -viE '^(kernel32|msvcrt|ole32|shell32|user32|advapi32|oleaut32|shlwapi)\.dll$' <<<"$dlls"; then
  echo "scorebridge.exe needs DLLs that Windows does not have" >&2
  exit 1
fi

echo "Windows stage: $((SECONDS - started)) s"
