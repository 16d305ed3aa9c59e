#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (under ASan and UBSan) and runs each
# for a few seconds, starting from its seed corpus in fuzz/corpus/<target>.
# FUZZ_SECONDS sets the time per target (default 5). The seeds are only read:
# what the fuzzer finds on the way goes to a scratch folder, and a crashing
# input is kept as build/fuzz/<target>-crash-*.
set -euo pipefail
cd "$(dirname "$0")/../.."
# The release's own clang (Debian 12's is clang 14, Debian 13's clang 19), by
# the version that its default package depends on, with the sanitizers'
# runtime of that version.
./scripts/install-deps clang
clang_version=$(dpkg-query -W -f='${Depends}' clang | sed -n 's/^clang-\([0-9][0-9]*\)\b.*/\1/p')
[ -n "$clang_version" ] || { echo "70-fuzz: cannot tell which clang-N the package clang brings" >&2; exit 1; }
./scripts/install-deps "clang-$clang_version" "libclang-rt-$clang_version-dev"

seconds="${FUZZ_SECONDS:-5}"
targets=(utf8 typed_read score_print console_line dialog_text)
flags="-fsanitize=address,undefined -fno-sanitize-recover=all"
cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSCOREBRIDGE_WERROR=ON \
  -DSCOREBRIDGE_TESTS=OFF -DSCOREBRIDGE_FUZZ=ON \
  -DCMAKE_C_COMPILER="clang-$clang_version" -DCMAKE_CXX_COMPILER="clang++-$clang_version" \
  "-DCMAKE_CXX_FLAGS=${flags}" "-DCMAKE_C_FLAGS=${flags}" >/dev/null
cmake --build build/fuzz --parallel "$(nproc)" --target "${targets[@]/%/_fuzz}"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
for target in "${targets[@]}"; do
  mkdir -p "$scratch/$target"
  echo "-- ${target}_fuzz for ${seconds}s"
  status=0
  "build/fuzz/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="build/fuzz/${target}-" \
    "$scratch/$target" "fuzz/corpus/$target" >"$scratch/$target.log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$scratch/$target.log"
    exit "$status"
  fi
  grep -E '^(#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$scratch/$target.log"
done
