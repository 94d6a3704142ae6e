#!/usr/bin/env bash
# Builds every libFuzzer target of fuzz/ the way scripts/fuzz.sh does (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, in build-fuzz/) and runs each one once over the files committed in
# its seed folder fuzz/seeds/<target>/. Nothing is fuzzed: no corpus grows and nothing is written
# outside build-fuzz/. CI runs this (through scripts/test.sh) so that a target that no longer
# builds after a move or a rename, or that crashes on its seeds, fails the run.
#
#   bash scripts/fuzz-smoke.sh
#
# Prints one line per target and then "N passed, M failed". A target fails when it does not
# build, when it has no seed folder (or an empty one), or when any seed crashes it, trips a
# sanitizer, breaks one of its checks or times out. The exit status is nonzero when any target
# failed. Each target's output is kept in build-fuzz/smoke/<target>.log.
set -uo pipefail
cd "$(dirname "$0")/.."

targets=()
for src in fuzz/fuzz_*.cpp; do
  [ -e "$src" ] || continue
  targets+=("$(basename "$src" .cpp)")
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz-smoke: no fuzz/fuzz_*.cpp targets" >&2
  echo "0 passed, 1 failed"
  exit 1
fi

bash scripts/install-deps.sh || exit 1

logdir=build-fuzz/smoke
mkdir -p "$logdir"
build_log="$logdir/build.log"

# Only the fuzz programs (and what they link) are built; the windows and tools are not needed here.
build_ok=1
start=$SECONDS
if ! cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQV_BUILD_FUZZ=ON -DQV_BUILD_TESTS=OFF >"$build_log" 2>&1; then
  build_ok=0
  echo "fuzz-smoke: configuring build-fuzz failed:" >&2
  tail -n 30 "$build_log" >&2
else
  # Keep going past a broken target so that every other one is still built and run.
  if ! cmake --build build-fuzz -j2 --target "${targets[@]}" -- -k 0 >>"$build_log" 2>&1; then
    echo "fuzz-smoke: the build had errors (whole log: $build_log):" >&2
    grep -E '(^FAILED:|error:|unknown target)' "$build_log" | head -n 40 >&2
  fi
fi
echo "fuzz-smoke: configure and build took $((SECONDS - start))s" >&2

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export QT_QPA_PLATFORM=offscreen

passed=0
failed=0
start=$SECONDS
for t in "${targets[@]}"; do
  log="$logdir/$t.log"
  : >"$log"
  # A target whose build failed above is tried once more on its own, so that a program left
  # from an earlier build is never run in its place; when it is up to date this costs nothing.
  if [ "$build_ok" -ne 1 ] || ! cmake --build build-fuzz -j2 --target "$t" >>"$log" 2>&1 ||
    [ ! -x "build-fuzz/bin/$t" ]; then
    echo "$t: FAILED to build, 0 inputs run (see $build_log)"
    failed=$((failed + 1))
    continue
  fi
  seeds_dir="fuzz/seeds/$t"
  if [ ! -d "$seeds_dir" ]; then
    echo "$t: FAILED, no seed folder $seeds_dir/, 0 inputs run"
    failed=$((failed + 1))
    continue
  fi
  seeds=()
  while IFS= read -r -d '' f; do
    seeds+=("$f")
  done < <(find "$seeds_dir" -type f -print0 | sort -z)
  if [ ${#seeds[@]} -eq 0 ]; then
    echo "$t: FAILED, seed folder $seeds_dir/ is empty, 0 inputs run"
    failed=$((failed + 1))
    continue
  fi
  artifacts="$logdir/$t.artifacts"
  rm -rf "$artifacts"
  mkdir -p "$artifacts"
  # Given files rather than a folder, libFuzzer executes each of them once and stops; it neither
  # fuzzes nor writes a corpus. A crashing input would be copied into the artifacts folder, out
  # of the repository.
  status=0
  "build-fuzz/bin/$t" -timeout=60 -artifact_prefix="$artifacts/" "${seeds[@]}" >>"$log" 2>&1 || status=$?
  ran=$(grep -c '^Executed ' "$log")
  if [ "$status" -ne 0 ]; then
    crashed=$(grep '^Running: ' "$log" | tail -n 1 | sed 's/^Running: //')
    echo "$t: FAILED (exit $status) on ${crashed:-?}, $ran of ${#seeds[@]} inputs run (see $log)"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|fuzz_[a-z0-9_]+: )|runtime error' "$log" | head -n 5 | sed 's/^/    /'
    failed=$((failed + 1))
  elif [ "$ran" -ne ${#seeds[@]} ]; then
    echo "$t: FAILED, $ran of ${#seeds[@]} inputs run (see $log)"
    failed=$((failed + 1))
  else
    echo "$t: ok, $ran inputs run"
    passed=$((passed + 1))
  fi
done
echo "fuzz-smoke: the seed runs took $((SECONDS - start))s" >&2
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
