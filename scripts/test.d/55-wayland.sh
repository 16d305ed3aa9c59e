#!/usr/bin/env bash
# The end-to-end runs once more under a headless Wayland compositor (sway) with
# no X server at all, as on the default session of most Linux desktops: GTK
# picks its Wayland backend by itself, wtype answers the dialogs, grim takes
# the screen. sway refuses to run as root, so the runs are those of an
# unprivileged user (scripts/as-test-user) in a folder of their own.
set -euo pipefail
cd "$(dirname "$0")/../.."
started=$SECONDS

./scripts/install-deps sway wtype grim procps
./scripts/configure-test-build >/dev/null
cmake --build build/test --parallel "$(nproc)" --target scorebridge display_sync_probe

# The checkout may be closed to that user: it gets copies of what it runs.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tests/support"
cp -r tests/e2e "$work/tests/"
cp tests/support/*.sql tests/support/sentences.txt "$work/tests/support/"
cp build/test/src/scorebridge build/test/tests/platform/display_sync_probe "$work/"

# Every case of the runs, and one of the refused pairs, whose message is read
# over the accessibility bus as on X11.
cases=(RunTest DisplayWaitTest NoDisplayTest ReadWhereItLiesTest PickedFileChangedTest
  PairRefusalTest.test_songs_folder_moved_unix_paths)
status=0
./scripts/as-test-user "$work" env SCOREBRIDGE_BINARY="$work/scorebridge" \
  SCOREBRIDGE_SYNC_PROBE="$work/display_sync_probe" SCOREBRIDGE_E2E_DISPLAY=wayland \
  /usr/bin/python3 -B tests/e2e/run_test.py -v "${cases[@]}" || status=$?

# A wait that timed out left a screenshot; keep those out of the removed folder.
shots=("$work"/*.png)
if [ -e "${shots[0]}" ]; then
  mkdir -p build/wayland-e2e
  cp "${shots[@]}" build/wayland-e2e/
  echo "Screenshots of the failed waits: build/wayland-e2e/"
fi

echo "Wayland stage: $((SECONDS - started)) s"
exit "$status"
