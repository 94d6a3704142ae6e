#!/usr/bin/env bash
# Installs what is missing, builds the tests with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan/ and runs them with ctest. Then builds every fuzz
# target with clang in build-fuzz/ and runs each once over its seeds (scripts/fuzz-smoke.sh).
# The exit status is nonzero when the tests or the fuzz smoke run failed; both always run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON -DQV_BUILD_TESTS=ON
cmake --build build-asan

# The sanitizer options below are the tests' own; the fuzz smoke run sets its own.
ctest_status=0
(
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
  export QT_QPA_PLATFORM=offscreen
  cd build-asan && ctest --output-on-failure -j2 --timeout 600
) || ctest_status=$?

fuzz_status=0
bash scripts/fuzz-smoke.sh || fuzz_status=$?

if [ "$ctest_status" -ne 0 ]; then
  echo "test: ctest failed (exit $ctest_status)" >&2
fi
if [ "$fuzz_status" -ne 0 ]; then
  echo "test: the fuzz smoke run failed (exit $fuzz_status)" >&2
fi
if [ "$ctest_status" -ne 0 ]; then
  exit "$ctest_status"
fi
exit "$fuzz_status"
