#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang in build-fuzz/ and runs each of them.
#
#   bash scripts/fuzz.sh SECONDS [TARGET...]
#
# Every target (or only the ones named) runs for SECONDS on its own corpus folder
# fuzz/corpus/<target>/, seeded from fuzz/seeds/<target>/ when that exists. Inputs that crash a
# target are written to fuzz/crashes/<target>/. The exit status is nonzero when any target
# found a crash (or could not run).
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: bash scripts/fuzz.sh SECONDS [TARGET...]" >&2
  exit 2
}
[ $# -ge 1 ] || usage
seconds="$1"
shift
[[ "$seconds" =~ ^[0-9]+$ ]] && [ "$seconds" -gt 0 ] || usage

bash scripts/install-deps.sh
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQV_BUILD_FUZZ=ON -DQV_BUILD_TESTS=OFF >/dev/null

all_targets=()
for src in fuzz/fuzz_*.cpp; do
  [ -e "$src" ] || continue
  all_targets+=("$(basename "$src" .cpp)")
done

if [ $# -gt 0 ]; then
  targets=("$@")
  for t in "${targets[@]}"; do
    if [[ ! " ${all_targets[*]} " =~ " $t " ]]; then
      echo "fuzz: no such target: $t (have: ${all_targets[*]:-none})" >&2
      exit 2
    fi
  done
else
  targets=("${all_targets[@]}")
fi
[ ${#targets[@]} -gt 0 ] || { echo "fuzz: no targets in fuzz/" >&2; exit 2; }
# Only the targets that run are built.
cmake --build build-fuzz -j2 --target "${targets[@]}"

# allocator_may_return_null: an allocation a library asks for and cannot get (a header that
# claims a table of petabytes) comes back as a null pointer, which the library turns into an
# error our code must handle as a failed file; a fault of our own code still ends the run.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export QT_QPA_PLATFORM=offscreen

failed=()
for t in "${targets[@]}"; do
  corpus="fuzz/corpus/$t"
  crashes="fuzz/crashes/$t"
  mkdir -p "$corpus" "$crashes"
  seeds=()
  if [ -d "fuzz/seeds/$t" ]; then
    seeds=("fuzz/seeds/$t")
  fi
  log="build-fuzz/$t.log"
  # Slow and hungry inputs are findings too: a unit over 10 s or 2 GiB of memory ends the run.
  # The archive target hands libraries declared sizes that they try to allocate and then refuse
  # (allocator_may_return_null); its malloc limit stays above the memory limit so that such a
  # refused allocation does not end the run, while memory really used still does.
  limits=(-rss_limit_mb=2048 -timeout=10)
  if [ "$t" = fuzz_archive ]; then
    limits+=(-malloc_limit_mb=4096)
  fi
  echo "fuzz: running $t for ${seconds}s (corpus $corpus, crashes $crashes, log $log)" >&2
  status=0
  # The first folder is the corpus that grows; seed folders are only read.
  "build-fuzz/bin/$t" "$corpus" "${seeds[@]}" \
    -max_total_time="$seconds" -artifact_prefix="$crashes/" -print_final_stats=1 "${limits[@]}" \
    >"$log" 2>&1 || status=$?
  grep -E '^(stat::|#[0-9]+ +DONE|==[0-9]+==ERROR|SUMMARY|artifact_prefix|Test unit written)' "$log" >&2 || true
  if [ "$status" -ne 0 ]; then
    echo "fuzz: $t FAILED (exit $status); see $log and $crashes/" >&2
    failed+=("$t")
  else
    echo "fuzz: $t finished without a crash" >&2
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: crashes or failures in: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: all targets ran clean" >&2
