#!/usr/bin/env bash
# The whole test suite once more, in a second build tree under AddressSanitizer,
# UndefinedBehaviorSanitizer and LeakSanitizer: any report fails its test.
# The end-to-end tests are left out: they start the real binary under Xvfb,
# whose GTK and X libraries keep their one-time allocations to the end and so
# read as leaks; every path of our own code they reach runs in-process here.
set -euo pipefail
cd "$(dirname "$0")/../.."
./scripts/install-deps

flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSCOREBRIDGE_WERROR=ON \
  -DSCOREBRIDGE_E2E_TESTS=OFF "-DCMAKE_CXX_FLAGS=${flags}" "-DCMAKE_C_FLAGS=${flags}"
cmake --build build/sanitize --parallel "$(nproc)"

export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir build/sanitize --output-on-failure --parallel "$(nproc)" --timeout 600
