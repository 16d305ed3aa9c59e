#!/usr/bin/env bash
# The whole test suite once more, in a second build tree under AddressSanitizer,
# UndefinedBehaviorSanitizer and LeakSanitizer: any report fails its test.
# The end-to-end tests run the sanitized binary under GTK with leak detection
# off: GTK, GIO and fontconfig keep start-up and cache allocations to the end,
# from stripped libraries whose stacks cannot be told apart from ours. Every
# path but the dialog's and the console's runs in-process with leaks checked.
set -euo pipefail
cd "$(dirname "$0")/../.."
./scripts/install-deps

flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSCOREBRIDGE_WERROR=ON \
  "-DCMAKE_CXX_FLAGS=${flags}" "-DCMAKE_C_FLAGS=${flags}"
cmake --build build/sanitize --parallel "$(nproc)"

asan="strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ASAN_OPTIONS="detect_leaks=1:${asan}" \
  ctest --test-dir build/sanitize --output-on-failure --parallel "$(nproc)" --timeout 600 -E '^e2e_'
ASAN_OPTIONS="detect_leaks=0:${asan}" \
  ctest --test-dir build/sanitize --output-on-failure --timeout 600 -R '^e2e_'
